/*
 * Builds a small fixed-size window around one text box and fills it anew for each group shown.
 * viewGroupIntro keeps the group's raw introduction in introduction_ and sets whether the box can
 * be edited; btnSaveClicked later compares the box with that copy, so a view must come before a
 * save. Only a changed text within the length limit reaches the delegate, after which the window
 * closes.
 */
#include "UI/Contacts/TqGroupIntroSettingWidowController.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "Controls/TqKit.h"
#include "UI/Contacts/TqGroupWindowPlacement.h"
#include "UI/Contacts/TqGroupWindowServices.h"
#include "UI/Platform/TqApplicationObjects.h"

namespace {
constexpr int kIntroWindowWidth = 360;
constexpr int kIntroWindowHeight = 230;
constexpr const char* kIntroPlaceholder = "暂无群简介";
}  // namespace

TqGroupIntroSettingWidowController& TqGroupIntroSettingWidowController::instance() {
    return tq::applicationObject<TqGroupIntroSettingWidowController>([] {
        return std::make_unique<TqGroupIntroSettingWidowController>(
            TqGroupWindowServices::standard());
    });
}

TqGroupIntroSettingWidowController::TqGroupIntroSettingWidowController(
    std::shared_ptr<TqGroupWindowServices> services)
    : services_(std::move(services)) {
    // CustomizeWindowHint drops the default title bar buttons, so only the title and the close
    // button asked for here remain.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    setWindow(window);
    window->setObjectName(QStringLiteral("GroupIntroWindow"));
    window->setWindowTitle(tq::uiText("群简介"));
    window->setFixedSize(kIntroWindowWidth, kIntroWindowHeight);

    textInput_ = new QPlainTextEdit(window);
    textInput_->setFont(tq::kitFont(13));
    textInput_->setGeometry(20, 20, kIntroWindowWidth - 40, 140);

    btnCancel_ = new QPushButton(tq::uiText("取消"), window);
    btnSave_ = new QPushButton(tq::uiText("保存"), window);
    for (QPushButton* button : {btnCancel_.data(), btnSave_.data()}) {
        button->setFont(tq::kitFont(13));
        button->setAutoDefault(false);
    }
    // Both buttons are placed from the right and bottom edges: Save at x = 360 - 20 - 80 = 260,
    // Cancel at 168, ending 12 short of it, both at y = 230 - 20 - 28 = 182.
    btnSave_->setGeometry(kIntroWindowWidth - 20 - 80, kIntroWindowHeight - 20 - 28, 80, 28);
    btnCancel_->setGeometry(kIntroWindowWidth - 20 - 80 - 12 - 80, kIntroWindowHeight - 20 - 28, 80,
                            28);
    connect(btnSave_, &QPushButton::clicked, this, [this] { btnSaveClicked(); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { btnCancelClicked(); });
}

TqGroupIntroSettingWidowController::~TqGroupIntroSettingWidowController() = default;

void TqGroupIntroSettingWidowController::viewGroupIntro(const TqModelGroup& group, bool bEdit) {
    // A missing introduction is kept as an empty string, never as the placeholder, which goes only
    // into the box.
    introduction_ = group.introduction.value_or(std::string());
    textInput_->setPlainText(introduction_.empty() ? tq::uiText(kIntroPlaceholder)
                                                   : QString::fromStdString(introduction_));
    textInput_->setReadOnly(!bEdit);
    btnSave_->setEnabled(bEdit);
    tq::groupwindows::bringToFront(window());
}

void TqGroupIntroSettingWidowController::btnCancelClicked() { window()->close(); }

void TqGroupIntroSettingWidowController::btnSaveClicked() {
    const QString text = textInput_->toPlainText();
    // The placeholder is real text in the box, so without this test saving an untouched empty
    // introduction would hand it to the delegate.
    if (text == tq::uiText(kIntroPlaceholder)) {
        return;
    }
    // Exactly 140 units pass and 141 are refused; a character outside the basic plane, such as
    // most emoji, counts as two. The window stays open with the text kept for shortening.
    if (text.size() > kMaxLength) {
        services_->alert(window(), tq::uiText("保存群简介"),
                         tq::uiText("群简介字数超过140字，请重新编辑"));
        return;
    }
    const std::string changed = text.toStdString();
    if (changed == introduction_) {
        return;
    }
    if (delegate_ != nullptr) {
        delegate_->saveGroupIntro(changed);
    }
    window()->close();
}

#include "moc_TqGroupIntroSettingWidowController.cpp"
