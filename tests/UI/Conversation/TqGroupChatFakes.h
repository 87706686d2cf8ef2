/*
 * Stands in for the services and side panels of a group chat, so that a test sees what was asked
 * and decides what comes back. Count, mute and search calls are queued with their callbacks, and
 * the caller hears nothing until the test runs one; searches can instead be answered at once from
 * a member list. Panels made here belong to the caller, while raw pointers stay behind for the
 * test to read what each was filled with.
 */
#pragma once

#include <QtWidgets/QLabel>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UI/Conversation/TqGroupAtCellView.h"
#include "UI/Conversation/TqGroupChatServices.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqViewController.h"

// The view of a fake group panel: a tinted page with its title.
class TqFakePanelController final : public TqViewController {
public:
    TqFakePanelController(QString title, QColor colour)
        : title_(std::move(title)), colour_(colour) {}

protected:
    void viewDidLoad() override {
        QWidget* root = view();
        // A plain child widget paints no background of its own; without this the palette colour
        // set below would not show.
        root->setAutoFillBackground(true);
        QPalette palette = root->palette();
        palette.setColor(QPalette::Window, colour_);
        root->setPalette(palette);
        (new QLabel(title_, root))->move(12, 12);
    }

private:
    QString title_;
    QColor colour_;
};

// Group panels that record what they were asked.
class TqFakeMemberPanel final : public TqGroupMemberPanel {
public:
    TqViewController& viewController() override { return controller_; }
    void viewGroupMember(const TqConversationItem& entry) override { filled.push_back(entry); }
    std::vector<TqConversationItem> filled;

private:
    TqFakePanelController controller_{QStringLiteral("群成员"), QColor(244, 246, 250)};
};

class TqFakeManagerPanel final : public TqGroupManagerPanel {
public:
    TqViewController& viewController() override { return controller_; }
    void viewGroupManager(const TqConversationItem& entry) override { filled.push_back(entry); }
    // Stores a copy, so an entry keeps the values of its moment even when the caller changes the
    // group later.
    void updateGroupInfo(const TqModelGroup& group) override { updates.push_back(group); }
    std::vector<TqConversationItem> filled;
    std::vector<TqModelGroup> updates;

private:
    TqFakePanelController controller_{QStringLiteral("群设置"), QColor(250, 246, 240)};
};

// The group calls recorded; their answers are given by the test, or at
// once from `members` for searches when `answerSearches` is set.
class TqFakeGroupChatServices final : public TqGroupChatServices {
public:
    struct Count {
        std::string dialogId;
        std::function<void(std::int64_t)> cb;
    };
    struct Mute {
        std::int64_t value = 0;
        std::string dialogId;
        std::function<void(std::int32_t)> cb;
    };
    struct Search {
        std::string dialogId, keyword;
        std::function<void(std::vector<TqModelGroupMember>)> cb;
    };

    void countGroupMembers(const std::shared_ptr<const TqModelGroup>&, const std::string& dialogId,
                           const std::shared_ptr<LocalOrganization>&,
                           std::function<void(std::int64_t)> cb) override {
        counts.push_back({dialogId, std::move(cb)});
    }
    void modifyGroupMute(std::int64_t mute, const std::string& dialogId,
                         const std::shared_ptr<LocalOrganization>&,
                         std::function<void(std::int32_t)> cb) override {
        mutes.push_back({mute, dialogId, std::move(cb)});
    }
    void searchGroupMembers(const std::string& dialogId, const std::string& keyword,
                            const std::shared_ptr<LocalOrganization>&,
                            std::function<void(std::vector<TqModelGroupMember>)> cb) override {
        // In this mode the callback runs before the call returns, and only the keyword is
        // recorded, in `searched`; `searches` stays untouched.
        if (answerSearches) {
            searched.push_back(keyword);
            cb(matching(keyword));
            return;
        }
        searches.push_back({dialogId, keyword, std::move(cb)});
    }
    std::unique_ptr<TqGroupMemberPanel> makeMemberPanel(
        const std::shared_ptr<LocalOrganization>&,
        TqGroupMemberViewControllerDelegate* delegate) override {
        // Only the latest panel's delegate is kept; a test speaks through it as if it were the
        // panel.
        memberDelegate = delegate;
        auto panel = std::make_unique<TqFakeMemberPanel>();
        // The pointer is noted before ownership leaves with the return. It dangles once the caller
        // destroys the panel, so after a close only the vector's size may be read.
        memberPanels.push_back(panel.get());
        return panel;
    }
    std::unique_ptr<TqGroupManagerPanel> makeManagerPanel(
        const std::shared_ptr<LocalOrganization>&, TqGroupManagerViewControllerDelegate*) override {
        auto panel = std::make_unique<TqFakeManagerPanel>();
        managerPanels.push_back(panel.get());
        return panel;
    }
    void showGroupNotice(const std::shared_ptr<LocalOrganization>&,
                         const std::string& dialogId) override {
        notices.push_back(dialogId);
    }
    void showHistoryDocuments(const TqConversationItem& entry,
                              const std::shared_ptr<LocalOrganization>&) override {
        documents.push_back(entry);
    }
    TqGroupAtCell* makeAtCell() override {
        return TqTableCellView::create<TqGroupAtCellView>(&images);
    }

    // The members whose pinyin name (else name) holds the keyword, as the
    // group's search answers a Latin keyword.
    std::vector<TqModelGroupMember> matching(const std::string& keyword) const {
        std::vector<TqModelGroupMember> found;
        for (const auto& m : members) {
            // A pinyin name that is set hides the plain name, even when it is empty. With pinyin
            // "lina" the keyword "li" is found at 0, but a keyword in Chinese characters is not.
            // An empty keyword is found at 0 in every string, so it returns all members.
            if (m.pinyinOfName.value_or(m.name.value_or("")).find(keyword) != std::string::npos) {
                found.push_back(m);
            }
        }
        return found;
    }
    // Answers the oldest open count with `n`.
    void answerCount(std::int64_t n) {
        // There must be an open count, as front() on an empty deque is undefined. The query is
        // taken out before its callback runs, so a callback that asks for another count just adds
        // to the queue.
        auto query = std::move(counts.front());
        counts.pop_front();
        query.cb(n);
    }

    std::deque<Count> counts;
    // Callbacks are run in place by index; a deque keeps references to its elements valid when a
    // callback appends another.
    std::deque<Mute> mutes;
    std::deque<Search> searches;
    std::vector<std::string> searched;
    bool answerSearches = false;
    std::vector<TqModelGroupMember> members;
    TqGroupMemberViewControllerDelegate* memberDelegate = nullptr;
    std::vector<TqFakeMemberPanel*> memberPanels;
    std::vector<TqFakeManagerPanel*> managerPanels;
    std::vector<std::string> notices;
    std::vector<TqConversationItem> documents;
    // Avatars are asked for and never arrive: rows keep their placeholders.
    TqSilentImageSource images;
};

inline TqModelGroupMember tqMember(const std::string& userUniId, const std::string& name,
                                   const std::string& branchPath = {},
                                   std::int32_t registered = 1) {
    TqModelGroupMember member;
    member.userUniId = userUniId;
    member.name = name;
    member.photoResId = "p-" + userUniId;
    // An empty path leaves the model's default in place. The name has no such test: an empty one
    // is stored as present. No pinyin name is set, so `matching` falls back to the name.
    if (!branchPath.empty()) {
        member.branchPath = branchPath;
    }
    member.registered = registered;
    return member;
}
