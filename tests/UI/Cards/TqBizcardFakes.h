/*
 * Replaces the card's services with a recorder and builds the small models that the card tests
 * start from. A request adds a readable line to one shared journal and, where it has a callback,
 * puts that into a queue; it runs when the test calls it. Journal lines therefore show the order
 * of requests across different kinds, while the queues let a test choose the moment and the
 * content of an answer. The builders use one domain for the account and the member entries, so a
 * person counts as a member of the same organisation unless a test changes that.
 */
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
#include "UI/Platform/TqAppShell.h"
#include "uisupport/TqFakeImageSources.h"

// The card's services held here: each request is noted in `journal` and
// keeps its callback until the test answers it.
class TqFakeBizcardServices final : public TqBizcardServices {
public:
    using DetailCallback = std::function<void(std::optional<TqModelBizcardDetail>)>;
    using OnlineCallback = std::function<void(std::int32_t, std::vector<std::int64_t>)>;

    // The " forced" suffix makes a reload distinguishable from a first request in the journal.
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
        // Only the person's id is noted; the organisation passed in is ignored, here as in the
        // other requests.
        journal.push_back("contact " + userUniId);
        contacts.push_back(std::move(cb));
    }
    void queryOnlineStatus(const Org&, const std::string& userUniId, OnlineCallback cb) override {
        journal.push_back("online " + userUniId);
        online.push_back(std::move(cb));
    }
    // Refers to the fake's own member, so it must not be used after the fake is gone.
    TqResImageSource& imageSource() override { return images; }
    // Answered at once with success and kept in `opened`, not in the journal; a test that expects
    // an empty journal will not notice an opened link.
    bool openLink(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    // Returns a stored point, so results do not depend on where the real mouse is.
    QPoint cursorPosition() override { return cursor; }

    // Shares the `answers` queue with the remark, delete and invite requests. answer() takes the
    // oldest of them whatever its kind, so with several open at once the order of the requests
    // decides who is answered.
    void modifyCard(const std::string& userUniId, const Org&, const std::string& sign,
                    const std::string& photoResId, AnswerCallback cb) override {
        journal.push_back("modifyCard " + userUniId + " sign=" + sign + " photo=" + photoResId);
        answers.push_back(std::move(cb));
    }
    void modifyRemark(const std::string& userUniId, const Org&, const std::string& remarkName,
                      const std::string& remarkDescr, AnswerCallback cb) override {
        journal.push_back("remark " + userUniId + " name=" + remarkName + " descr=" + remarkDescr);
        answers.push_back(std::move(cb));
    }
    // The number is written out as text, so a test sees exactly which contact id was passed, such
    // as "deleteContact 42".
    void deleteContact(const Org&, std::uint64_t contactId, AnswerCallback cb) override {
        journal.push_back("deleteContact " + std::to_string(contactId));
        answers.push_back(std::move(cb));
    }
    void inviteContact(const Org&, const std::string& name, const std::string& photoResId,
                       const std::string& userUniId, AnswerCallback cb) override {
        journal.push_back("invite " + name + " " + photoResId + " " + userUniId);
        answers.push_back(std::move(cb));
    }
    // The callback takes the number of the pressed button. It stays in the queue after a call, so
    // the test has to remove it before the next alert.
    void confirm(const QString& message, const QString& info,
                 std::function<void(int)> block) override {
        journal.push_back("confirm " + message.toStdString() + " " + info.toStdString());
        confirmations.push_back(std::move(block));
    }
    // The message is moved into the list for inspection; the parent window is kept as a bare
    // pointer, meant for comparison.
    void forwardMessage(TqModelUserMessage message, const Org&, QWidget* parentWindow) override {
        journal.push_back("forward");
        forwarded.push_back(std::move(message));
        forwardParent = parentWindow;
    }
    void openChat(const TqOpenConversationEvent& info, const Org&) override {
        journal.push_back("openChat " + info.dialogId);
        chats.push_back(info);
    }
    // One call adds one list, so viewed[0][0] is the first image of the first call.
    void viewImages(const Org&, std::vector<TqModelAttachmentFile> images,
                    const QString& title) override {
        journal.push_back("view " + title.toStdString());
        viewed.push_back(std::move(images));
    }

    void getAvatarImage(const std::string& resId, const Org&,
                        std::function<void(QImage)> cb) override {
        journal.push_back("avatar " + resId);
        avatarImages.push_back(std::move(cb));
    }
    // Notes whether the current picture was there at all, which shows if the dialog was opened
    // without waiting for a usable image.
    void pickAvatar(QWidget*, const QImage& current, std::function<void(int, QImage)> cb) override {
        journal.push_back(current.isNull() ? "pick empty" : "pick");
        picks.push_back(std::move(cb));
    }
    // The width is enough to recognise the picture in the journal; its pixels are not kept.
    void uploadAvatar(QImage picture, const Org&,
                      std::function<void(std::int32_t, std::string, std::string)> cb) override {
        journal.push_back("upload " + std::to_string(picture.width()));
        uploads.push_back(std::move(cb));
    }

    // The oldest open answer given `code` and `desc`.
    void answer(std::int32_t code, const std::string& desc = std::string()) {
        // Taken out of the queue before it runs, so a callback that sends another request adds it
        // to a queue without the old one. At least one answer must be open, because front() on an
        // empty deque is undefined.
        AnswerCallback cb = std::move(answers.front());
        answers.pop_front();
        cb(code, desc);
    }

    // The oldest detail request answered with `detail` (it stays open for a
    // second answer unless `last`).
    void answerDetail(std::optional<TqModelBizcardDetail> detail, bool last = false) {
        // Copied rather than moved, so an entry that stays in the queue can still be called for a
        // second answer. As with answer(), the queue must not be empty.
        DetailCallback cb = details.front();
        if (last) {
            details.pop_front();
        }
        cb(std::move(detail));
    }

    // Tests compare these lines literally, so a changed wording in one of the methods above breaks
    // their expectations.
    std::vector<std::string> journal;
    std::deque<DetailCallback> details;
    std::deque<std::function<void(std::optional<TqModelOrganization>)>> entities;
    std::deque<std::function<void(std::optional<TqModelContact>)>> contacts;
    std::deque<OnlineCallback> online;
    std::vector<std::string> opened;
    std::deque<AnswerCallback> answers;
    std::deque<std::function<void(int)>> confirmations;
    std::vector<TqModelUserMessage> forwarded;
    // Stays null until something is forwarded, and then holds the window of the latest call.
    QWidget* forwardParent = nullptr;
    std::vector<TqOpenConversationEvent> chats;
    std::vector<std::vector<TqModelAttachmentFile>> viewed;
    std::deque<std::function<void(QImage)>> avatarImages;
    std::deque<std::function<void(int, QImage)>> picks;
    std::deque<std::function<void(std::int32_t, std::string, std::string)>> uploads;
    // Lies far outside a card placed at positive coordinates, so the pointer is not over it until
    // a test moves it.
    QPoint cursor{-1000, -1000};
    TqSilentImageSource images;
};

namespace bizcard_test {

// Written into both the account and the member entries; if the two differed, people from detail()
// would be treated as strangers.
inline constexpr const char* kDomain = "beta.example";

// An account of the domain whose user is `me`.
inline std::shared_ptr<LocalOrganization> account(const std::string& me = "me@beta.example") {
    // The session is set on the profile before the profile is wrapped, so the account has its user
    // from the start.
    auto profile = TqOrganization::organizationWithDomain(kDomain);
    TqOrgSession session;
    session.userUniId = me;
    profile->setSession(session);
    return std::make_shared<LocalOrganization>(profile);
}

// Registration and the private-message switch are not set here; a test that depends on them has to
// fill them in.
inline TqModelOrgMember member(const std::string& userUniId) {
    TqModelOrgMember entry;
    entry.userUniId = userUniId;
    entry.recordDomain = kDomain;
    return entry;
}

// A detail with a member entry and a user card of the person.
inline TqModelBizcardDetail detail(const std::string& userUniId, const std::string& name) {
    // Signature, photo and remark stay unset, so a test starts from a person without them and adds
    // what it needs.
    TqModelBizcardDetail detail;
    detail.userUniId = userUniId;
    TqModelOrgCard card;
    card.userUniId = userUniId;
    card.name = name;
    detail.userCard = card;
    // The list has exactly one entry, which lets a test change it through index 0.
    detail.orgMemberList = std::vector<TqModelOrgMember>{member(userUniId)};
    return detail;
}

}  // namespace bizcard_test
