/*
 * Shows one department at a time: a navigation looks the department up, makes it current, then
 * asks for its members and sub-departments, and the host is told after each stage what to redraw.
 * A navigation raises generation_, and the callbacks compare the value they captured with it, so a
 * late answer leaves rows, path and count alone. Beside this runs a quiet check for changed
 * departments, which replaces the current rows without the loading bar. The services answer
 * through tq::guarded callbacks, and the state they share is currentStructId_, the department
 * asked for, and currentStruct_, the one found.
 */
#include "UI/Contacts/TqOrgBrowser.h"

#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Platform/TqQtMainThread.h"

TqOrgBrowser::TqOrgBrowser(TqContactsServices& services, TqOrgBrowserHost& host, QObject* parent)
    : QObject(parent),
      services_(services),
      host_(host),
      orgMembers_(std::make_shared<const std::vector<TqModelOrgStruct>>()) {}

TqOrgBrowser::~TqOrgBrowser() = default;

// Both tests are needed. Opening the same department twice gives equal ids but different
// generations, and while a new lookup is pending the generation is already the new one though
// currentStruct_ still holds the former department.
bool TqOrgBrowser::isCurrent(std::int64_t structId, std::uint64_t generation) const {
    return generation == generation_ && currentStruct_ && currentStruct_->structId == structId;
}

void TqOrgBrowser::genOrgStructWithStructId(std::int64_t structId) {
    currentStructId_ = structId;
    // Raised before any request goes out, so that answers to the previous navigation no longer
    // match from here on.
    const std::uint64_t generation = ++generation_;
    queryModifiedStruct();
    host_.hideReloadLabel(true);
    host_.showNoResultView(false);
    host_.startLoading();
    services_.getOrganizationStructById(
        structId, svrOrg_,
        tq::guarded(this, [this, structId, generation](std::optional<TqModelOrgStruct> found) {
            // A superseded lookup still stops the bar, because its own navigation started it: two
            // quick navigations make two starts.
            if (generation != generation_ || currentStructId_ != structId) {
                host_.stopLoading();
                return;
            }
            setCurrentStruct(found);
            // Asking for 0 finds the user's own department, say 42, and 42 is stored, so a later
            // retry or check names it. After a failed lookup 0 is stored, which makes the retry
            // open the user's own department.
            currentStructId_ = found ? found->structId : 0;
            if (!found) {
                TQLOG_WARN("department %lld not found", static_cast<long long>(structId));
                orgMembers_ = std::make_shared<const std::vector<TqModelOrgStruct>>();
                orgStructs_.clear();
                host_.reloadRows();
                host_.stopLoading();
                host_.hideReloadLabel(false);
                return;
            }
            // The loading bar keeps running here; the children's answer stops it.
            askChildren(*found, generation);
        }));
}

void TqOrgBrowser::askChildren(const TqModelOrgStruct& department, std::uint64_t generation) {
    // Only the id is captured: the reference belongs to the caller and may be gone when the answer
    // comes.
    const std::int64_t structId = department.structId;
    services_.childrenOrgStructWithParent(
        department, svrOrg_,
        tq::guarded(this, [this, structId, generation](std::vector<TqModelOrgStruct> members,
                                                       std::vector<TqModelOrgStruct> departments,
                                                       std::int32_t stateCode,
                                                       const std::optional<std::string>&) {
            if (!isCurrent(structId, generation)) {
                host_.stopLoading();
                return;
            }
            // A new vector is made instead of changing the old one, so a holder of the earlier
            // list, such as the grid, keeps valid entries until it is given the new one.
            orgMembers_ = std::make_shared<const std::vector<TqModelOrgStruct>>(std::move(members));
            orgStructs_ = std::move(departments);
            host_.reloadRows();
            host_.stopLoading();
            // Rows that came with a failure are shown all the same, with the retry notice beside
            // them; the no-result view is not touched.
            if (stateCode != tq::kStateSuccess) {
                host_.hideReloadLabel(false);
                return;
            }
            // A second answer with rows takes away what a first empty one showed.
            host_.showNoResultView(orgMembers_->empty() && orgStructs_.empty());
        }));
}

void TqOrgBrowser::setCurrentStruct(std::optional<TqModelOrgStruct> department) {
    currentStruct_ = std::move(department);
    if (!currentStruct_) {
        return;
    }
    const std::uint64_t generation = generation_;
    const std::int64_t structId = currentStruct_->structId;
    orgMemberNum_ = 0;
    if (!services_.isHideOrgMemberCount(svrOrg_)) {
        // The call returns a count at once and may answer with another later. If it returns 12 and
        // the answer is 12, nothing is redrawn; an answer of 15 is stored and the path bar is made
        // again.
        orgMemberNum_ = services_.countOrgMembersByStruct(
            *currentStruct_, svrOrg_,
            tq::guarded(this, [this, structId, generation](std::int32_t count, std::int32_t) {
                if (!isCurrent(structId, generation) || count == orgMemberNum_) {
                    return;
                }
                orgMemberNum_ = count;
                host_.genCurrentStructPath();
            }));
    }
    TqOrgPath path = TqOrgPath::ofStruct(*currentStruct_);
    if (path.isConsistent()) {
        currentPath_ = std::move(path);
        host_.genCurrentStructPath();
        return;
    }
    // A name holding "-": the chain pairs the names with their ids.
    services_.orgStructChainWithOrgStruct(
        *currentStruct_, svrOrg_,
        tq::guarded(
            this, [this, structId, generation](std::optional<std::vector<TqModelOrgStruct>> chain) {
                if (!chain || !isCurrent(structId, generation)) {
                    return;
                }
                currentPath_ = TqOrgPath::ofChain(*chain);
                host_.genCurrentStructPath();
            }));
}

// Works in three steps: ask which departments changed, read the current one again, and fetch its
// children if its needRefresh flag is set. The returned ids only tell whether anything changed;
// the flag decides about the current department.
void TqOrgBrowser::queryModifiedStruct() {
    services_.queryModifiedStruct(
        svrOrg_,
        tq::guarded(this, [this](std::int32_t stateCode, std::vector<std::int64_t> structIds) {
            if (stateCode != tq::kStateSuccess || structIds.empty()) {
                return;
            }
            // Taken when the answer arrives, not when the question was asked: the change list
            // concerns the whole organisation, so it is applied to whichever department is open by
            // then.
            const std::uint64_t generation = generation_;
            services_.getOrganizationStructById(
                currentStructId_, svrOrg_,
                tq::guarded(this, [this, generation](std::optional<TqModelOrgStruct> department) {
                    // While a navigation's lookup is pending, its department is not yet current
                    // and the check ends here; that navigation fetches the children itself.
                    if (!department || department->needRefresh == 0 ||
                        !isCurrent(department->structId, generation)) {
                        return;
                    }
                    const std::int64_t structId = department->structId;
                    services_.childrenOrgStructWithParent(
                        *department, svrOrg_,
                        tq::guarded(
                            this, [this, structId, generation](
                                      std::vector<TqModelOrgStruct> members,
                                      std::vector<TqModelOrgStruct> departments, std::int32_t code,
                                      const std::optional<std::string>&) {
                                // A failed refresh keeps the rows already shown and raises no
                                // retry notice.
                                if (code != tq::kStateSuccess || !isCurrent(structId, generation)) {
                                    return;
                                }
                                orgMembers_ = std::make_shared<const std::vector<TqModelOrgStruct>>(
                                    std::move(members));
                                orgStructs_ = std::move(departments);
                                host_.reloadRows();
                                host_.showNoResultView(orgMembers_->empty() && orgStructs_.empty());
                            }));
                }));
        }));
}

void TqOrgBrowser::viewWillAppear() {
    if (currentStructId_ != 0) {
        queryModifiedStruct();
    }
}

void TqOrgBrowser::onClickPath(int index) {
    // Tested before the cast below, which would turn -1 into a huge index.
    if (index < 0) {
        return;
    }
    const auto structId = currentPath_.structIdAt(static_cast<std::size_t>(index));
    if (!structId || (currentStruct_ && currentStruct_->structId == *structId)) {
        return;
    }
    genOrgStructWithStructId(*structId);
}

void TqOrgBrowser::onLblRetryClicked() { genOrgStructWithStructId(currentStructId_); }

std::vector<QString> TqOrgBrowser::pathElementTitles() const {
    return currentPath_.elementTitles(orgMemberNum_);
}

#include "moc_TqOrgBrowser.cpp"
