// A process's first start, for tests: the first call named by the argument
// is the process's first touch of the shared settings store and the log
// front, as the application's own start would be; then one setting is
// written. Exits 0 once done; a hang is the caller's to notice.
#include <cstring>

#include "Platform/TqUserDefaults.h"
#include "TqLogger/TqLoggerConfiguration.h"
#include "TqLogger/TqLoggerMgr.h"
#include "TqProtocol/Util/QrLog.h"

int main(int argc, char** argv) {
    const char* first = argc > 1 ? argv[1] : "log";
    if (std::strcmp(first, "log") == 0) {
        TQLOG_INFO("first start");
    } else if (std::strcmp(first, "config") == 0) {
        TqLoggerConfiguration::sharedInstance().setOutputLogLevel(3);
    } else if (std::strcmp(first, "manager") == 0) {
        TqLoggerMgr::sharedInstance();
    } else if (std::strcmp(first, "settings") == 0) {
        TqUserDefaults::standard();
    } else {
        return 2;
    }
    TQLOG_ERROR("started after %s", first);
    TqUserDefaults::standard().setString("probe", first);
    return TqUserDefaults::standard().synchronize() ? 0 : 1;
}
