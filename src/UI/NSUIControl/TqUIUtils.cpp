/*
 * Gathers helpers for widgets and windows, text measuring, file panels and opening links. The
 * panels share makePanel(), which sets their start folder and lifetime; they open without
 * blocking, so results arrive later through the handler. Links are authorised with the
 * organisation's signing info, then go either to the in-app browser or, through one check for web
 * links, to the system browser.
 */
#include "UI/NSUIControl/TqUIUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QMouseEvent>
#include <QtGui/QPalette>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Controls/TqTextSize.h"
#include "Platform/TqMainBundle.h"
#include "Platform/TqSharedSlot.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/URLHelper.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqInAppBrowser.h"

namespace {

// Moves a frameless window when a left press reaches its background: a
// press that no child took is handed on to its parents, and so reaches the
// window itself last.
class TqBackgroundMover final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress) {
            return false;
        }
        auto* press = static_cast<QMouseEvent*>(event);
        auto* window = qobject_cast<QWidget*>(watched);
        // The native window handle does the moving, and it is null until Qt has created the native
        // window; such a press is left to normal handling.
        if (press->button() != Qt::LeftButton || !window || !window->windowHandle()) {
            return false;
        }
        window->windowHandle()->startSystemMove();
        // Consumes the press, so the window's own handlers do not see the one that starts a move.
        return true;
    }
};

// A missing organisation or profile gives default signing info, so callers need no null checks of
// their own.
TqUrlSigningInfo signingInfoOf(const std::shared_ptr<LocalOrganization>& org) {
    const auto profile = org ? org->organization() : nullptr;
    return profile ? profile->urlSigningInfo() : TqUrlSigningInfo{};
}

void openInSystemBrowser(const std::string& url) {
    // Both routes to the system browser pass through this check, so anything else is dropped here.
    // The log line leaves the link itself out.
    if (!tq::isWebLink(url)) {
        TQLOG_WARN("a link that is no web link is not handed to the system browser");
        return;
    }
    CoreUtils::openLinkString(url);
}

QWidget* orActiveWindow(QWidget* window) { return window ? window : QApplication::activeWindow(); }

// The folder the last accepted panel showed, for the next one.
std::string& lastPanelFolder() {
    // Shared by the open, folder and save panels for the life of the process; empty until one of
    // them is accepted.
    static std::string folder;
    return folder;
}

// Where a panel starts that is given no folder: where the last one ended,
// else the download folder (the process's working folder means nothing to
// the user).
QString panelStartFolder() {
    // Checked again at each use, because the folder may have been removed or unmounted since it
    // was noted.
    if (const QString last = QString::fromStdString(lastPanelFolder());
        !last.isEmpty() && QFileInfo(last).isDir()) {
        return last;
    }
    // Neither a platform manager nor an existing download folder is certain; when either is
    // missing, the home folder is used.
    if (TqPlatMgr* platforms = TqSharedSlot<TqPlatMgr>::find()) {
        const QString downloads = QString::fromStdString(platforms->downloadFilesPathAsSet());
        if (QFileInfo(downloads).isDir()) {
            return downloads;
        }
    }
    return QDir::homePath();
}

// A panel that is window-modal on its window (application-modal without
// one), starts in `folder` (else where panelStartFolder says), notes where
// it ended when accepted and deletes itself when it ends.
QFileDialog* makePanel(QWidget* window, const std::optional<std::string>& folder = std::nullopt) {
    auto* panel = new QFileDialog(window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    panel->setDirectory(folder && !folder->empty() ? QString::fromStdString(*folder)
                                                   : panelStartFolder());
    // Connected before the callers add their own accepted handlers. Qt runs the slots of a signal
    // in the order of connection, so such a handler can open another panel that already starts in
    // the new folder.
    QObject::connect(panel, &QFileDialog::accepted, panel, [panel] {
        lastPanelFolder() = panel->directory().absolutePath().toStdString();
    });
    return panel;
}

std::vector<std::string> selectedPaths(const QFileDialog& panel) {
    std::vector<std::string> paths;
    for (const QString& file : panel.selectedFiles()) {
        paths.push_back(file.toStdString());
    }
    return paths;
}

}  // namespace

QString TqUIUtils::appDisplayName() { return QString::fromStdString(TqMainBundle::displayName()); }

void TqUIUtils::fillBackground(QWidget* widget, const QColor& colour) {
    // Without this Qt does not paint the palette's Window colour behind a child widget. The
    // palette is copied and only that role changed, so the text colours stay.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

void TqUIUtils::setFullSizeContentViewWindow(QWidget* window) {
    if (!window) {
        return;
    }
    // Changing the flags of a window makes Qt hide it, so call this before showing the window or
    // show it again afterwards.
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    const QString name = QStringLiteral("tqBackgroundMover");
    // The named child marks a window already set up, so a repeated call installs no second filter.
    // The window owns the mover, and both go together.
    if (!window->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        auto* mover = new TqBackgroundMover(window);
        mover->setObjectName(name);
        window->installEventFilter(mover);
    }
}

QSizeF TqUIUtils::textSizeWithFont(const QFont& font, const QString& text, qreal maxWidth) {
    // A limit high enough that, for ordinary texts, only the width makes lines wrap.
    constexpr qreal kHeightLimit = 9999;
    return tq::sizeWithFont(text, font, QSizeF(maxWidth, kHeightLimit));
}

QSizeF TqUIUtils::textSizeWithFontSize(qreal size, const QString& text, qreal maxWidth) {
    return textSizeWithFont(tq::kitFont(size), text, maxWidth);
}

// Ascent plus descent of one line; the leading between lines is not included.
qreal TqUIUtils::fontHeightWithFont(const QFont& font) { return QFontMetricsF(font).height(); }

qreal TqUIUtils::fontHeightWithFontSize(qreal size) {
    return fontHeightWithFont(tq::kitFont(size));
}

qreal TqUIUtils::getTextFieldContentWidth(const QString& text, qreal maxWidth, const QFont& font) {
    // Asks a label that is never shown for its preferred width, so the result includes whatever
    // the label adds around its text. A hint of 180 with a maxWidth of 150 gives 150. As a widget
    // is made, this belongs on the GUI thread.
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setFont(font);
    label.setText(text);
    return std::min<qreal>(label.sizeHint().width(), maxWidth);
}

const QImage& TqUIUtils::defaultImageByDialogType(std::int32_t dialogType) {
    switch (dialogType) {
        case 0:
            return tq::images::imgChatGroup();
        case 1:
            return tq::images::imgChatQunfa();
        case 3:
        case 4:
            return tq::images::imgChatGonghao();
        case -3:
            return tq::images::imgChatNotice();
        // Type 2 and every other value not listed get the single-person picture, so an unknown
        // type still has an image.
        default:
            return tq::images::imgChatPersional();
    }
}

void TqUIUtils::openPanelWithTypes(const std::vector<std::string>& types,
                                   std::function<void(std::vector<std::string>)> handler,
                                   QWidget* window) {
    QFileDialog* panel = makePanel(window);
    panel->setFileMode(QFileDialog::ExistingFiles);
    // The types come without a dot: "png" and "jpg" make the filter "(*.png *.jpg)". With no types
    // the panel keeps its default filter.
    if (!types.empty()) {
        QStringList patterns;
        for (const std::string& type : types) {
            patterns << QStringLiteral("*.") + QString::fromStdString(type);
        }
        panel->setNameFilter(QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' '))));
    }
    // Only acceptance is connected, so a cancelled panel never calls the handler. Types and
    // handler are held by the connection, because this method has returned by the time the user
    // chooses.
    QObject::connect(panel, &QFileDialog::accepted, panel,
                     [panel, types, handler = std::move(handler)] {
                         handler(pathsOfTypes(selectedPaths(*panel), types));
                     });
    panel->open();
}

void TqUIUtils::openPanelWithTypes(const std::vector<std::string>& types,
                                   std::function<void(std::vector<std::string>)> handler) {
    openPanelWithTypes(types, std::move(handler), orActiveWindow(nullptr));
}

void TqUIUtils::openChooseFolderPanel(const std::optional<std::string>& folder,
                                      std::function<void(std::optional<std::string>)> handler,
                                      QWidget* window) {
    QFileDialog* panel = makePanel(window, folder);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setLabelText(QFileDialog::Accept, tq::uiText("选择"));
    // Unlike the other panels, this one listens to finished, which also comes on cancel, so the
    // handler hears of a cancel as nullopt.
    QObject::connect(panel, &QFileDialog::finished, panel,
                     [panel, handler = std::move(handler)](int result) {
                         const auto paths = selectedPaths(*panel);
                         // The result is tested as well as the paths, since a cancelled panel can
                         // still have a folder selected.
                         if (result == QDialog::Accepted && !paths.empty()) {
                             handler(paths.front());
                         } else {
                             handler(std::nullopt);
                         }
                     });
    panel->open();
}

void TqUIUtils::openChooseFolderPanel(const std::optional<std::string>& folder,
                                      std::function<void(std::optional<std::string>)> handler) {
    openChooseFolderPanel(folder, std::move(handler), orActiveWindow(nullptr));
}

void TqUIUtils::savePanelWithNameField(const std::string& name,
                                       std::function<void(std::string)> handler, QWidget* window) {
    QFileDialog* panel = makePanel(window);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    // Fills in the proposed name, which the user may change; the handler gets the full path
    // finally chosen, and a cancel calls nothing.
    panel->selectFile(QString::fromStdString(name));
    QObject::connect(panel, &QFileDialog::accepted, panel, [panel, handler = std::move(handler)] {
        const auto paths = selectedPaths(*panel);
        if (!paths.empty()) {
            handler(paths.front());
        }
    });
    panel->open();
}

void TqUIUtils::savePanelWithNameField(const std::string& name,
                                       std::function<void(std::string)> handler) {
    savePanelWithNameField(name, std::move(handler), orActiveWindow(nullptr));
}

bool TqUIUtils::openLinkByBrowser(const std::string& url,
                                  const std::shared_ptr<LocalOrganization>& org,
                                  std::int32_t source,
                                  const std::optional<TqModelUserMessage>& message) {
    // An empty link is not signed and goes on to the in-app browser as it is.
    const std::string authorised =
        url.empty() ? url : URLHelper::TuqoraAuthUrl(url, signingInfoOf(org), false, true);
    // Links to file types go to the system browser and answer false; for the others the answer is
    // that of the in-app browser. The test reads the link after authorisation, not as it was
    // passed in.
    if (!authorised.empty() && URLHelper::URLIsWebFileType(authorised)) {
        openInSystemBrowser(authorised);
        return false;
    }
    return TqInAppBrowser::shared().showBrowserWindow(org, authorised, source, message);
}

void TqUIUtils::openActivity(const std::shared_ptr<LocalOrganization>& org,
                             const std::string& recordDomain, std::int32_t category,
                             std::int64_t activityId) {
    constexpr std::int32_t kCategoryWithoutAction = 4;
    constexpr std::int32_t kSourceActivity = 2;
    TqQueryParams params = {
        {"type", "1"}, {"surveyId", std::to_string(activityId)}, {"recordDomain", recordDomain}};
    // Category 4 sends only type, surveyId and recordDomain; every other category also sends
    // action=activity.
    if (category != kCategoryWithoutAction) {
        params["action"] = "activity";
    }
    const auto profile = org ? org->organization() : nullptr;
    const std::string server =
        profile ? profile->info()->serverAttr.tuqoraWebServer.value_or(std::string())
                : std::string();
    const auto url =
        URLHelper::TuqoraSecureUrl(params, server + "/m/activity/mobileJoin/", signingInfoOf(org));
    // When no URL could be built, an empty one is passed, which openLinkByBrowser() leaves
    // unsigned.
    openLinkByBrowser(url.value_or(std::string()), org, kSourceActivity, std::nullopt);
}

void TqUIUtils::openAuthLink(const std::string& url, const std::shared_ptr<LocalOrganization>& org,
                             bool bForceAuth, bool encoding) {
    // Skips the in-app browser whatever the file type. The web link check applies to the
    // authorised link.
    openInSystemBrowser(URLHelper::TuqoraAuthUrl(url, signingInfoOf(org), bForceAuth, encoding));
}
