#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

// What `tuqora-devserver try-login` does: the client's steps of a password
// login against a running dev server.
struct TqDevTryLoginOptions {
    std::filesystem::path stateDir;  // where the running server wrote client.json
    std::string mobile = "13800000001";
    std::string password = "demo1234";
    std::string domain;  // empty: the first organisation of the server list
    // Stay logged in once through: print and acknowledge the notifications
    // pushed to the connection, keep it alive with heartbeats, until the
    // server closes it or the process is stopped.
    bool stay = false;
};

// Plays the client against the dev server that wrote `stateDir`/client.json,
// as the client would before it has a window: the directory server over
// verified TLS, the key handshake, the server list for the mobile number,
// then on the organisation's server the key handshake, the server random and
// the password login. Tells each step and its answer on `out`; answers 0
// once logged in (with `stay`, once the server closed the connection), 1
// otherwise.
int tqDevTryLogin(const TqDevTryLoginOptions& options, std::ostream& out);
