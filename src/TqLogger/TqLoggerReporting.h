#pragma once

#include <memory>

#include "Platform/TqExport.h"

struct TqModelStatDataEvent;

// What the framework's manager asks of the statistics file, the crash
// reporter and the uploads. The manager owns one: it calls saveLastCrash()
// and flushStatistics() on the main thread (launch, timer, termination) and
// each upload as its own task on the framework's global queue, so two
// uploads of one kind may run at the same time.
class TQ_EXPORT TqLoggerReporting {
public:
    virtual ~TqLoggerReporting();

    // Turns the report a crashed run left into a crash file and installs
    // crash capture for this run.
    virtual void saveLastCrash() = 0;
    // Writes the buffered statistics events to the statistics file.
    virtual void flushStatistics() = 0;
    // Hands a statistics event to the statistics file; without one the
    // event is dropped.
    virtual void collectEvent(const TqModelStatDataEvent& event);

    // The four uploads; each finds its own files and leaves on disk what
    // the server did not accept.
    virtual void uploadCrash() = 0;
    virtual void uploadStatAgentEvent() = 0;
    virtual void uploadLog() = 0;
    virtual void uploadVoipLog() = 0;
};

// The reporting the shared manager is created with.
TQ_EXPORT std::shared_ptr<TqLoggerReporting> tqMakeLoggerReporting();
