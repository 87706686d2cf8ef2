// Claims the one instance of the profile of its environment with its
// arguments, appends "primary" or "handed" to the file named by
// TQ_PROBE_OUT, and ends: the second launch, or the relaunched program.
#include <QtCore/QCoreApplication>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "UI/Platform/TqLocalUrlIngress.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto ingress = TqLocalUrlIngress::standard();
    const bool primary = ingress->claimPrimary(arguments);
    if (const char* out = std::getenv("TQ_PROBE_OUT")) {
        std::ofstream(out, std::ios::app)
            << (primary ? "primary " : "handed ") << ::getpid() << '\n';
    }
    return 0;
}
