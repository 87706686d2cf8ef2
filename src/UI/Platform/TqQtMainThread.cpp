#include "UI/Platform/TqQtMainThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QThread>

#include <deque>
#include <mutex>

namespace {

// One event type for the whole process: a wake-up of the main queue.
QEvent::Type wakeEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

struct TqQtMainExecutor::Impl {
    // Lives on the GUI thread and drains the queue when its wake-up arrives.
    class Receiver final : public QObject {
    public:
        explicit Receiver(TqQtMainExecutor* owner) : owner_(owner) {}

        bool event(QEvent* event) override {
            if (event->type() != wakeEventType()) {
                return QObject::event(event);
            }
            owner_->drainPosted();
            return true;
        }

    private:
        TqQtMainExecutor* owner_;
    };

    std::mutex mutex;
    std::deque<TqTask> tasks;
    // A wake-up is on its way: later posts join it instead of sending more.
    bool wakePending = false;
    bool stopped = false;
    Receiver* receiver = nullptr;
};

TqQtMainExecutor::TqQtMainExecutor() : TqExecutor("main"), impl_(std::make_unique<Impl>()) {
    impl_->receiver = new Impl::Receiver(this);
}

TqQtMainExecutor::~TqQtMainExecutor() { delete impl_->receiver; }

void TqQtMainExecutor::stop() {
    std::deque<TqTask> dropped;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopped = true;
        dropped.swap(impl_->tasks);
    }
    // Outside the lock: what a task holds may post again as it goes.
    dropped.clear();
    delete impl_->receiver;
    impl_->receiver = nullptr;
}

bool TqQtMainExecutor::isCurrent() const {
    const auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void TqQtMainExecutor::enqueue(TqTask task) {
    bool wake = false;
    {
        std::unique_lock lock(impl_->mutex);
        if (impl_->stopped) {
            lock.unlock();
            // Dropped outside the lock, with what it holds.
            task = nullptr;
            return;
        }
        impl_->tasks.push_back(std::move(task));
        wake = !impl_->wakePending;
        impl_->wakePending = true;
    }
    if (wake) {
        QCoreApplication::postEvent(impl_->receiver, new QEvent(wakeEventType()));
    }
}

bool TqQtMainExecutor::runOne() {
    TqTask task;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->tasks.empty()) {
            return false;
        }
        task = std::move(impl_->tasks.front());
        impl_->tasks.pop_front();
    }
    runMarked(task);
    return true;
}

void TqQtMainExecutor::drainPosted() {
    // Runs what was queued when the wake-up arrived; what those tasks post
    // sends a wake-up of its own, so Qt's input and paint events get their
    // turn between the rounds.
    std::size_t count = 0;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->wakePending = false;
        count = impl_->tasks.size();
    }
    while (count-- > 0 && runOne()) {
    }
}

std::shared_ptr<TqQtMainExecutor> TqQtMainExecutor::install() {
    auto executor = std::make_shared<TqQtMainExecutor>();
    TqMainThread::install(executor);
    return executor;
}
