#pragma once

#include <QtCore/QPointer>

#include <functional>

#include "UI/Main/TqShellWindows.h"

class QWidget;

// The login window until the real one exists: a plain window titled
// "登录". Closing it calls `onClosed` (the delegate quits when no main
// window exists).
class TqPlaceholderLoginWindow final : public TqShellLoginWindow {
public:
    explicit TqPlaceholderLoginWindow(std::function<void()> onClosed);
    ~TqPlaceholderLoginWindow() override;

    QWidget* window() override;
    void showLoginWindow() override;
    void loginSpecificOrg(const std::shared_ptr<LocalOrganization>& org) override;
    void dismissLoginWindow() override;

private:
    QPointer<QWidget> window_;
    std::function<void()> onClosed_;
    bool dismissing_ = false;
};
