#include "UI/Platform/TqCardPopup.h"

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// Until the cards area brings the popup, each request is only noted.
class LoggedCardPopup final : public TqCardPopup {
public:
    void showCardDetail(const Org& org, QWidget*, const std::string& userUniId, const std::string&,
                        const std::string&, const QRect&) override {
        TQLOG_INFO("card popup not available: %s (%s)", userUniId.c_str(),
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
    static LoggedCardPopup standIn;
    TqCardPopup* installed = installedCardPopup();
    return installed != nullptr ? *installed : standIn;
}

void TqCardPopup::install(TqCardPopup* popup) { installedCardPopup() = popup; }
