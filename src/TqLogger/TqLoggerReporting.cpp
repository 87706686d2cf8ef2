#include "TqLogger/TqLoggerReporting.h"

TqLoggerReporting::~TqLoggerReporting() = default;

namespace {

// Until statistics, crash capture and the uploads are built, their
// triggers find nothing to do.
class TqNoReporting final : public TqLoggerReporting {
public:
    void saveLastCrash() override {}
    void flushStatistics() override {}
    void uploadCrash() override {}
    void uploadStatAgentEvent() override {}
    void uploadLog() override {}
    void uploadVoipLog() override {}
};

}  // namespace

std::shared_ptr<TqLoggerReporting> tqMakeLoggerReporting() {
    return std::make_shared<TqNoReporting>();
}
