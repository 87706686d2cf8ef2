#include <QtWidgets/QApplication>

#include <string>
#include <vector>

#include "App/TqApplicationLaunch.h"
#include "UI/Platform/TqFirstPaintProbe.h"

// The program: the application object, then the launch (which ends at once
// when a running instance took the arguments), then the Qt loop.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tq::installFirstPaintProbe();
    // The application lives on in its status item when its windows close.
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    const auto launch = TqApplicationLaunch::start(arguments);
    if (!launch) {
        return 0;
    }
    return QApplication::exec();
}
