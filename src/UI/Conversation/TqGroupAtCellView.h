#pragma once

#include <QtCore/QString>

#include "UI/Conversation/TqGroupChatServices.h"

class QLabel;
class TqButtonResImage;
class TqKitLabelView;
class TqResImageSource;

// A row of the mention list: the avatar (the "_96" thumbnail over the
// person placeholder; the "@" picture for the all-members row), the
// not-registered mark across the avatar's foot (never on the all-members
// row), the name ("..." without one) and the department path under it.
// Texts are plain, dark and middle grey, both white in the selected row.
class TqGroupAtCellView final : public TqGroupAtCell {
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 28;

    // `source`: where avatars come from (null: the resource bus).
    explicit TqGroupAtCellView(TqResImageSource* source = nullptr);

    void loadMember(const TqModelGroupMember& member,
                    const std::shared_ptr<LocalOrganization>& org) override;
    void setBackgroundStyle(int style) override;

    TqButtonResImage* avatar() const { return avatar_; }
    QLabel* name() const { return name_; }
    QLabel* branchPath() const { return branchPath_; }
    TqKitLabelView* unregistered() const { return unregistered_; }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutTexts();
    void colourTexts();

    TqResImageSource* source_ = nullptr;
    TqButtonResImage* avatar_ = nullptr;
    TqKitLabelView* unregistered_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* branchPath_ = nullptr;
    QString fullName_;
    QString fullPath_;
    bool selected_ = false;
};
