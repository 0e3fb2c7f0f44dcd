#pragma once

// Screen readers and drawn lists: a control that paints its items itself (the
// job list's rows, the profile menu's tiles) gives each item as a child a
// reader can name, select and press. The control hands a function that says
// what its items are now; the children follow it whenever a reader asks.

#include <QAccessible>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

struct TAccessibleItem {
    QString name;
    QRect rect;  // in the control's coordinates
    bool selected = false;
    bool checkable = false;
    bool checked = false;
    bool focused = false;         // the keys are on it
    std::function<void()> press;  // empty: cannot be pressed
};

// `role` for the control (List), `itemRole` for its items (ListItem). Call
// before anything asks for the control's interface.
void SetAccessibleItems(QWidget* control, QAccessible::Role role, QAccessible::Role itemRole,
                        std::function<std::vector<TAccessibleItem>()> items);
