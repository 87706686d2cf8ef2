/*
 * Supplies the accessible interfaces for the kit's two button classes. Qt calls kitFactory with a
 * class name and an object; it answers with a KitButtonAccessible in the fitting role, or null to
 * leave the object to other factories.
 */
#include "Controls/TqKitAccessibility.h"

#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>

#include "Controls/TqKitButton.h"
#include "Controls/TqKitPopUpButton.h"

namespace {

class KitButtonAccessible final : public QAccessibleWidget {
public:
    KitButtonAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override {
        if (name != pressAction()) {
            return;
        }
        // The pop-up is tried first, so that it opens its menu rather than being clicked as a
        // plain control.
        if (auto* popUp = qobject_cast<TqKitPopUpButton*>(widget())) {
            popUp->showMenu();
        } else if (auto* control = qobject_cast<TqKitControl*>(widget())) {
            control->performClick();
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const auto* control = qobject_cast<const TqKitControl*>(widget())) {
            // The control's own enabled state replaces the flag that Qt's base class worked out.
            state.disabled = !control->isEnabled();
        }
        return state;
    }
};

QAccessibleInterface* kitFactory(const QString& className, QObject* object) {
    // The class's name first: the page engine's objects (built without
    // run-time type information) must not be asked anything.
    const bool popUp = className == QLatin1String("TqKitPopUpButton");
    // Qt also asks with the names of base classes, so a subclass without an interface of its own
    // still gets this one.
    if ((!popUp && className != QLatin1String("TqKitButton")) || object == nullptr ||
        !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (popUp) {
        return new KitButtonAccessible(widget, QAccessible::ButtonMenu);
    }
    if (className == QLatin1String("TqKitButton")) {
        return new KitButtonAccessible(widget, QAccessible::Button);
    }
    return nullptr;
}

}  // namespace

namespace tq {

void installKitAccessibility() {
    // The static's initializer runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&kitFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace tq
