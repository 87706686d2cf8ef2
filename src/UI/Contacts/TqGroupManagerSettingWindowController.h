#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cstdint>
#include <memory>
#include <string>

#include "UI/Contacts/TqGroupManagerSettingModel.h"
#include "UI/NSUIControl/TqTableCellView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqWindowController.h"

class TqButtonResImage;
class TqGroupWindowServices;
class TqResImageSource;
class TqResizableWindow;

// Hears the new owner after a successful transfer.
class TqGroupManagerSettingWindowControllerDelegate {
public:
    virtual ~TqGroupManagerSettingWindowControllerDelegate() = default;
    virtual void transferQunOwnerSucess(const std::string& newOwnerUserUniId) = 0;
};

// One member of the administration dialog: avatar, name ("..." without
// one), department path and the tick on the right.
class TqGroupManagerSettingCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqGroupManagerSettingCellView";
    static constexpr int kAvatarSize = 36;

    explicit TqGroupManagerSettingCellView(TqResImageSource* source = nullptr);

    // The tick follows the member: silenced (mute task), an assistant
    // (assistants task), none otherwise.
    void loadView(const TqModelGroupMember& member, std::int32_t category,
                  const std::shared_ptr<LocalOrganization>& org);
    void updateSelectStatus(bool selected);

    TqButtonResImage* btnHeader() const { return btnHeader_; }
    QLabel* lblName() const { return lblName_; }
    QLabel* lblPath() const { return lblPath_; }
    bool ticked() const { return ticked_; }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutTexts();

    TqResImageSource* source_ = nullptr;
    TqButtonResImage* btnHeader_ = nullptr;
    QLabel* lblName_ = nullptr;
    QLabel* lblPath_ = nullptr;
    QLabel* imageCheck_ = nullptr;
    QString fullName_;
    QString fullPath_;
    bool ticked_ = false;
};

// Muting members (category 1), choosing the assistants (2) or handing the
// group to another member (3): a tick list of the group's members whose
// whole choice goes to the server in one request. One per process
// (instance()); each opening replaces the task and its list.
class TqGroupManagerSettingWindowController : public TqWindowController,
                                              public TqTableViewDataSource,
                                              public TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 54;

    static TqGroupManagerSettingWindowController& instance();
    explicit TqGroupManagerSettingWindowController(std::shared_ptr<TqGroupWindowServices> services);
    ~TqGroupManagerSettingWindowController() override;

    // Not owned; whoever sets it clears it before it goes.
    void setDelegate(TqGroupManagerSettingWindowControllerDelegate* delegate) {
        delegate_ = delegate;
    }
    TqGroupManagerSettingWindowControllerDelegate* delegate() const { return delegate_; }
    // Nothing for an empty dialog id.
    void viewManagerSetting(const std::string& dialogId, std::int32_t category);

    void btnCheckAllClicked();
    void btnSureClicked();

    const TqGroupManagerSettingModel& model() const { return model_; }
    QLabel* lblTitle() const { return lblTitle_; }
    QLabel* lblFail() const { return lblFail_; }
    QPushButton* btnSure() const { return btnSure_; }
    QPushButton* btnCheckAll() const { return btnCheckAll_; }
    TqTableView* tableViewMembers() const { return table_; }
    TqResizableWindow* resizableWindow() const;

    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    void clickRow(TqTableView& table, int row) override;

private:
    void updateButtonStatus();
    void showTicks();

    std::shared_ptr<TqGroupWindowServices> services_;
    TqGroupManagerSettingWindowControllerDelegate* delegate_ = nullptr;
    TqGroupManagerSettingModel model_;
    // Each confirm has its number: the answer of one made before a
    // reopening is not this list's.
    std::uint64_t confirmOpening_ = 0;
    QPointer<QLabel> lblTitle_;
    QPointer<QLabel> lblFail_;
    QPointer<QLabel> lblCheckAll_;
    QPointer<QPushButton> btnSure_;
    QPointer<QPushButton> btnCheckAll_;
    QPointer<TqTableView> table_;
};
