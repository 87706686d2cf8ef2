#pragma once

#include <memory>

class TqLoggerConfiguration;
class TqOrganization;

#ifndef TQ_EXTERNAL_CRASH_REPORTER
#define TQ_EXTERNAL_CRASH_REPORTER 0
#endif

// The application's side of the logging framework: what the framework
// cannot know of the client (its device id, its version, which modules
// run) set once at launch, and the report addresses and statistics switch
// of the organisation on screen set at every change of it. Main thread.
class TqLoggerCenter {
public:
    // Built with another crash-reporting component, which then owns the
    // crash signals: the framework's crash module stays off.
    static constexpr bool kExternalCrashReporter = TQ_EXTERNAL_CRASH_REPORTER != 0;
    // The framework's version code: the client's minor version.
    static constexpr const char* kVersionCode = "601441";
    static constexpr int kOutputLogLevel = 3;

    TqLoggerCenter() = delete;

    // Before anything else of the application logs.
    static void initLoggerCenter();
    static void initLoggerCenter(TqLoggerConfiguration& config, bool externalCrashReporter);

    // The profile of the organisation made current (none: no account).
    // Non-empty addresses replace the stored ones; a kind of upload whose
    // address the profile leaves empty is held meanwhile; the statistics
    // switch follows the profile (off without one).
    static void setSerInfo(const std::shared_ptr<TqOrganization>& profile);
    static void setSerInfo(TqLoggerConfiguration& config,
                           const std::shared_ptr<TqOrganization>& profile);
};
