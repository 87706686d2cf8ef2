#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtGui/QStaticText>

#include <chrono>
#include <memory>

#include "Platform/TqClock.h"
#include "TqProtocol/Org/TqModelOrgStruct.h"

class LocalOrganization;
class QWidget;
class TqContactsServices;

// One member tile of the organisation page: what it shows of its member
// entry (the picture, the name or "...", the position, the "未注册" mark)
// and what its clicks do. The grid that holds it paints it and hands it the
// clicks on its content; it makes no widget of its own. A single click
// shows the person's card 0.2 s later (a click on the name at once); a
// double click cancels that, hides the card and opens a chat with the
// person. GUI thread; the delay runs on the clock seam.
class TqOrgMemberItemViewController final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kClickDelay{200};

    // `view`: the widget the tile is drawn in, against whose window the
    // card is placed.
    TqOrgMemberItemViewController(TqContactsServices& services, QWidget* view,
                                  QObject* parent = nullptr);
    ~TqOrgMemberItemViewController() override;

    void setSvrOrg(std::shared_ptr<LocalOrganization> org) { svrOrg_ = std::move(org); }
    const std::shared_ptr<LocalOrganization>& svrOrg() const { return svrOrg_; }
    // The member entry shown (kept by the grid for the tile's life).
    void setRepresentedObject(const TqModelOrgStruct* entry);
    const TqModelOrgStruct* representedObject() const { return entry_; }
    // The tile's frame in the view.
    void setFrame(QRect frame) { frame_ = frame; }
    QRect frame() const { return frame_; }

    // What the tile shows: the texts cut at the end to the content's width.
    const QString& nameText() const { return name_; }
    const QString& positionText() const { return position_; }
    const QStaticText& nameLine();
    const QStaticText& positionLine();
    bool isRegisteredMarkShown() const;
    std::string photoResId() const;
    // The picture's frame in the coordinates of the view's window.
    QRect pictureRectInWindow() const;

    // A single click on the content: the card after kClickDelay.
    void onButtonClicked();
    // The card beside the picture (again at the same place: closed).
    void onClickMember();
    // Cancels a pending card, hides the card and opens the chat.
    void onDoubleClickMember();
    bool isClickPending() const { return pending_.isScheduled(); }

private:
    const TqModelOrgMember* member() const;

    TqContactsServices& services_;
    QPointer<QWidget> view_;
    std::shared_ptr<LocalOrganization> svrOrg_;
    const TqModelOrgStruct* entry_ = nullptr;
    QRect frame_;
    QString name_;
    QString position_;
    QStaticText nameLine_;
    QStaticText positionLine_;
    bool linesMade_ = false;
    TqTimerHandle pending_;
};
