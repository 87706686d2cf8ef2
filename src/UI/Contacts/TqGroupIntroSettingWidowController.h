#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <memory>
#include <string>

#include "TqProtocol/Group/TqModelGroup.h"
#include "UI/NSUIControl/TqWindowController.h"

class TqGroupWindowServices;

// Hears a changed introduction; applying it is the hearer's business.
class TqGroupIntroSettingWidowControllerDelegate {
public:
    virtual ~TqGroupIntroSettingWidowControllerDelegate() = default;
    virtual void saveGroupIntro(const std::string& introduction) = 0;
};

// A group's introduction, read-only or editable. One per process
// (instance()); each viewGroupIntro shows another group's.
class TqGroupIntroSettingWidowController : public TqWindowController {
    Q_OBJECT

public:
    // In UTF-16 units.
    static constexpr int kMaxLength = 140;

    static TqGroupIntroSettingWidowController& instance();
    explicit TqGroupIntroSettingWidowController(std::shared_ptr<TqGroupWindowServices> services);
    ~TqGroupIntroSettingWidowController() override;

    // Not owned; whoever sets it clears it before it goes.
    void setDelegate(TqGroupIntroSettingWidowControllerDelegate* delegate) { delegate_ = delegate; }
    TqGroupIntroSettingWidowControllerDelegate* delegate() const { return delegate_; }

    // Shows the introduction (or "暂无群简介"), editable when `bEdit`.
    void viewGroupIntro(const TqModelGroup& group, bool bEdit);

    QPlainTextEdit* textInput() const { return textInput_; }
    QPushButton* btnSave() const { return btnSave_; }
    QPushButton* btnCancel() const { return btnCancel_; }

    void btnSaveClicked();
    void btnCancelClicked();

private:
    std::shared_ptr<TqGroupWindowServices> services_;
    TqGroupIntroSettingWidowControllerDelegate* delegate_ = nullptr;
    std::string introduction_;
    QPointer<QPlainTextEdit> textInput_;
    QPointer<QPushButton> btnSave_;
    QPointer<QPushButton> btnCancel_;
};
