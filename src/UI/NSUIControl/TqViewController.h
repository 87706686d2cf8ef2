#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

#include "Platform/TqExport.h"

class LocalOrganization;

// The base of the application's view controllers (the panes of the main
// window, the settings pages, the contacts, chat, history, favourites and
// web panes). It owns one view, made on its first request by loadView()
// and then set up by viewDidLoad(), and carries the organisation account
// it works for (svrOrg). Whoever creates a controller sets svrOrg right
// after creating it and before the view is first requested, so that
// subclasses rely on it while building their view and in every business
// call they make. GUI thread only.
class TQ_PROGRAM_EXPORT TqViewController : public QObject {
    Q_OBJECT

public:
    explicit TqViewController(QObject* parent = nullptr);
    // Deletes the view unless a window took it (a parent widget owns it then).
    ~TqViewController() override;

    const std::shared_ptr<LocalOrganization>& svrOrg() const { return svrOrg_; }
    void setSvrOrg(std::shared_ptr<LocalOrganization> org) { svrOrg_ = std::move(org); }

    // The view, made and set up on the first call.
    QWidget* view();
    bool isViewLoaded() const { return loaded_; }

protected:
    // Makes the view; the base makes a plain widget without a parent.
    virtual QWidget* loadView();
    // Runs once, after loadView(); subclasses build their widgets here.
    virtual void viewDidLoad() {}
    // Runs after every change of the size of the view on screen (Qt tells a
    // hidden view its size when it is shown).
    virtual void viewDidLayout() {}

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<LocalOrganization> svrOrg_;
    QPointer<QWidget> view_;
    bool loaded_ = false;
};
