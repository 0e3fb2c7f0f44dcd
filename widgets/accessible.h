#pragma once

// Screen readers and the drawn controls: a control that paints itself (the
// profile bar, the job list) says what it is with SetAccessibleRole; a
// widget with a slot Activate() can then be pressed by the reader too. The
// name is the widget's accessible name, else its tool tip. Set the role
// before anything asks for the widget's interface (setting its name does).

#include <QAccessible>

class QWidget;

void SetAccessibleRole(QWidget* widget, QAccessible::Role role);
