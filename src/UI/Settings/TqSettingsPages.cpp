/*
 * Implements the account, general and notification pages of the settings. Each builds its controls
 * in viewDidLoad, reads their first values from TqSettingsServices and writes the user's changes
 * back through it. The account card and the folder choice arrive in callbacks, which hold the page
 * by QPointer and do nothing once it has gone. The account page also counts mouse presses to open
 * the diagnostic window, and the general page tells an optional delegate about a new folder after
 * saving it.
 */
#include "UI/Settings/TqSettingsPages.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QStyleHints>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <filesystem>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Settings/TqSettingsServices.h"

namespace {

// The plain format is set because a QLabel otherwise guesses: a name that looks like markup would
// be rendered rather than shown as written.
QLabel* pageLabel(const QString& text, QRect frame, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(tq::kitFont(size));
    label->setGeometry(frame);
    return label;
}

QPushButton* linkButton(const char* key, QRect frame, QWidget* parent) {
    auto* button = new QPushButton(tq::uiText(key), parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(tq::kitFont(13));
    button->setStyleSheet(QStringLiteral("QPushButton { color: #2f7de1; border: none; }"));
    button->setGeometry(frame);
    return button;
}

}  // namespace

// --- Account page -------------------------------------------------------------

TqSettingsAccountViewController::TqSettingsAccountViewController(
    std::shared_ptr<TqSettingsServices> services, QObject* parent)
    : TqViewController(parent), services_(std::move(services)) {}

TqSettingsAccountViewController::~TqSettingsAccountViewController() = default;

void TqSettingsAccountViewController::viewDidLoad() {
    QWidget* page = view();
    page->setObjectName(QStringLiteral("SettingsAccountPage"));
    page->setFixedSize(kWidth, kHeight);
    // The page is watched through a filter, so eventFilter sees the presses on it without a widget
    // subclass.
    page->installEventFilter(this);

    btnHeader_ = new TqButtonResImage(page);
    btnHeader_->setGeometry(40, 30, 64, 64);
    btnHeader_->enableCornerRadius(3.0);
    // Stands in until showAccountSettings gets a photo.
    btnHeader_->setImage(tq::images::imgChatPersional());
    lblName_ = pageLabel(QString(), {124, 36, 270, 22}, 16, page);
    lblPosition_ = pageLabel(QString(), {124, 64, 270, 20}, 12, page);
    lblPosition_->setStyleSheet(QStringLiteral("color: #8a8a8a;"));

    btnExit_ = new QPushButton(tq::uiText("退出登录"), page);
    btnExit_->setObjectName(QStringLiteral("btnExit"));
    btnExit_->setGeometry(40, 130, 100, 28);
    connect(btnExit_, &QPushButton::clicked, this, [this] { btnExitClicked(); });
    btnModifyPassword_ = linkButton("修改密码", {150, 130, 80, 28}, page);
    connect(btnModifyPassword_, &QPushButton::clicked, this, [this] { btnModifyPassword(); });
}

// Can be called again for another organisation; each answer overwrites the name and the picture.
void TqSettingsAccountViewController::showAccountSettings() {
    // Makes sure the page is loaded, since the callback writes to its labels and button.
    view();
    services_->queryCardDetail(svrOrg(), [self = QPointer<TqSettingsAccountViewController>(this)](
                                             std::optional<TqModelBizcardDetail> detail) {
        // A failed query leaves what the page showed before.
        if (!self || !detail) {
            return;
        }
        // Points into detail, so it must not be kept beyond this callback. A missing card or name
        // gives an empty label.
        const auto* card = detail->userCard ? &*detail->userCard : nullptr;
        self->lblName_->setText(
            QString::fromStdString(card && card->name ? *card->name : std::string()));
        // Only the first membership supplies the position; with no membership the label keeps its
        // previous text, while a membership without a path empties it.
        if (detail->orgMemberList && !detail->orgMemberList->empty()) {
            const auto& path = detail->orgMemberList->front().path;
            self->lblPosition_->setText(QString::fromStdString(path.value_or(std::string())));
        }
        if (card && card->photoResId && !card->photoResId->empty()) {
            self->btnHeader_->setResourceId(*card->photoResId, "_96",
                                            TqUIUtils::defaultImageByDialogType(2), self->svrOrg());
        } else {
            // Puts the default back, as an earlier answer may have set a photo.
            self->btnHeader_->setImage(tq::images::imgChatPersional());
        }
    });
}

void TqSettingsAccountViewController::btnExitClicked() {
    // Must come before the termination, which ends the process that would record it.
    services_->enableNewLoginWithExit();
    services_->terminateApp();
}

void TqSettingsAccountViewController::btnModifyPassword() {
    // Without an address for this organisation the click does nothing.
    if (auto url = tqChangePasswordUrl(svrOrg())) {
        services_->openLinkByBrowser(*url, svrOrg());
    }
}

void TqSettingsAccountViewController::mouseDown(QPoint position, std::int64_t clickCount) {
    // Compares for exactly three, so a fourth quick click does not open the window again.
    if (clickCount == 3 && diagnosticArea().contains(position)) {
        services_->openDiagnosticWindow(svrOrg(), view()->window());
    }
}

bool TqSettingsAccountViewController::eventFilter(QObject* watched, QEvent* event) {
    // Qt reports the second press of a quick pair as a double click, so both types are needed: a
    // triple click arrives as press, double click, press.
    if (watched == view() && (event->type() == QEvent::MouseButtonPress ||
                              event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Presses of other buttons are passed to the counter too, but only left ones go on to
        // mouseDown. The interval and distance are the platform's own double-click limits.
        const std::int64_t count =
            clicks_.press(mouse->button(), mouse->globalPosition(), mouse->timestamp(),
                          QApplication::doubleClickInterval(),
                          QApplication::styleHints()->mouseDoubleClickDistance());
        if (mouse->button() == Qt::LeftButton) {
            mouseDown(mouse->position().toPoint(), count);
        }
    }
    return TqViewController::eventFilter(watched, event);
}

// --- General page -------------------------------------------------------------

TqSettingsGeneralViewController::TqSettingsGeneralViewController(
    std::shared_ptr<TqSettingsServices> services, QObject* parent)
    : TqViewController(parent), services_(std::move(services)) {}

TqSettingsGeneralViewController::~TqSettingsGeneralViewController() = default;

// A trailing separator leaves no file name, so "/data/Downloads/" is first cut to
// "/data/Downloads" and gives "Downloads". The root has no last component and gives an empty text.
QString TqSettingsGeneralViewController::lastPathComponent(const std::string& path) {
    std::filesystem::path folder(path);
    if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path()) {
        folder = folder.parent_path();
    }
    return QString::fromStdString(folder.filename().string());
}

void TqSettingsGeneralViewController::viewDidLoad() {
    QWidget* page = view();
    page->setFixedSize(kWidth, kHeight);
    auto* label = pageLabel(tq::uiText("下载文件保存到："), {20, 45, 150, 26}, 13, page);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnModifyFilePath_ = new QComboBox(page);
    btnModifyFilePath_->setGeometry(180, 45, 200, 26);
    // Item 0 is always the current folder and item 1 the chooser; btnFilePathClicked relies on
    // these positions.
    btnModifyFilePath_->addItem(lastPathComponent(services_->downloadFilesPath()));
    btnModifyFilePath_->addItem(tq::uiText("其他..."));
    connect(btnModifyFilePath_, &QComboBox::activated, this, [this] { btnFilePathClicked(); });
}

void TqSettingsGeneralViewController::btnFilePathClicked() {
    if (btnModifyFilePath_->currentIndex() != 1) {
        return;
    }
    // The outcome is handled in the callback, so nothing may be assumed about the folder after
    // this call.
    services_->chooseFolder(services_->downloadFilesPath(), view()->window(),
                            [self = QPointer<TqSettingsGeneralViewController>(this)](
                                std::optional<std::string> chosen) {
                                if (!self) {
                                    return;
                                }
                                QComboBox* popUp = self->btnModifyFilePath_;
                                if (!chosen || chosen->empty()) {
                                    // Otherwise the box would go on showing the chooser entry as
                                    // if it were the folder. Setting the index in code does not
                                    // emit activated, so the chooser is not opened again.
                                    popUp->setCurrentIndex(0);
                                    return;
                                }
                                popUp->setItemText(0, lastPathComponent(*chosen));
                                popUp->setCurrentIndex(0);
                                TqSettingsServices& services = *self->services_;
                                // Has to precede the new path: afterwards downloadFilesPath()
                                // would no longer name the folder whose access is to be given up.
                                services.stopFolderAccess(services.downloadFilesPath());
                                services.setDownloadFilesPath(*chosen);
                                // Read back, so that the bookmark, the access and the delegate all
                                // use the path the services report.
                                const std::string folder = services.downloadFilesPath();
                                services.saveFolderBookmark(folder);
                                services.startFolderAccess(folder);
                                // Told last, when the folder is already saved and its access
                                // started. A cancelled choice returns earlier and is not reported.
                                if (self->delegate_) {
                                    self->delegate_->chooseNewDownloadPath(folder);
                                }
                            });
}

// --- Notification page --------------------------------------------------------

TqSettingsNoticeViewController::TqSettingsNoticeViewController(
    std::shared_ptr<TqSettingsServices> services, QObject* parent)
    : TqViewController(parent), services_(std::move(services)) {}

TqSettingsNoticeViewController::~TqSettingsNoticeViewController() = default;

void TqSettingsNoticeViewController::viewDidLoad() {
    QWidget* page = view();
    page->setFixedSize(kWidth, kHeight);
    pageLabel(tq::uiText("新消息通知："), {40, 40, 120, 24}, 13, page);
    btnMsgIncommingSound_ = new QCheckBox(tq::uiText("播放提示音"), page);
    btnMsgIncommingSound_->setFont(tq::kitFont(13));
    btnMsgIncommingSound_->setGeometry(160, 40, 200, 24);
    // Does not emit clicked, so showing the stored value writes nothing back.
    btnMsgIncommingSound_->setChecked(services_->msgIncommingSound());
    connect(btnMsgIncommingSound_, &QCheckBox::clicked, this,
            [this] { btnMsgIncommingSoundClicked(); });
}

void TqSettingsNoticeViewController::btnMsgIncommingSoundClicked() {
    // The box has already flipped when clicked arrives, so isChecked() is the new state.
    services_->setMsgIncommingSound(btnMsgIncommingSound_->isChecked());
}

#include "moc_TqSettingsPages.cpp"
