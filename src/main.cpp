#include <QtWidgets/QApplication>

#include <memory>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "Business/TqCore.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/Platform/TqFirstPaintProbe.h"
#include "UI/Platform/TqFreedesktopNotifier.h"
#include "UI/Platform/TqLauncherBadgeSink.h"
#include "UI/Platform/TqLocalUrlIngress.h"
#include "UI/Platform/TqProcessRelauncher.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Platform/TqQtSoundPlayer.h"
#include "UI/Platform/TqTrayStatusIndicator.h"

// The program: the application object, then the single-instance check (a
// later launch hands its arguments to the running one and ends before it
// opens any store or log), then the Qt loop as the main queue, then the
// owner of the process's objects, then the delegate's start-up over the
// desktop's layers.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tq::installFirstPaintProbe();
    // The application lives on in its status item when its windows close.
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    const std::shared_ptr<TqLocalUrlIngress> ingress = TqLocalUrlIngress::standard();
    if (!ingress->claimPrimary(arguments)) {
        return 0;
    }
    const auto mainQueue = TqQtMainExecutor::install();
    // Made before the delegate and so ended after it: the windows and the
    // business layer use what it owns until they are gone.
    TqCore core;

    auto environment = AppDelegate::Environment::standard();
    environment.business = TqShellBusiness::standard(std::make_shared<TqQtSoundPlayer>());
    environment.urlIngress = ingress;
    environment.relauncher = std::make_shared<TqProcessRelauncher>(
        [ingress] { ingress->release(); }, TqProcessRelauncher::currentProgram());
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
    auto delegate = AppDelegate::create(std::move(environment));
    AppDelegate::setSharedInstance(delegate);
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [&delegate] { delegate->applicationWillTerminate(); });
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    for (const auto& argument : arguments) {
        if (argument.find("://") != std::string::npos) {
            delegate->handleUrl(argument);
        }
    }
    return QApplication::exec();
}
