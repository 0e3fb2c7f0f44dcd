/*
 * Presents the parts a widget paints itself, such as rows, as accessible children.
 * SetAccessibleItems hangs a provider on the control as a property, and the factory builds an
 * ItemsControl from it when Qt asks. The children hold just their parent and their place, and
 * fetch the list anew for each question, so answers follow the control's present state. The list
 * can therefore shrink between two calls, and every access by place checks the range first.
 */
#include "widgets/accessibleitems.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>

namespace {

constexpr const char* kItemsProperty = "qvAccessibleItems";

// Owned by the control and freed with it; ItemsControl keeps a plain pointer to it.
struct Provider {
    QAccessible::Role role;
    QAccessible::Role itemRole;
    std::function<std::vector<TAccessibleItem>()> items;
};

class ItemsControl;

// One item: asks its control for what it is now, by its place.
class Item : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    Item(ItemsControl* parent, int index) : parent_(parent), index_(index) {}
    bool isValid() const override;
    // An item has no QObject of its own, so Qt knows it by the id that child() registers.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes the action part lies at another address than the
        // object, and the void* would lose that.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    ItemsControl* parent_;
    int index_;
};

class ItemsControl : public QAccessibleWidget {
public:
    ItemsControl(QWidget* w, const Provider* provider)
        : QAccessibleWidget(w, provider->role), provider_(provider) {}
    ~ItemsControl() override {
        // Qt's registry holds the items; deleting them by id also frees them, before their parent
        // pointer would dangle.
        for (QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
    }

    std::vector<TAccessibleItem> Items() const {
        // widget() is tested first: it is null once the control is gone, and the provider goes
        // with the control.
        return widget() && provider_->items ? provider_->items() : std::vector<TAccessibleItem>{};
    }
    QAccessible::Role ItemRole() const { return provider_->itemRole; }
    QWidget* Control() const { return widget(); }

    int childCount() const override { return static_cast<int>(Items().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        auto* self = const_cast<ItemsControl*>(this);
        // Items are made in order up to the one asked for: a first child(2) creates 0, 1 and 2, so
        // ids_[i] belongs to place i. When the list shrinks the surplus items stay, report
        // themselves invalid, and serve again if it grows.
        while (static_cast<int>(self->ids_.size()) <= index) {
            auto* item = new Item(self, static_cast<int>(self->ids_.size()));
            self->ids_.push_back(QAccessible::registerAccessibleInterface(item));
        }
        return QAccessible::accessibleInterface(ids_[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (size_t i = 0; i < ids_.size(); ++i)
            if (QAccessible::accessibleInterface(ids_[i]) == child)
                return static_cast<int>(i) < childCount() ? static_cast<int>(i) : -1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Qt asks in screen coordinates, while the item rectangles are in the control's own. Where
        // two overlap, the first in the list wins.
        const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
        const auto items = Items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].rect.contains(at)) return child(static_cast<int>(i));
        return nullptr;
    }

private:
    const Provider* provider_;
    std::vector<QAccessible::Id> ids_;
};

bool Item::isValid() const { return parent_->Control() && index_ < parent_->childCount(); }
QWindow* Item::window() const { return parent_->window(); }
QAccessibleInterface* Item::parent() const { return parent_; }

QString Item::text(QAccessible::Text t) const {
    if (t != QAccessible::Name) return {};
    const auto items = parent_->Items();
    return index_ < static_cast<int>(items.size()) ? items[index_].name : QString();
}

QRect Item::rect() const {
    const auto items = parent_->Items();
    if (index_ >= static_cast<int>(items.size()) || !parent_->Control()) return {};
    const QRect r = items[index_].rect;
    // With the control at (100, 200) on the screen, an item at (10, 20) is reported at (110, 220),
    // its size unchanged.
    return QRect(parent_->Control()->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::Role Item::role() const { return parent_->ItemRole(); }

QAccessible::State Item::state() const {
    QAccessible::State s;
    const auto items = parent_->Items();
    if (index_ >= static_cast<int>(items.size())) {
        s.invalid = true;
        return s;
    }
    const TAccessibleItem& item = items[index_];
    s.selectable = true;
    s.selected = item.selected;
    s.checkable = item.checkable;
    s.checked = item.checked;
    s.focusable = item.focused;
    s.focused = item.focused;
    s.disabled = !parent_->Control()->isEnabled();
    return s;
}

QStringList Item::actionNames() const {
    const auto items = parent_->Items();
    if (index_ < static_cast<int>(items.size()) && items[index_].press &&
        parent_->Control()->isEnabled())
        return {pressAction()};
    return {};
}

void Item::doAction(const QString& name) {
    if (name != pressAction()) return;
    const auto items = parent_->Items();
    // Checked again, since the item or the control may have changed after the action was offered.
    // The call goes through the local copy of the list, so the function stays alive even if
    // pressing rebuilds the control's items.
    if (index_ < static_cast<int>(items.size()) && items[index_].press &&
        parent_->Control()->isEnabled())
        items[index_].press();
}

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    const QVariant v = object->property(kItemsProperty);
    if (!v.isValid()) return nullptr;
    // The property holds a bare void*, so this type must match the one SetAccessibleItems stored.
    const auto* provider = static_cast<const Provider*>(v.value<void*>());
    return provider ? new ItemsControl(static_cast<QWidget*>(object), provider) : nullptr;
}

}  // namespace

// Call it before the control's interface is first asked for: Qt keeps an interface once made, and
// that one stays with the provider it was built from.
void SetAccessibleItems(QWidget* control, QAccessible::Role role, QAccessible::Role itemRole,
                        std::function<std::vector<TAccessibleItem>()> items) {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
    // Lives as long as the control.
    auto* provider = new Provider{role, itemRole, std::move(items)};
    // Deleted on the signal, not by a parent, as Provider is no QObject. After a second call for
    // the same control both providers live until it is destroyed.
    QObject::connect(control, &QObject::destroyed, [provider] { delete provider; });
    control->setProperty(kItemsProperty, QVariant::fromValue(static_cast<void*>(provider)));
}
