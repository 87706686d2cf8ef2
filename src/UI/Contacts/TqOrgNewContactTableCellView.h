#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "TqProtocol/Contact/TqModelContactInvitation.h"
#include "UI/NSUIControl/TqTableCellView.h"

class LocalOrganization;
class QLabel;
class QPushButton;
class TqButtonResImage;
class TqResImageSource;

// A row of the invitations page: the other party's avatar and name, one
// message of the invitation under the name, and at the right either the
// accept button (a received invitation that waits) or the status text
// ("等待验证", "已添加"). Names and messages are shown as plain text. Every
// load sets every part, so a recycled row keeps nothing of its last one.
//
// Layout (points, the row 60 high): the avatar 40 x 40 at (18, 10) with
// corners of 3; the name in font 14 from x 68, 10 below the top, 20 high;
// the message in font 12 under it, 16 high; the button 56 x 24 and the
// status text 20 from the right edge, centred; the separator along the top
// from 18 in.
class TqOrgNewContactTableCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqOrgNewContactTableCellView";

    // `source`: where avatars come from (null: the resource bus).
    explicit TqOrgNewContactTableCellView(TqResImageSource* source = nullptr);

    // Fills the row; none changes nothing. `acceptRunning`: an accept of it
    // waits for its answer (the button shows, disabled).
    void loadView(const TqModelContactInvitation* invitation,
                  const std::shared_ptr<LocalOrganization>& org, bool acceptRunning = false);
    // Told the id of the row's invitation when its accept button is clicked.
    void setAcceptHandler(std::function<void(std::uint64_t invitationId)> handler) {
        acceptHandler_ = std::move(handler);
    }

    std::uint64_t invitationId() const { return invitationId_; }
    TqButtonResImage* btnHeader() const { return btnHeader_; }
    QLabel* lblName() const { return lblName_; }
    QLabel* lblInviteInfo() const { return lblInviteInfo_; }
    QLabel* lblStatus() const { return lblStatus_; }
    QPushButton* btnAccept() const { return btnAccept_; }

    void btnAcceptClicked();

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutParts();

    TqResImageSource* source_ = nullptr;
    TqButtonResImage* btnHeader_ = nullptr;
    QLabel* lblName_ = nullptr;
    QLabel* lblInviteInfo_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QPushButton* btnAccept_ = nullptr;
    QString name_;
    QString info_;
    std::uint64_t invitationId_ = 0;
    std::function<void(std::uint64_t)> acceptHandler_;
};
