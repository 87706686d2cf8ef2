/*
 * Stands in for the card popup and draws nothing: constructing it installs it, and each later show
 * or hide request is only written down. The full arguments of the shows are kept apart from a
 * short journal, which alone tells how shows and hides were interleaved.
 */
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "UI/Platform/TqCardPopup.h"

// The application's card popup replaced by one that notes what it was
// asked, in order ("show <id>", "hide"); installed while it lives.
class TqRecordingCardPopup final : public TqCardPopup {
public:
    struct Shown {
        std::string domain;
        // Turns null when the widget is destroyed, so a record may outlive its window.
        QPointer<QWidget> parentWindow;
        std::string userUniId;
        std::string name;
        std::string photoResId;
        QRect rect;
    };

    TqRecordingCardPopup() { TqCardPopup::install(this); }
    ~TqRecordingCardPopup() override { TqCardPopup::install(nullptr); }
    TqRecordingCardPopup(const TqRecordingCardPopup&) = delete;
    TqRecordingCardPopup& operator=(const TqRecordingCardPopup&) = delete;

    void showCardDetail(const Org& org, QWidget* parentWindow, const std::string& userUniId,
                        const std::string& name, const std::string& photoResId,
                        const QRect& rect) override {
        // A null organization is recorded as an empty domain.
        shown.push_back(
            {org ? org->domain() : std::string(), parentWindow, userUniId, name, photoResId, rect});
        journal.push_back("show " + userUniId);
    }
    void hideCardDetail() override { journal.push_back("hide"); }

    // In the order of the requests, with a card shown twice listed twice.
    std::vector<std::string> shownIds() const {
        std::vector<std::string> ids;
        for (const auto& card : shown) {
            ids.push_back(card.userUniId);
        }
        return ids;
    }

    std::vector<Shown> shown;
    std::vector<std::string> journal;
};
