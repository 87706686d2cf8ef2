#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Platform/TqClock.h"
#include "TqProtocol/Base/TqResponseBlock.h"

class TqRequestPackage;
class TqResponsePackage;
class TqSendTaskSocket;

// Every packet written on a socket goes out through one. For a request
// (action 1) it is the client's memory of the outstanding exchange: it
// writes the request again on the request's schedule while no response
// has come and answers with -12 when the schedule is exhausted. For an
// acknowledgement (action 2) it only writes the packet once. The socket
// keeps outstanding tasks in its TqSendTaskTable; the response, the
// time-out and the connection's failure each take the task out of that
// table first, so only one of them answers.
class TqSendPackageTask : public std::enable_shared_from_this<TqSendPackageTask> {
public:
    // The schedule of a request that has none: one write, -12 after 45 s.
    static constexpr double kDefaultTimeout = 45;

    // A task bound to a socket.
    static std::shared_ptr<TqSendPackageTask> initData(std::shared_ptr<TqRequestPackage> request,
                                                       TqResponseBlock block,
                                                       std::weak_ptr<TqSendTaskSocket> socket);
    // A task without socket, as the organisation connection keeps packets
    // while it is not connected.
    static std::shared_ptr<TqSendPackageTask> make(std::shared_ptr<TqRequestPackage> request,
                                                   TqResponseBlock block);

    TqSendPackageTask();
    ~TqSendPackageTask();
    TqSendPackageTask(const TqSendPackageTask&) = delete;
    TqSendPackageTask& operator=(const TqSendPackageTask&) = delete;

    const std::shared_ptr<TqRequestPackage>& requset() const { return requset_; }
    void setRequset(std::shared_ptr<TqRequestPackage> request) { requset_ = std::move(request); }
    bool hasResponseBlock() const { return static_cast<bool>(responseBlock_); }
    void setResponseBlock(TqResponseBlock block) { responseBlock_ = std::move(block); }
    // Hands the caller's block on (to a socket's task); the task is left
    // without one.
    TqResponseBlock takeResponseBlock() { return std::exchange(responseBlock_, {}); }
    std::weak_ptr<TqSendTaskSocket> socket() const { return socket_; }
    std::int32_t curSendIndex() const { return curSendIndex_; }

    // Starts the schedule ([45] when the request has none); called by the
    // socket once, right after registration, on the maintainer queue.
    void startSendTimer();
    // One step of the schedule: write and arm the next wait, or, when the
    // schedule is exhausted, answer -12 if the task is still registered.
    void doSendTimeout();
    // Arms the one-shot timer of the next step on the maintainer queue.
    void startNextSendTimer(double seconds);
    void endSendTimeout();

    // Hands the answer to the caller's block on the protocol-response
    // queue and cancels the pending step. Called by whichever path took
    // the task out of the socket's table.
    void onResponse(std::shared_ptr<TqResponsePackage> frame);
    // Answers with a frame made on the spot: {"stateCode": code,
    // "stateDesc": desc}, without "stateDesc" when there is none.
    void responseWithStateCode(std::int32_t code, std::optional<std::string> desc);

    bool isAnswered() const { return answered_.load(); }

private:
    std::shared_ptr<TqRequestPackage> requset_;
    TqResponseBlock responseBlock_;
    TqTimerHandle sendTimer_;
    std::weak_ptr<TqSendTaskSocket> socket_;
    std::int32_t curSendIndex_ = 0;
    std::atomic<bool> answered_{false};
};
