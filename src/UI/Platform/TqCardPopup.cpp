/*
 * Routes card requests to the installed popup, or to a fallback that logs and drops them, so
 * callers of shared() need no null check.
 */
#include "UI/Platform/TqCardPopup.h"

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// What a process without the application's popup answers.
class UninstalledCardPopup final : public TqCardPopup {
public:
    void showCardDetail(const Org& org, QWidget*, const std::string& userUniId, const std::string&,
                        const std::string&, const QRect&) override {
        TQLOG_WARN("no card popup installed: the card of %s (%s) not shown", userUniId.c_str(),
                   org ? org->domain().c_str() : "");
    }
    void hideCardDetail() override {}
};

TqCardPopup*& installedCardPopup() {
    static TqCardPopup* popup = nullptr;
    return popup;
}

}  // namespace

TqCardPopup& TqCardPopup::shared() {
    static UninstalledCardPopup none;
    // Read afresh on each call: a reference kept across an install() still names the earlier
    // popup, so callers should ask shared() again each time.
    TqCardPopup* installed = installedCardPopup();
    return installed != nullptr ? *installed : none;
}

void TqCardPopup::install(TqCardPopup* popup) { installedCardPopup() = popup; }
