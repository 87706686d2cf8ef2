#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Util/TqJsonModel.h"

// One personal contact: a person the user added to the contact list of one
// organisation through an invitation the other side accepted. What the
// contact answers carry, what the contact table keeps and what the
// contacts views show (as a person card of kind 0). A value: copy it to
// hand it to another queue.
//
// Its id travels as "id" both ways; parsing also computes the pinyin of the
// name, which the searches match against.
class TqModelContact {
public:
    TQ_JSON_MODEL(TqModelContact);

    // What a person card of a contact answers for its kind.
    static constexpr std::int32_t kCardMemberType = 0;

    // The contact entry's id ("id" on the wire).
    std::uint64_t contactId = 0;
    // How the contact was added; kept as sent.
    std::int32_t sourceType = 0;
    std::int32_t marked = 0;
    // The organisation of the entry and the person's member id there.
    std::uint64_t orgId = 0;
    std::uint64_t orgMemberId = 0;
    // The user whose list holds the entry.
    std::uint64_t ownerUserId = 0;
    std::optional<std::string> mobile;
    std::uint64_t contactUserId = 0;
    // The domain of the person's own organisation.
    std::optional<std::string> contactDomain;
    // The person's user id across organisations; one row per id in the
    // contact table.
    std::optional<std::string> contactUniId;
    std::optional<std::string> name;
    std::optional<std::string> photoResId;
    std::optional<std::string> position;
    std::optional<std::string> branchPath;
    std::optional<std::string> remarks;
    std::uint64_t createTime = 0;
    std::uint64_t modifyTime = 0;
    // Non-zero when the person has an account.
    std::int32_t registered = 0;
    std::int32_t status = 0;
    // The domain of the organisation whose list holds the contact.
    std::optional<std::string> recordDomain;
    // When the contact was made; the contact table's newest-first index.
    std::uint64_t contactTime = 0;
    // Computed from the name when parsed: every pinyin form and their
    // initials, and the syllables of each form.
    std::optional<std::string> pinyinOfName;
    std::optional<std::vector<std::vector<std::string>>> pinyinOfNameArray;

    // As a person card: a contact, whose user id is contactUniId.
    static constexpr std::int32_t memberType() { return kCardMemberType; }
    const std::optional<std::string>& userUniId() const { return contactUniId; }

    // Compact JSON text of the pinyin readings (what the contact table
    // keeps); nothing without readings.
    std::optional<std::string> pinyinJsonOfName() const;
    // "<branch path>  <position>", or whichever of the two is not empty.
    std::optional<std::string> departmentAndPosition() const;

    // The reflected fields, then the id from "id" only (0 without it), then
    // the pinyin of the name.
    void parseJsonData(const nlohmann::ordered_json& json);
    // Fills the pinyin fields from `name`.
    void computePinyin();
};
