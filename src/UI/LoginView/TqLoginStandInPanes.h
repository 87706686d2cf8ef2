#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "UI/LoginView/LoginUIProtocol.h"

// Stand-ins for the QR-code and registration panes until those exist: each
// shows the logo and the title "登录" and does nothing else.
class TqLoginStandInView final {
public:
    static QWidget* make();
};

class TqQRLoginStandIn final : public TqQRLoginPane {
public:
    ~TqQRLoginStandIn() override;
    QWidget* paneView() override;
    void setDelegate(LoginUIProtocol*) override {}
    void showQRLogin() override {}

private:
    QPointer<QWidget> view_;
};

class TqRegisterStandIn final : public TqRegisterPane {
public:
    ~TqRegisterStandIn() override;
    QWidget* paneView() override;
    void setDelegate(LoginUIProtocol*) override {}
    void showRegisterView(const std::shared_ptr<TqOrganization>&) override {}

private:
    QPointer<QWidget> view_;
};
