#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// A dev server process for one end-to-end test: started on free ports in a
// temporary folder of its own, stopped and removed when the object goes.
// Talks to the server's control API over loopback HTTP.
//
// Seeding a state from the demo fixtures takes seconds (the generated
// directory, groups and messages), far more under load; so a test's state
// folder is a copy of a state seeded once per dev server build and fixture
// file (seededState), unless the test asks for a first start of its own.
class TqDevServerProcess {
public:
    struct Options {
        std::filesystem::path fixtures;        // empty: the demo fixtures
        std::vector<std::string> arguments;    // more command-line options
        std::filesystem::path stateDir;        // empty: "state" in its own folder
        std::vector<std::string> environment;  // NAME=value set for the server
        // A first start in an empty state folder: key material of its own,
        // the database seeded by this server. Otherwise a state folder of
        // its own is a copy of the seeded one (certificates included).
        bool fresh = false;
    };
    // How long start() waits for the server's signal that it listens, by default.
    static constexpr std::chrono::seconds kReadyTimeout{90};

    TqDevServerProcess();
    explicit TqDevServerProcess(Options options);
    ~TqDevServerProcess();
    TqDevServerProcess(const TqDevServerProcess&) = delete;
    TqDevServerProcess& operator=(const TqDevServerProcess&) = delete;

    // Starts the server and waits until it says it listens (or ends). False,
    // with a reason (the server's log included), when it does not.
    bool start(std::string& error, std::chrono::milliseconds timeout = kReadyTimeout);

    // The state folder seeded from `fixtures` by this build of the server:
    // made by the first process that asks (others wait for it, across
    // processes), then kept in the build folder. Nothing, and why, when it
    // cannot be made.
    static std::optional<std::filesystem::path> seededState(const std::filesystem::path& fixtures,
                                                            std::string& error);
    // Stops the server (SIGTERM, then waits); answers its exit status.
    int stop();

    const nlohmann::ordered_json& status() const { return status_; }
    std::uint16_t port(const std::string& listener) const;
    std::uint16_t controlPort() const;
    const std::filesystem::path& folder() const { return folder_; }
    // The server's executable (its `try-login` plays a second client).
    static const char* executable();
    std::filesystem::path stateDir() const;
    std::filesystem::path caFile() const;
    // The client configuration the server wrote.
    nlohmann::ordered_json clientConfig() const;
    // What the server wrote to standard output and standard error so far.
    std::string log() const;

    // The server's resident memory now and at its peak since it started or
    // since resetPeakMemory(), from /proc; nothing when it is not running.
    struct Memory {
        std::uint64_t residentBytes = 0;
        std::uint64_t peakBytes = 0;
    };
    std::optional<Memory> memory() const;
    bool resetPeakMemory() const;

    // Runs the server's executable with `arguments` (a tool such as
    // try-login) and waits for it; answers its exit status (-1 when it does
    // not start) and leaves what it printed in `output`.
    static int runTool(const std::vector<std::string>& arguments, std::string& output);

    struct Reply {
        int status = 0;  // HTTP status; 0 when the request failed
        nlohmann::ordered_json body;
    };
    // One control API call: `method` "GET", "POST", "PUT" or "DELETE", `path`
    // like "/frames?since=1", `body` sent as JSON unless null.
    Reply control(const std::string& method, const std::string& path,
                  const nlohmann::ordered_json& body = nullptr) const;

private:
    Options options_;
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    nlohmann::ordered_json status_;
};

// An HTTP/1.1 request to 127.0.0.1:`port`, for the control API.
TqDevServerProcess::Reply tqDevHttp(std::uint16_t port, const std::string& method,
                                    const std::string& path, const nlohmann::ordered_json& body);
// The same with the request's bytes as they are, head included.
TqDevServerProcess::Reply tqDevHttpRaw(std::uint16_t port, const std::string& request);

// A blocking TCP connection to 127.0.0.1:`port` whose reads and writes give
// up after `seconds`; -1 when it cannot be made.
int tqDevConnectLoopback(std::uint16_t port, int seconds = 10);
