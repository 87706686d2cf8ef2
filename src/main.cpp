#include <QtWidgets/QApplication>

#include <string>
#include <vector>

#include "AppDelegate.h"
#include "Business/TqCore.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Platform/TqUrlIngress.h"

// The program: the application object, then the single-instance check (a
// later launch hands its arguments to the running one and ends before it
// opens any store or log), then the Qt loop as the main queue, then the
// owner of the process's objects, then the delegate's start-up.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The application lives on in its status item when its windows close.
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    std::shared_ptr<TqUrlIngress> ingress = std::make_shared<TqNullUrlIngress>();
    if (!ingress->claimPrimary(arguments)) {
        return 0;
    }
    const auto mainQueue = TqQtMainExecutor::install();
    // Made before the delegate and so ended after it: the windows and the
    // business layer use what it owns until they are gone.
    TqCore core;

    auto environment = AppDelegate::Environment::standard();
    environment.urlIngress = ingress;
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
