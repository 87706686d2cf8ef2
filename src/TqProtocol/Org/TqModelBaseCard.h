#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What every record shown as a person card answers, whatever its kind:
// personal contacts, organisation members, group members and conversations
// (memberType 0, 1, 2, 3, fixed by the class). The card views list records
// of several kinds through it.
//
// The accessors carry a "card" prefix where the record keeps a field of the
// plain name (an organisation member's `name` is the card's cardName()).
class TqModelBaseCard {
public:
    enum MemberType : std::int32_t {
        kContact = 0,
        kOrgMember = 1,
        kGroupMember = 2,
        kConversation = 3,
    };

    virtual ~TqModelBaseCard() = default;

    virtual std::int32_t memberType() const = 0;
    // The person's user id, unique across organisations.
    virtual std::optional<std::string> cardUserUniId() const = 0;
    virtual std::optional<std::string> cardMobile() const = 0;
    // The display name.
    virtual std::optional<std::string> cardName() const = 0;
    virtual std::optional<std::string> cardPhotoResId() const = 0;
    // The job title.
    virtual std::optional<std::string> cardPosition() const = 0;
    // The department path shown under the name.
    virtual std::optional<std::string> branchPath() const = 0;
    // Non-zero when the person has an account.
    virtual std::int32_t cardRegistered() const = 0;
    virtual std::int32_t cardStatus() const = 0;

protected:
    TqModelBaseCard() = default;
    TqModelBaseCard(const TqModelBaseCard&) = default;
    TqModelBaseCard& operator=(const TqModelBaseCard&) = default;
    TqModelBaseCard(TqModelBaseCard&&) = default;
    TqModelBaseCard& operator=(TqModelBaseCard&&) = default;
};
