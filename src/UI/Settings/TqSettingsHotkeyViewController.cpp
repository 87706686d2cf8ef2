/*
 * Lets the user choose the send key and record two global hot keys. A click on a field puts it in
 * capture mode, which empties it and shows a prompt; the end of editing leads to
 * controlTextDidEndEditing, which restores the stored text if nothing was entered, or else asks
 * the main window to register the new one. Only a successful registration is written to the
 * services. The prompt itself is the mark of capture mode, so the methods share no separate flag.
 */
#include "UI/Settings/TqSettingsHotkeyViewController.h"

#include <QtGui/QIcon>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/Settings/TqHotkeyTextField.h"
#include "UI/Settings/TqSettingsServices.h"

namespace {

// Labels run from 20 to 180, which leaves a gap of 10 before the fields.
constexpr int kFieldX = 190;
constexpr int kFieldWidth = 140;
constexpr int kRowHeight = 26;

QLabel* rowLabel(const char* key, int y, QWidget* parent) {
    auto* label = new QLabel(tq::uiText(key), parent);
    label->setFont(tq::kitFont(13));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(20, y, kFieldX - 30, kRowHeight);
    return label;
}

}  // namespace

TqSettingsHotkeyViewController::TqSettingsHotkeyViewController(
    std::shared_ptr<TqSettingsServices> services, QObject* parent)
    : TqViewController(parent), services_(std::move(services)) {}

TqSettingsHotkeyViewController::~TqSettingsHotkeyViewController() = default;

void TqSettingsHotkeyViewController::viewDidLoad() {
    QWidget* page = view();
    page->setFixedSize(kWidth, kHeight);

    // Created first so that the controls made later lie above it and get their own clicks.
    viewBackground_ = new QWidget(page);
    viewBackground_->setGeometry(0, 0, kWidth, kHeight);
    viewBackground_->installEventFilter(this);

    rowLabel("发送消息：", 30, page);
    btnSendKey_ = new QComboBox(page);
    btnSendKey_->setGeometry(kFieldX, 30, kFieldWidth, kRowHeight);
    btnSendKey_->addItem(QStringLiteral("Return"));
    btnSendKey_->addItem(QStringLiteral("⌘+Return"));
    btnSendKey_->setCurrentIndex(services_->isEnterSend() ? 0 : 1);
    // activated comes only from a choice by the user, so setting the initial index above does not
    // write the setting back.
    connect(btnSendKey_, &QComboBox::activated, this, [this] { btnSendKeyClicked(); });

    rowLabel("显示/隐藏窗口：", 80, page);
    tfOpenChatKey_ = new TqHotkeyTextField(page);
    tfOpenChatKey_->setGeometry(kFieldX, 80, kFieldWidth, kRowHeight);
    rowLabel("截取屏幕：", 130, page);
    tfSnapKey_ = new TqHotkeyTextField(page);
    tfSnapKey_->setGeometry(kFieldX, 130, kFieldWidth, kRowHeight);

    // Both fields get the same wiring; the comparisons with tfSnapKey_ rely on both members being
    // set before this loop.
    for (TqHotkeyTextField* field : {tfOpenChatKey_.data(), tfSnapKey_.data()}) {
        field->setText(QString::fromStdString(storedText(field)));
        connect(field, &TqHotkeyTextField::clicked, this, [this, field] {
            field == tfSnapKey_ ? tfSnapKeyClicked() : tfOpenChatKeyClicked();
        });
        connect(field, &TqHotkeyTextField::didEndEditing, this,
                [this, field] { controlTextDidEndEditing(field); });
        // The clear button sits over the right end of its field.
        auto* clear = new QPushButton(page);
        clear->setFlat(true);
        // Taking the focus would end the field's editing before the click is handled.
        clear->setFocusPolicy(Qt::NoFocus);
        clear->setGeometry(field->x() + kFieldWidth - 20, field->y(), 20, field->height());
        clear->setIcon(QIcon(QPixmap::fromImage(tq::images::imgSettingsClearHotkey())));
        clear->setIconSize(QSize(14, 14));
        // Stays hidden until a new hot key has been registered.
        clear->hide();
        if (field == tfSnapKey_) {
            btnClearSnapKey_ = clear;
            connect(clear, &QPushButton::clicked, this, [this] { clearTfSnapKeyClicked(); });
        } else {
            btnClearOpenChatKey_ = clear;
            connect(clear, &QPushButton::clicked, this, [this] { clearTfOpenChatKeyClicked(); });
        }
    }
}

// Only observes the press: the event goes on to the base class.
bool TqSettingsHotkeyViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewBackground_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        backgroundViewClicked();
    }
    return TqViewController::eventFilter(watched, event);
}

void TqSettingsHotkeyViewController::btnSendKeyClicked() {
    services_->setEnterSend(btnSendKey_->currentIndex() == 0);
}

// Nothing else may set a placeholder on these fields, or they would count as waiting for a press.
bool TqSettingsHotkeyViewController::isInCaptureMode(const TqHotkeyTextField* field) {
    return !field->placeholderText().isEmpty();
}

std::string TqSettingsHotkeyViewController::storedText(const TqHotkeyTextField* field) const {
    return field == tfSnapKey_ ? services_->screenCaptureShortcut()
                               : services_->openTuqoraShortcut();
}

QPushButton* TqSettingsHotkeyViewController::clearButtonOf(const TqHotkeyTextField* field) const {
    return field == tfSnapKey_ ? btnClearSnapKey_ : btnClearOpenChatKey_;
}

// The text must be emptied, because leaveCaptureMode takes an empty field as one where nothing was
// entered.
void TqSettingsHotkeyViewController::enterCaptureMode(TqHotkeyTextField* field) {
    field->setPlaceholderText(tq::uiText("输入快捷键"));
    field->clear();
    clearButtonOf(field)->hide();
}

void TqSettingsHotkeyViewController::tfOpenChatKeyClicked() { enterCaptureMode(tfOpenChatKey_); }

void TqSettingsHotkeyViewController::tfSnapKeyClicked() { enterCaptureMode(tfSnapKey_); }

void TqSettingsHotkeyViewController::clearField(TqHotkeyTextField* field) {
    // Clearing keeps the stored and registered hot key: leaving the field
    // empty restores it.
    enterCaptureMode(field);
    field->setFocus(Qt::OtherFocusReason);
    // A field that already has the focus gets no new focus event, so editing is started
    // explicitly.
    field->beginEditing();
}

void TqSettingsHotkeyViewController::clearTfOpenChatKeyClicked() { clearField(tfOpenChatKey_); }

void TqSettingsHotkeyViewController::clearTfSnapKeyClicked() { clearField(tfSnapKey_); }

// Does nothing outside capture mode, so it can be called repeatedly. A text entered meanwhile is
// kept; only an empty field falls back to the stored one.
void TqSettingsHotkeyViewController::leaveCaptureMode(TqHotkeyTextField* field) {
    if (!isInCaptureMode(field)) {
        return;
    }
    field->setPlaceholderText(QString());
    if (field->text().isEmpty()) {
        field->setText(QString::fromStdString(storedText(field)));
    }
    clearButtonOf(field)->hide();
}

void TqSettingsHotkeyViewController::backgroundViewClicked() {
    for (TqHotkeyTextField* field : {tfSnapKey_.data(), tfOpenChatKey_.data()}) {
        field->endEditing();
    }
    // Covers a field still in capture mode after its editing ended, for instance when the
    // registration was refused; for the others these calls change nothing.
    leaveCaptureMode(tfSnapKey_);
    leaveCaptureMode(tfOpenChatKey_);
}

void TqSettingsHotkeyViewController::controlTextDidEndEditing(TqHotkeyTextField* field) {
    if (field != tfSnapKey_ && field != tfOpenChatKey_) {
        return;
    }
    // Has to come before the comparison: a field left empty gets its stored text back here,
    // matches it below and causes no registration.
    leaveCaptureMode(field);
    // Copied now because a refusal clears the field while the alert still has to name the text.
    const std::string text = field->text().toStdString();
    if (text == storedText(field)) {
        return;
    }
    const bool snap = field == tfSnapKey_;
    const int type =
        snap ? TqSettingsMainWindowHost::kScreenCapture : TqSettingsMainWindowHost::kShowHide;
    // Registering comes before storing, so a refused text never reaches the settings.
    if (services_->mainWindow().registerHotKey(text, type)) {
        // leaveCaptureMode has just hidden this button; a successful change is the one case that
        // shows it.
        clearButtonOf(field)->show();
        if (snap) {
            services_->setScreenCaptureShortcut(text);
        } else {
            services_->setOpenTuqoraShortcut(text);
        }
        return;
    }
    // The alert is modal and events run while it is open, so the field may be gone when it
    // returns.
    QPointer<TqHotkeyTextField> guard = field;
    enterCaptureMode(field);
    services_->alertInfoRunModal(
        tq::uiText("设置"),
        tq::uiText("快捷键：") + QString::fromStdString(text) + tq::uiText("注册失败"));
    if (guard) {
        // The alert can take the focus and end the editing, which would bring the stored text
        // back; entering again makes the field ask for a new press.
        enterCaptureMode(guard);
    }
}

#include "moc_TqSettingsHotkeyViewController.cpp"
