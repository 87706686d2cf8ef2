/*
 * Forwards card requests made through TqCardPopup to TqBizcardWindowController. The controller is
 * looked up inside each call, so installing the adapter does not create it.
 */
#include "UI/Cards/TqBizcardPopup.h"

#include "UI/Cards/TqBizcardWindowController.h"
#include "UI/Platform/TqCardPopup.h"

namespace {

// Holds nothing of Qt: the popup it reaches is an application object.
class BizcardInstalledPopup final : public TqCardPopup {
public:
    void showCardDetail(const Org& org, QWidget* parentWindow, const std::string& userUniId,
                        const std::string& name, const std::string& photoResId,
                        const QRect& rect) override {
        auto& card = TqBizcardWindowController::instance();
        // The organisation and the parent window are set first, so that the card is shown with
        // this request's values rather than the previous one's.
        card.setSvrOrg(org);
        card.setParentWindow(parentWindow);
        card.showCardDetail(userUniId, name, photoResId, rect);
    }
    void hideCardDetail() override { TqBizcardWindowController::instance().hideCardDetail(); }
};

// A function-local static, so the pointer given to install stays valid until the program exits.
BizcardInstalledPopup& bizcardInstalledPopup() {
    static BizcardInstalledPopup popup;
    return popup;
}

}  // namespace

namespace tq {

void installBizcardPopup() { TqCardPopup::install(&bizcardInstalledPopup()); }

void uninstallBizcardPopup() { TqCardPopup::install(nullptr); }

}  // namespace tq
