#include "UI/LoginView/TqLoginPaneStyle.h"

#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitLineEdit.h"
#include "Controls/TqKitTypes.h"
#include "UI/LoginView/AccountLoginViewController.h"

namespace {

const QColor kFieldTextColor(17, 17, 17);
const QColor kFieldPlaceholderColor(187, 187, 187);
const QColor kButtonNormal(85, 126, 203);
const QColor kButtonHighlighted(81, 115, 184);

}  // namespace

namespace tq {

void styleLoginField(TqKitLineEdit* field, const char* placeholder) {
    field->setDrawsBackground(false);
    field->setFrame(false);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, kFieldTextColor);
    field->setPalette(palette);
    field->setFont(tq::kitFont(14));
    field->setPlaceholderTitle(tq::uiText(placeholder));
    field->setPlaceholderFont(tq::kitFont(14));
    field->setPlaceholderTextColor(kFieldPlaceholderColor);
}

void styleLoginButton(TqKitButton* button, const char* title) {
    button->resize(220, 32);
    button->setBackgroundImage(AccountLoginViewController::createImageWithColor(kButtonNormal),
                               kTqKitStateNormal);
    button->setBackgroundImage(AccountLoginViewController::createImageWithColor(kButtonHighlighted),
                               kTqKitStateHighlighted);
    QColor disabled = kButtonNormal;
    disabled.setAlphaF(0.5f);
    button->setBackgroundImage(AccountLoginViewController::createImageWithColor(disabled),
                               kTqKitStateDisabled);
    button->setTitle(tq::uiText(title), kTqKitStateNormal);
    button->setTitleFont(tq::kitFont(14), kTqKitStateNormal);
    button->setTitleColor(Qt::white, kTqKitStateNormal);
    button->setTitleColor(Qt::white, kTqKitStateHighlighted);
    button->setTitleColor(QColor(255, 255, 255, 128), kTqKitStateDisabled);
    button->setCornerRadius(3);
}

}  // namespace tq
