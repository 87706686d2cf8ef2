#pragma once

#include <memory>

#include "Platform/TqExecutor.h"
#include "Platform/TqExport.h"

// The named queues of the application. Work of the business layer runs on
// the service queue, background preparation started by windows on the stage
// queue, all user interface and every result callback on the main queue, and
// responses and server notifications off the sockets on the concurrent
// protocol-response queue. A block handed to the serial queue the caller is
// already running on runs at once, inline.
//
// The process's TqCore owns the stage, service and protocol-response queues
// (a TqQueue::Set) and installs them; a program that made none gets queues
// that live until the process ends.
class TQ_PROGRAM_EXPORT TqQueue {
public:
    static TqQueue& stageQueue();    // serial, "GlobalQueue"
    static TqQueue& serviceQueue();  // serial, "serviceQueue"
    static TqQueue& mainQueue();     // the installed main-thread executor

    // The queues an owner of the process's objects makes. Destroying them
    // runs what they hold, then ends their threads.
    struct Set;
    // What the named accessors answer while installed (null: none).
    static void install(Set* queues);

    // Inline when called on the main thread, else asynchronously.
    static void dispatchOnMainQueue(TqTask block);
    // Inline when called from a task of the service queue, else asynchronously.
    static void dispatchOnServiceQueue(TqTask block);
    static void dispatchOnStageQueue(TqTask block);
    // Always asynchronous, never inline, on the concurrent response queue.
    static void dispatchOnPtclRespQueue(TqTask block);

    // The executor behind dispatchOnPtclRespQueue, for timers that fire there.
    static std::shared_ptr<TqExecutor> ptclRespQueue();

    // A serial queue with that label (the named accessors above are the only
    // ones the application creates).
    explicit TqQueue(const char* name);

    const char* name() const { return name_; }
    bool isMainQueue() const { return isMainQueue_; }
    std::shared_ptr<TqExecutor> nativeQueue() const;
    void dispatchOnQueue(TqTask block) const;

private:
    TqQueue();  // the main queue object
    static Set& installedOrProcess();

    const char* name_ = nullptr;
    bool isMainQueue_ = false;
    std::shared_ptr<TqExecutor> queue_;  // empty for the main queue object
};

struct TqQueue::Set {
    Set();
    TqQueue stage;
    TqQueue service;
    std::shared_ptr<TqExecutor> ptclResp;
};
