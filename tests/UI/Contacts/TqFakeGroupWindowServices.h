/*
 * Stands in for the group windows' services: a request is stored with its callback, and nothing is
 * answered until a test calls that callback. The three kinds of member change share one list, so
 * their order among each other can be checked. Opening an activity and raising an alert have no
 * callback and are only recorded, so no dialog stops a test. The organisation passed with a
 * request is not kept.
 */
#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "UI/Contacts/TqGroupWindowServices.h"
#include "UI/Main/TqMainWindowFakes.h"

// Records every request of the group windows and keeps its completion, so
// that a test answers when and how it likes.
class TqFakeGroupWindowServices final : public TqGroupWindowServices {
public:
    struct MembersAsk {
        std::string dialogId;
        std::function<void(std::vector<TqModelGroupMember>)> cb;
    };
    // The records are filled by position from the brace lists in the methods below. Here both ids
    // are strings, so swapping them would still compile and mix up person and dialog.
    struct MemberAsk {
        std::string userUniId, dialogId;
        std::function<void(std::optional<TqModelGroupMember>)> cb;
    };
    // One shape for gagging, naming managers and transferring, told apart by kind. A transfer puts
    // its single new owner into ids, so a test reads all three alike.
    struct Change {
        std::string kind;  // "gag", "managers", "transfer"
        std::string dialogId;
        std::vector<std::string> ids;
        Done cb;
    };
    struct ActivitiesAsk {
        std::string dialogId;
        std::function<void(std::int32_t, std::vector<TqModelActivity>)> cb;
    };
    struct Opened {
        std::string recordDomain;
        std::int32_t category;
        std::int64_t activityId;
    };
    struct Alert {
        QString title, text;
    };

    void groupMembers(const std::string& dialogId, const std::shared_ptr<LocalOrganization>&,
                      std::function<void(std::vector<TqModelGroupMember>)> cb) override {
        // The callback is moved into the record and not run, so the window is left waiting as it
        // would be for a slow server. One that is not answered is dropped with this object.
        membersAsks.push_back({dialogId, std::move(cb)});
    }
    void groupMember(const std::string& userUniId, const std::string& dialogId,
                     const std::shared_ptr<LocalOrganization>&,
                     std::function<void(std::optional<TqModelGroupMember>)> cb) override {
        memberAsks.push_back({userUniId, dialogId, std::move(cb)});
    }
    void gagMembers(const std::string& dialogId, std::vector<std::string> ids,
                    const std::shared_ptr<LocalOrganization>&, Done cb) override {
        // The ids are kept as the window passed them, in the same order and with any duplicates.
        changes.push_back({"gag", dialogId, std::move(ids), std::move(cb)});
    }
    void setManagers(const std::string& dialogId, std::vector<std::string> ids,
                     const std::shared_ptr<LocalOrganization>&, Done cb) override {
        changes.push_back({"managers", dialogId, std::move(ids), std::move(cb)});
    }
    void transferOwner(const std::string& dialogId, const std::string& newOwner,
                       const std::shared_ptr<LocalOrganization>&, Done cb) override {
        changes.push_back({"transfer", dialogId, {newOwner}, std::move(cb)});
    }
    void groupActivities(
        const std::string& dialogId, const std::shared_ptr<LocalOrganization>&,
        std::function<void(std::int32_t, std::vector<TqModelActivity>)> cb) override {
        activitiesAsks.push_back({dialogId, std::move(cb)});
    }
    void openActivity(const std::shared_ptr<LocalOrganization>&, const std::string& recordDomain,
                      std::int32_t category, std::int64_t activityId) override {
        opened.push_back({recordDomain, category, activityId});
    }
    void alert(QWidget*, const QString& title, const QString& text) override {
        alerts.push_back({title, text});
    }

    // Leads to a member, so the pointer is good only while this object lives.
    TqResImageSource* imageSource() override { return &images; }

    TqSilentImageSource images;
    // Requests are appended as they arrive and nothing here removes them, so back() is the newest.
    // A callback that leads to another request of its kind grows the vector and can invalidate
    // references into it; move it out before calling it.
    std::vector<MembersAsk> membersAsks;
    std::vector<MemberAsk> memberAsks;
    std::vector<Change> changes;
    std::vector<ActivitiesAsk> activitiesAsks;
    std::vector<Opened> opened;
    std::vector<Alert> alerts;
};
