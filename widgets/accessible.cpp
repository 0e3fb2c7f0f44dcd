/*
 * Gives self-painted widgets a role, a name and a press action for screen readers.
 * SetAccessibleRole stores the role as a property on the widget; when Qt later asks for the
 * widget's interface, the factory finds that property and builds a DrawnControl from it.
 */
#include "widgets/accessible.h"

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QWidget>

namespace {

constexpr const char* kRoleProperty = "qvAccessibleRole";

class DrawnControl : public QAccessibleWidget {
public:
    DrawnControl(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) s = widget()->toolTip();
        return s;
    }
    QStringList actionNames() const override {
        // The press is offered when the meta-object knows Activate(), so it has to be a slot or
        // invokable without arguments.
        if (!widget()->isEnabled() || widget()->metaObject()->indexOfMethod("Activate()") < 0)
            return QAccessibleWidget::actionNames();
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && widget()->isEnabled())
            QMetaObject::invokeMethod(widget(), "Activate");
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    const QVariant role = object->property(kRoleProperty);
    // Null leaves widgets without a role to Qt's other factories.
    if (!role.isValid()) return nullptr;
    return new DrawnControl(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

}  // namespace

void SetAccessibleRole(QWidget* widget, QAccessible::Role role) {
    // The static makes the first call install the factory, and later calls skip it.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
    widget->setProperty(kRoleProperty, int(role));
}
