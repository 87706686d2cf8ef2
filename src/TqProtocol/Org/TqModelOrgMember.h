#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Org/TqModelBaseCard.h"

// One member of an organisation: the person's contact data and the
// visibility flag that decides which of it a client may show and whether a
// private chat may be started. A value: copy it to hand it on.
//
// Its wire form is its own: the id under "id", "sendPrivateMessage" for
// `sendTuqora`, and the tags and further contact numbers, which the server
// sends as arrays of strings, held as texts joined by ";". Parsing also
// computes the pinyin of the name, which the searches match against.
class TqModelOrgMember final : public TqModelBaseCard {
public:
    std::int64_t memberId = 0;
    // The user's id within the organisation.
    std::int64_t userId = 0;
    // The user's id across organisations.
    std::optional<std::string> userUniId;
    std::int64_t orgId = 0;
    std::optional<std::string> name;
    // The company name, possibly a "-"-joined path.
    std::optional<std::string> company;
    // The department path.
    std::optional<std::string> path;
    std::optional<std::string> position;
    std::optional<std::string> secondPosition;
    std::optional<std::string> mobile;
    // The office telephone: the first phone of the visibility rules.
    std::optional<std::string> telephone;
    // Further contact numbers joined by ";": the second phone of the rules.
    std::optional<std::string> contactExsStr;
    std::optional<std::string> email;
    std::optional<std::string> fax;
    std::optional<std::string> address;
    std::optional<std::string> photoResId;
    // "ORG-MANAGER" marks a manager of the organisation.
    std::optional<std::string> roleCode;
    std::int32_t seq = 0;
    std::int32_t registered = 0;
    std::int32_t status = 0;
    // See the visibility questions below.
    std::int32_t visibleFlag = 0;
    // 1 when the member accepts private messages.
    std::int32_t sendTuqora = 0;
    // Business and position tags joined by ";".
    std::optional<std::string> busiTagsStr;
    std::optional<std::string> posiTagsStr;
    // The staff number.
    std::optional<std::string> serialNumber;
    std::optional<std::string> politicsStatus;
    std::optional<std::string> nation;
    std::int64_t birthday = 0;
    std::int64_t createTime = 0;
    std::int64_t modifyTime = 0;
    std::optional<std::string> recordDomain;
    // The pinyin of `name` (every full form, then their initials) and the
    // syllables of each form; computed by parseJsonData.
    std::optional<std::string> pinyinOfName;
    std::optional<std::vector<std::vector<std::string>>> pinyinOfNameArray;
    // The signature line; no conversion fills it.
    std::optional<std::string> signString;

    nlohmann::ordered_json packJsonData() const;
    // Sets every field of the wire form (a missing key gives 0 or nil), then
    // the pinyin; a value that is not a dictionary (JSON null) changes nothing.
    void parseJsonData(const nlohmann::ordered_json& json);

    // Fills the pinyin fields from `name`.
    void computePinyin();
    // The JSON text of pinyinOfNameArray, as the stores keep it.
    std::optional<std::string> pinyinJsonOfName() const;

    // The display text of the tags: up to three position and three
    // business tags, interleaved, a position tag first, separated by
    // spaces; without any tags, busiTagsStr as it is.
    std::optional<std::string> tagsStr() const;

    // Visibility: the mobile number shows only at flag 0; flags 1 and 2
    // hide the member; 3 to 999 and negative flags show nothing; from 1000
    // on, the bits 2, 4 and 8 of flag / 1000 hide the telephone, the
    // further numbers and the e-mail address.
    bool isMobileVisible() const;
    bool isFirstPhoneVisible() const;
    bool isSecondPhoneVisible() const;
    bool isEmailVisible() const;
    bool canViewProfile() const;
    bool isOrgMemberHidden() const;
    // A registered member who accepts private messages and is not hidden.
    bool canSendPrivateMsg() const;
    bool useOuterContact() const;

    // The company after its last "-".
    std::optional<std::string> companyShow() const;
    // The path after the company and one separator; nil unless the path
    // begins with the company and is longer.
    std::optional<std::string> getDepartment() const;

    // TqModelBaseCard.
    std::int32_t memberType() const override { return kOrgMember; }
    std::optional<std::string> cardUserUniId() const override { return userUniId; }
    std::optional<std::string> cardMobile() const override { return mobile; }
    std::optional<std::string> cardName() const override { return name; }
    std::optional<std::string> cardPhotoResId() const override { return photoResId; }
    std::optional<std::string> cardPosition() const override { return position; }
    std::optional<std::string> branchPath() const override { return path; }
    std::int32_t cardRegistered() const override { return registered; }
    std::int32_t cardStatus() const override { return status; }
};

namespace tq {

// The part of `path` after `prefix` and one separator character, when
// `path` begins with `prefix` and is longer; nil otherwise.
std::optional<std::string> pathAfterPrefix(const std::optional<std::string>& path,
                                           const std::optional<std::string>& prefix);

}  // namespace tq
