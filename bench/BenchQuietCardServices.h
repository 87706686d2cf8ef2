/*
 * Stands in for the services a business card asks for, so that a card can be built and painted
 * without an organisation store, a network or a desktop behind it. Requests that take a callback
 * drop it uncalled, and the direct questions return a fixed neutral value at once. The class
 * leaves getBizcardDetail to a derived class, which makes that the one path by which data reaches
 * the card.
 */
#pragma once

// Card services for the card benchmarks: nothing answers but the card's
// detail, which each benchmark gives in getBizcardDetail; no picture ever
// comes.

#include <QtCore/QPoint>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BenchAvatarPictures.h"
#include "UI/Cards/TqBizcardServices.h"

namespace tqbench {

class QuietCardServices : public TqBizcardServices {
public:
    // The callback is destroyed unused when the call returns, so whatever the card would do with
    // the answer never runs during a measurement.
    void queryOrgEntity(const Org&,
                        std::function<void(std::optional<TqModelOrganization>)>) override {}
    void getContact(const Org&, const std::string&,
                    std::function<void(std::optional<TqModelContact>)>) override {}
    void queryOnlineStatus(const Org&, const std::string&,
                           std::function<void(std::int32_t, std::vector<std::int64_t>)>) override {}
    // Hands out a reference to the member below, so this object must outlive whatever keeps the
    // source.
    TqResImageSource& imageSource() override { return images; }
    bool openLink(const std::string&) override { return false; }
    QPoint cursorPosition() override { return {}; }
    void modifyCard(const std::string&, const Org&, const std::string&, const std::string&,
                    AnswerCallback) override {}
    void modifyRemark(const std::string&, const Org&, const std::string&, const std::string&,
                      AnswerCallback) override {}
    void deleteContact(const Org&, std::uint64_t, AnswerCallback) override {}
    void inviteContact(const Org&, const std::string&, const std::string&, const std::string&,
                       AnswerCallback) override {}
    // No button number is ever reported, so a step that waits for the confirmation does not go on.
    void confirm(const QString&, const QString&, std::function<void(int)>) override {}
    void forwardMessage(TqModelUserMessage, const Org&, QWidget*) override {}
    void openChat(const TqOpenConversationEvent&, const Org&) override {}
    void viewImages(const Org&, std::vector<TqModelAttachmentFile>, const QString&) override {}
    void getAvatarImage(const std::string&, const Org&, std::function<void(QImage)>) override {}
    void pickAvatar(QWidget*, const QImage&, std::function<void(int, QImage)>) override {}
    void uploadAvatar(QImage, const Org&,
                      std::function<void(std::int32_t, std::string, std::string)>) override {}

    NoAvatarPictures images;
};

}  // namespace tqbench
