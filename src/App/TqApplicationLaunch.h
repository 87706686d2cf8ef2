#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/AppDelegate.h"

class TqCore;
class TqLocalUrlIngress;
class TqQtMainExecutor;

// The program's start-up after the application object: the single-instance
// check (a later launch hands its arguments to the running one and ends
// before it opens any store or log), then the Qt loop as the main queue,
// then the owner of the process's objects, then the delegate's start-up
// over the desktop's layers, then the URLs among the arguments. `main`
// runs the Qt loop while it lives; the end-to-end suite drives the same
// start-up in its own process.
class TqApplicationLaunch {
public:
    struct Options {
        // What a sign-out that asks for a new login starts; empty: this
        // program again.
        QString relaunchProgram;
        // Sees the delegate's environment just before the delegate is made
        // (the login benchmark times the making of the main window).
        std::function<void(AppDelegate::Environment&)> adjustEnvironment;
    };

    // Null when another process of the profile took the arguments: this
    // one is to end.
    static std::unique_ptr<TqApplicationLaunch> start(const std::vector<std::string>& arguments,
                                                      Options options);
    static std::unique_ptr<TqApplicationLaunch> start(const std::vector<std::string>& arguments) {
        return start(arguments, Options{});
    }
    ~TqApplicationLaunch();
    TqApplicationLaunch(const TqApplicationLaunch&) = delete;
    TqApplicationLaunch& operator=(const TqApplicationLaunch&) = delete;

    AppDelegate& delegate() const { return *delegate_; }

private:
    TqApplicationLaunch() = default;

    std::shared_ptr<TqLocalUrlIngress> ingress_;
    std::shared_ptr<TqQtMainExecutor> mainQueue_;
    // Made before the delegate and so ended after it: the windows and the
    // business layer use what it owns until they are gone.
    std::unique_ptr<TqCore> core_;
    std::shared_ptr<AppDelegate> delegate_;
};
