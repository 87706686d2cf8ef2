#pragma once

#include <QtCore/QPointer>

#include <memory>
#include <utility>

#include "Platform/TqExecutor.h"

// The Qt event loop as the process's main thread: once installed, every
// business completion, every TqNotification and every timer aimed at the
// main queue runs on the GUI thread between Qt's own events.
class TqQtMainExecutor final : public TqExecutor {
public:
    // Make it on the GUI thread, after the application object.
    TqQtMainExecutor();
    ~TqQtMainExecutor() override;

    bool isCurrent() const override;
    // Runs one waiting task on the calling (GUI) thread; tests and
    // TqExecutor::waitForIdle drive the loop through it.
    bool runOne() override;

    // Makes one for the running application and installs it as the
    // process's main thread.
    static std::shared_ptr<TqQtMainExecutor> install();

    // The application is ending: the waiting tasks are dropped now, with
    // everything they hold, and so is what is posted later; the Qt side
    // goes while the application object still exists. The executor stays
    // installed (threads may still post to it until the process ends), but
    // holds nothing of Qt any more.
    void stop();

protected:
    void enqueue(TqTask task) override;

private:
    void drainPosted();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

namespace tq {

// Wraps a completion meant for a widget (or any QObject) so that it does
// nothing once the widget is gone: a window closed while its request was
// under way simply drops the answer. Call the result on the GUI thread
// (business completions arrive there).
template <class Context, class Fn>
auto guarded(Context* context, Fn fn) {
    return [target = QPointer<Context>(context), fn = std::move(fn)](auto&&... args) mutable {
        if (target) {
            fn(std::forward<decltype(args)>(args)...);
        }
    };
}

}  // namespace tq
