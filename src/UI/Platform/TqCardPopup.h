#pragma once

#include <QtCore/QRect>

#include <memory>
#include <string>

class LocalOrganization;
class QWidget;

// The popup of a person's business card, one for the whole application:
// the chat panes, the message rows, the card bubbles and the directory
// pages all ask this one, so that a second request for the same person at
// the same place closes what the first opened. The application installs
// the cards area's popup at start-up (the kit cannot reach that area); in
// a process without it, the libraries' own tests, a request is dropped
// with a warning. Main thread only.
class TqCardPopup {
public:
    using Org = std::shared_ptr<LocalOrganization>;

    virtual ~TqCardPopup() = default;

    // The card of `userUniId` beside `rect`, a rectangle in the coordinates
    // of `parentWindow` (a top-level widget), with the name and picture
    // shown while the details load. An empty id does nothing; the same
    // person and rectangle as the card on show close it.
    virtual void showCardDetail(const Org& org, QWidget* parentWindow, const std::string& userUniId,
                                const std::string& name, const std::string& photoResId,
                                const QRect& rect) = 0;
    // Hides the card when it is shown.
    virtual void hideCardDetail() = 0;

    // The installed popup, or one that drops every request.
    static TqCardPopup& shared();
    // Installs `popup` (not owned; null: none again); the
    // installer uninstalls it before it goes.
    static void install(TqCardPopup* popup);
};
