#include "App/TqApplicationLaunch.h"

#include <QtCore/QObject>
#include <QtWidgets/QApplication>

#include "App/AppDelegate.h"
#include "Business/TqCore.h"
#include "UI/Cards/TqBizcardPopup.h"
#include "UI/Chat/Bubble/TqBubbleServices.h"
#include "UI/Chat/Table/TqChatMessageServices.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/Conversation/TqMsgUnreadWindowController.h"
#include "UI/ImageViewer/TqImageViewWindowController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqFreedesktopNotifier.h"
#include "UI/Platform/TqLauncherBadgeSink.h"
#include "UI/Platform/TqLocalUrlIngress.h"
#include "UI/Platform/TqProcessRelauncher.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Platform/TqQtSoundPlayer.h"
#include "UI/Platform/TqTrayStatusIndicator.h"
#include "UI/ScreenCapture/TqCaptureManager.h"
#include "UI/Search/TqFTSResultViewController.h"
#include "UI/Voice/TqAmrPlayer.h"

std::unique_ptr<TqApplicationLaunch> TqApplicationLaunch::start(
    const std::vector<std::string>& arguments, Options options) {
    // The name users see: untitled dialogs (the alerts) take it as their
    // title, not the program's file name.
    QGuiApplication::setApplicationDisplayName(TqUIUtils::appDisplayName());
    std::unique_ptr<TqApplicationLaunch> launch(new TqApplicationLaunch);
    launch->ingress_ = TqLocalUrlIngress::standard();
    if (!launch->ingress_->claimPrimary(arguments)) {
        return nullptr;
    }
    launch->mainQueue_ = TqQtMainExecutor::install();
    launch->core_ = std::make_unique<TqCore>();

    auto environment = AppDelegate::Environment::standard();
    environment.business = TqShellBusiness::standard(std::make_shared<TqQtSoundPlayer>());
    environment.urlIngress = launch->ingress_;
    environment.relauncher = std::make_shared<TqProcessRelauncher>(
        [ingress = launch->ingress_] { ingress->release(); },
        options.relaunchProgram.isEmpty() ? TqProcessRelauncher::currentProgram()
                                          : options.relaunchProgram);
    environment.badge = std::make_shared<TqLauncherBadgeSink>();
    environment.notifier = std::make_shared<TqFreedesktopNotifier>();
    // The preferences entry opens the settings of the organisation on
    // screen, as the main window's Ctrl+, does.
    environment.statusIndicator =
        std::make_shared<TqTrayStatusIndicator>(TqTrayStatusIndicator::MenuActions{
            [] {
                AppDelegate* delegate = AppDelegate::sharedInstance();
                if (auto* main = delegate != nullptr ? dynamic_cast<TqMainWindowController*>(
                                                           delegate->mainWindowController())
                                                     : nullptr) {
                    main->showPreferences();
                }
            },
            [] {
                if (AppDelegate* delegate = AppDelegate::sharedInstance()) {
                    delegate->terminateApp();
                }
            }});
    if (options.adjustEnvironment) {
        options.adjustEnvironment(environment);
    }
    // A group message's read label opens the application's read and unread
    // window, which the bubbles' library cannot reach by itself.
    TqBubbleServices::setReadWindow([](const std::shared_ptr<LocalOrganization>& org,
                                       TqBubbleServices::Members unread,
                                       TqBubbleServices::Members read) {
        auto& window = TqMsgUnreadWindowController::instance();
        window.setSvrOrg(org);
        window.viewUnReadList(std::move(unread), std::move(read));
    });
    // The chat panes' capture button and the main window's hot key reach
    // the screen capture through its install point.
    tq::installScreenCapture(&TqCaptureManager::sharedInstance());
    // Every card request (chat, bubbles, directory pages, the own picture)
    // reaches the business-card popup through the kit's install point.
    tq::installBizcardPopup();
    // The search fields' results popup.
    TqFTSResultViewController::installAsPopup();
    // A picture of a message opens the application's picture viewer.
    TqChatMessageServices::setImageViewer([](const std::vector<TqModelAttachmentFile>& pictures,
                                             std::size_t index, const std::string& title,
                                             const std::shared_ptr<LocalOrganization>& org) {
        auto& viewer = TqImageViewWindowController::instance();
        viewer.setSvrOrg(org);
        viewer.viewBigImages(pictures, static_cast<std::int64_t>(index), title);
    });
    // Every forward (the chat's menus and multi-select, the documents, the
    // cards, the picture viewer) reaches the member picker in a forward mode.
    tq::forwardPicker::install([](std::vector<TqModelUserMessage> messages, bool oneByOne,
                                  const std::shared_ptr<LocalOrganization>& org,
                                  QWidget* parentWindow) {
        if (oneByOne) {
            TqGroupCreateWindowController::showWindowMultiForward(std::move(messages), org,
                                                                  parentWindow);
        } else if (!messages.empty()) {
            TqGroupCreateWindowController::showWindowForwardMessage(std::move(messages.front()),
                                                                    org, parentWindow);
        }
    });
    tq::forwardPicker::installPictureForward([](TqModelAttachmentFile picture,
                                                const std::shared_ptr<LocalOrganization>& org,
                                                QWidget* parentWindow) {
        TqGroupCreateWindowController::showWindowPictureForward(std::move(picture), org,
                                                                parentWindow);
    });
    launch->delegate_ = AppDelegate::create(std::move(environment));
    AppDelegate::setSharedInstance(launch->delegate_);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                     [delegate = std::weak_ptr<AppDelegate>(launch->delegate_)] {
                         if (auto alive = delegate.lock()) {
                             alive->applicationWillTerminate();
                         }
                     });
    launch->delegate_->applicationWillFinishLaunching();
    launch->delegate_->applicationDidFinishLaunching();
    for (const auto& argument : arguments) {
        if (argument.find("://") != std::string::npos) {
            launch->delegate_->handleUrl(argument);
        }
    }
    return launch;
}

TqApplicationLaunch::~TqApplicationLaunch() {
    // The delegate's windows still reach the business layer as they close
    // (a chat stores its draft): they end here, before the core, and not
    // with the process's statics. So do the windows made once for the
    // application. Everything of Qt ends before the application object
    // (which `main` made first), none of it in the exit handlers.
    if (AppDelegate::sharedInstance() == delegate_.get()) {
        AppDelegate::setSharedInstance(nullptr);
    }
    delegate_.reset();
    // A voice message still playing holds Qt's audio sink on a thread of
    // its own: it ends with the windows.
    TqAmrPlayer::endPlayback();
    TqBubbleServices::setReadWindow({});
    tq::installScreenCapture(nullptr);
    tq::forwardPicker::install({});
    tq::forwardPicker::installPictureForward({});
    tq::uninstallBizcardPopup();
    TqFTSResultView::install(nullptr);
    TqChatMessageServices::setImageViewer({});
    tq::endApplicationObjects();
    // The business manager with the shell's sounds and notifications.
    core_.reset();
    if (mainQueue_) {
        mainQueue_->stop();
    }
}
