#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Cards/TqBizcardServices.h"
#include "UI/NSUIControl/TqButtonResImage.h"

// Pictures that never answer; the keys asked are noted.
class TqBizcardSilentImages final : public TqResImageSource {
public:
    void getImageByResId(const std::string& key, bool, const std::shared_ptr<LocalOrganization>&,
                         ImageCallback) override {
        asked.push_back(key);
    }
    void getResourceInfo(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback cb) override {
        cb(std::nullopt, false);
    }
    void getImageFromUrl(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         UrlImageCallback) override {}
    std::vector<std::string> asked;
};

// The card's services held here: each request is noted in `journal` and
// keeps its callback until the test answers it.
class TqFakeBizcardServices final : public TqBizcardServices {
public:
    using DetailCallback = std::function<void(std::optional<TqModelBizcardDetail>)>;
    using OnlineCallback = std::function<void(std::int32_t, std::vector<std::int64_t>)>;

    void getBizcardDetail(const std::string& userUniId, const Org&, bool force,
                          DetailCallback cb) override {
        journal.push_back("detail " + userUniId + (force ? " forced" : ""));
        details.push_back(std::move(cb));
    }
    void queryOrgEntity(const Org&,
                        std::function<void(std::optional<TqModelOrganization>)> cb) override {
        journal.push_back("entity");
        entities.push_back(std::move(cb));
    }
    void getContact(const Org&, const std::string& userUniId,
                    std::function<void(std::optional<TqModelContact>)> cb) override {
        journal.push_back("contact " + userUniId);
        contacts.push_back(std::move(cb));
    }
    void queryOnlineStatus(const Org&, const std::string& userUniId, OnlineCallback cb) override {
        journal.push_back("online " + userUniId);
        online.push_back(std::move(cb));
    }
    TqResImageSource& imageSource() override { return images; }
    bool openLink(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    QPoint cursorPosition() override { return cursor; }

    // The oldest detail request answered with `detail` (it stays open for a
    // second answer unless `last`).
    void answerDetail(std::optional<TqModelBizcardDetail> detail, bool last = false) {
        DetailCallback cb = details.front();
        if (last) {
            details.pop_front();
        }
        cb(std::move(detail));
    }

    std::vector<std::string> journal;
    std::deque<DetailCallback> details;
    std::deque<std::function<void(std::optional<TqModelOrganization>)>> entities;
    std::deque<std::function<void(std::optional<TqModelContact>)>> contacts;
    std::deque<OnlineCallback> online;
    std::vector<std::string> opened;
    QPoint cursor{-1000, -1000};
    TqBizcardSilentImages images;
};

namespace bizcard_test {

inline constexpr const char* kDomain = "beta.example";

// An account of the domain whose user is `me`.
inline std::shared_ptr<LocalOrganization> account(const std::string& me = "me@beta.example") {
    auto profile = TqOrganization::organizationWithDomain(kDomain);
    TqOrgSession session;
    session.userUniId = me;
    profile->setSession(session);
    return std::make_shared<LocalOrganization>(profile);
}

inline TqModelOrgMember member(const std::string& userUniId) {
    TqModelOrgMember entry;
    entry.userUniId = userUniId;
    entry.recordDomain = kDomain;
    return entry;
}

// A detail with a member entry and a user card of the person.
inline TqModelBizcardDetail detail(const std::string& userUniId, const std::string& name) {
    TqModelBizcardDetail detail;
    detail.userUniId = userUniId;
    TqModelOrgCard card;
    card.userUniId = userUniId;
    card.name = name;
    detail.userCard = card;
    detail.orgMemberList = std::vector<TqModelOrgMember>{member(userUniId)};
    return detail;
}

}  // namespace bizcard_test
