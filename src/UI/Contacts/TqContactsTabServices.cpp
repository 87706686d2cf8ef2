#include "UI/Contacts/TqContactsTabServices.h"

#include "Business/Conversation/TqUnReadCalculator.h"
#include "Business/TqBuzManager.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqSearchView.h"

namespace {

class StandardContactsTabServices final : public TqContactsTabServices {
public:
    std::shared_ptr<TqContactsServices> pageServices() override {
        if (!pages_) {
            pages_ = TqContactsServices::standard();
        }
        return pages_;
    }
    std::shared_ptr<TqSearchViewServices> searchServices() override {
        if (!search_) {
            search_ = TqSearchViewServices::standard();
        }
        return search_;
    }
    TqUnReadCalculator& unreadCalculator() override { return TqUnReadCalculator::share(); }
    void markAllInvitationsBeenRead(const Org& org) override {
        // The counter is set to 0 by the tab itself; the answer adds nothing.
        TqBuzManager::share().contactBuz().markAllInvitationsBeenRead(org, [](const auto&) {});
    }

private:
    std::shared_ptr<TqContactsServices> pages_;
    std::shared_ptr<TqSearchViewServices> search_;
};

}  // namespace

std::shared_ptr<TqContactsTabServices> TqContactsTabServices::standard() {
    return std::make_shared<StandardContactsTabServices>();
}
