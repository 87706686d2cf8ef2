#pragma once

#include <QtCore/QString>

#include "UI/Conversation/TqGroupChatServices.h"

class QLabel;
class TqButtonResImage;
class TqKitLabelView;
class TqResImageSource;

// Our row of the mention list until the group windows bring theirs: the
// avatar (the "_96" thumbnail over the person placeholder; the "@" picture
// for the all-members row), the not-registered mark across the avatar's
// foot, the name ("..." without one) and the department path under it.
// Texts are plain and turn white in the selected row.
class TqGroupAtRowView final : public TqGroupAtCell {
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 28;

    // `source`: where avatars come from (null: the resource bus).
    explicit TqGroupAtRowView(TqResImageSource* source = nullptr);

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
};
