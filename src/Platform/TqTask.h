#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

// A task handed to an executor: a copyable function object taking nothing
// and answering nothing, like std::function<void()>, that keeps callables
// of up to 48 bytes (three shared pointers, a std::function and a pointer)
// in itself. std::function keeps anything but a trivially copyable 16 bytes
// on the heap: one allocation for every hand-off between threads.
class TqTask {
public:
    static constexpr std::size_t kInlineSize = 48;

    TqTask() noexcept = default;
    TqTask(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)

    template <
        class F, class D = std::decay_t<F>,
        class = std::enable_if_t<!std::is_same_v<D, TqTask> && !std::is_same_v<D, std::nullptr_t> &&
                                 std::is_invocable_v<D&>>>
    TqTask(F&& function) {  // NOLINT(google-explicit-constructor)
        if constexpr (std::is_constructible_v<bool, const D&>) {
            // An empty std::function or a null function pointer makes an
            // empty task.
            if (!static_cast<bool>(function)) {
                return;
            }
        }
        if constexpr (fitsInline<D>()) {
            ::new (static_cast<void*>(storage_)) D(std::forward<F>(function));
            ops_ = &kInlineOps<D>;
        } else {
            ::new (static_cast<void*>(storage_)) D*(new D(std::forward<F>(function)));
            ops_ = &kHeapOps<D>;
        }
    }

    TqTask(const TqTask& other) {
        if (other.ops_) {
            other.ops_->copy(other, *this);
            ops_ = other.ops_;
        }
    }
    TqTask(TqTask&& other) noexcept { take(other); }
    TqTask& operator=(const TqTask& other) {
        if (this != &other) {
            TqTask copy(other);
            reset();
            take(copy);
        }
        return *this;
    }
    TqTask& operator=(TqTask&& other) noexcept {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    TqTask& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }
    ~TqTask() { reset(); }

    explicit operator bool() const noexcept { return ops_ != nullptr; }
    friend bool operator==(const TqTask& task, std::nullptr_t) noexcept { return !task; }

    // Runs the callable; calling an empty task throws std::bad_function_call.
    void operator()() const {
        if (!ops_) {
            throw std::bad_function_call();
        }
        ops_->invoke(const_cast<TqTask&>(*this));
    }

private:
    struct Ops;

    alignas(std::max_align_t) unsigned char storage_[kInlineSize];
    const Ops* ops_ = nullptr;

    struct Ops {
        void (*invoke)(TqTask&);
        void (*copy)(const TqTask& from, TqTask& to);
        void (*move)(TqTask& from, TqTask& to) noexcept;  // leaves `from` destroyed
        void (*destroy)(TqTask&) noexcept;
    };

    template <class D>
    static constexpr bool fitsInline() {
        return sizeof(D) <= kInlineSize && alignof(D) <= alignof(std::max_align_t) &&
               std::is_nothrow_move_constructible_v<D>;
    }

    template <class D>
    static D& inlined(TqTask& task) {
        return *std::launder(reinterpret_cast<D*>(task.storage_));
    }
    template <class D>
    static D*& pointer(TqTask& task) {
        return *std::launder(reinterpret_cast<D**>(task.storage_));
    }

    // The operations are member functions, not lambdas in the tables'
    // initialisers: only function bodies see the class as complete, and
    // clang holds to that.
    template <class D>
    static void inlineInvoke(TqTask& task) {
        inlined<D>(task)();
    }
    template <class D>
    static void inlineCopy(const TqTask& from, TqTask& to) {
        ::new (static_cast<void*>(to.storage_)) D(inlined<D>(const_cast<TqTask&>(from)));
    }
    template <class D>
    static void inlineMove(TqTask& from, TqTask& to) noexcept {
        ::new (static_cast<void*>(to.storage_)) D(std::move(inlined<D>(from)));
        inlined<D>(from).~D();
    }
    template <class D>
    static void inlineDestroy(TqTask& task) noexcept {
        inlined<D>(task).~D();
    }
    template <class D>
    static void heapInvoke(TqTask& task) {
        (*pointer<D>(task))();
    }
    template <class D>
    static void heapCopy(const TqTask& from, TqTask& to) {
        ::new (static_cast<void*>(to.storage_)) D*(new D(*pointer<D>(const_cast<TqTask&>(from))));
    }
    template <class D>
    static void heapMove(TqTask& from, TqTask& to) noexcept {
        ::new (static_cast<void*>(to.storage_)) D*(pointer<D>(from));
    }
    template <class D>
    static void heapDestroy(TqTask& task) noexcept {
        delete pointer<D>(task);
    }

    template <class D>
    static constexpr Ops kInlineOps = {&inlineInvoke<D>, &inlineCopy<D>, &inlineMove<D>,
                                       &inlineDestroy<D>};
    template <class D>
    static constexpr Ops kHeapOps = {&heapInvoke<D>, &heapCopy<D>, &heapMove<D>, &heapDestroy<D>};

    void take(TqTask& other) noexcept {
        if (other.ops_) {
            other.ops_->move(other, *this);
            ops_ = std::exchange(other.ops_, nullptr);
        }
    }

    void reset() noexcept {
        if (ops_) {
            std::exchange(ops_, nullptr)->destroy(*this);
        }
    }
};
