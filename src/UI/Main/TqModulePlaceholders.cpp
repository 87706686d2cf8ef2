/*
 * Builds plain placeholder modules: a view with the module's name centred above a grey note that
 * it comes later. The constructor just stores the name, and the labels are made from it once the
 * view loads. A factory picks the module by tab identifier, and the chat variant answers its two
 * actions with a log line.
 */
#include "UI/Main/TqModulePlaceholders.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Main/MainTabController.h"

TqModulePlaceholderViewController::TqModulePlaceholderViewController(QString moduleName)
    : moduleName_(std::move(moduleName)) {}

// Puts the name in place of %1: “通讯录” gives “通讯录”将在后续版本中提供.
QString TqModulePlaceholderViewController::noteText() const {
    return tq::uiText("“%1”将在后续版本中提供").arg(moduleName_);
}

// The layout and labels are children of the root view, so Qt deletes them with it. The root must
// have no layout yet, as Qt refuses a second one.
void TqModulePlaceholderViewController::viewDidLoad() {
    QWidget* root = view();
    auto* layout = new QVBoxLayout(root);
    auto* title = new QLabel(moduleName_, root);
    title->setFont(tq::kitFont(20, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #333333;"));
    auto* note = new QLabel(noteText(), root);
    note->setFont(tq::kitFont(13));
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: #888888;"));
    // This stretch and the equal one at the end share the spare height, keeping the labels in the
    // vertical middle.
    layout->addStretch();
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(note);
    layout->addStretch();
}

TqChatPlaceholderViewController::TqChatPlaceholderViewController()
    : TqModulePlaceholderViewController(tq::uiText("消息")) {}

// A null account is logged as an empty domain instead of being dereferenced.
void TqChatPlaceholderViewController::openWebUrlDialogId() {
    TQLOG_INFO("openWebUrlDialogId: the conversation list comes in a later version (%s)",
               svrOrg() ? svrOrg()->domain().c_str() : "");
}

void TqChatPlaceholderViewController::scrollToUnReadChat() {
    TQLOG_INFO("scrollToUnReadChat: the conversation list comes in a later version (%s)",
               svrOrg() ? svrOrg()->domain().c_str() : "");
}

// Gives null for any identifier other than these three, so callers must check the result.
std::unique_ptr<TqViewController> tq::makeModuleViewController(const std::string& identifier) {
    if (identifier == MainTabController::kChatTab) {
        return std::make_unique<TqChatPlaceholderViewController>();
    }
    if (identifier == MainTabController::kContactTab) {
        return std::make_unique<TqModulePlaceholderViewController>(tq::uiText("通讯录"));
    }
    if (identifier == MainTabController::kFavoriteTab) {
        return std::make_unique<TqModulePlaceholderViewController>(tq::uiText("云文件"));
    }
    return nullptr;
}
