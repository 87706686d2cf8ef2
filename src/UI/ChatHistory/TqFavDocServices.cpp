/*
 * Connects the document list to the application's real services. The standard implementation holds
 * no state: document calls go to the document bus, record look-ups to the resource bus, and
 * questions, alerts and toasts to the shared UI helpers. Results come back through the callback
 * given with each call, which is moved along the way. Callers get an implementation from shared()
 * and can put another in its place with install(), so the list's code depends only on the
 * interface.
 */
#include "UI/ChatHistory/TqFavDocServices.h"

#include <QtWidgets/QWidget>

#include "Business/Resource/TqResourceBus.h"
#include "Business/Searcher/TqSearchTask.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Util/TqQueue.h"
#include "UI/Chat/Bubble/TqInstalledService.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

class TqStandardFavDocServices final : public TqFavDocServices {
public:
    void queryPreDocuments(const Org& org, std::int64_t documentId, std::int32_t count,
                           TqRespCallback<TqRespQueryPreDocuments> cb) override {
        manager().documentBuz().queryPreDocuments(org, documentId, count, std::move(cb));
    }
    void deleteDocument(const Org& org, std::int64_t documentId,
                        TqRespCallback<TqRespDeleteDocument> cb) override {
        manager().documentBuz().deleteDocument(org, documentId, std::move(cb));
    }
    void uploadLocalFileToMyDocument(const Org& org, TqModelResourceInfo record,
                                     TqRespCallback<TqRespCreateDocument> cb) override {
        manager().documentBuz().uploadLocalFileToMyDocument(org, std::move(record), std::move(cb));
    }
    void uploadLocalFileToWorkDocument(const Org& org, TqModelResourceInfo record,
                                       const std::string& requestUrl,
                                       TqDocumentBus::LibraryCallback cb) override {
        manager().documentBuz().uploadLocalFileToWorkDocument(org, std::move(record), requestUrl,
                                                              std::string(), std::move(cb));
    }
    void removeFile(const Org& org, std::int64_t fileId, const std::string& requestUrl,
                    TqDocumentBus::LibraryCallback cb) override {
        manager().documentBuz().removeFile(org, fileId, requestUrl, std::move(cb));
    }
    void loginLibbaseAuth(const Org& org, TqDocumentBus::LibraryCallback cb) override {
        manager().documentBuz().loginLibbaseAuth(org, std::move(cb));
    }
    void queryWorkDocFileList(const Org& org, const std::string& requestUrl, TqQueryParams params,
                              TqDocumentBus::LibraryCallback cb) override {
        manager().documentBuz().queryWorkDocFileList(org, requestUrl, std::move(params),
                                                     std::move(cb));
    }
    std::shared_ptr<TqSearchTask> newSearchTask() override { return TqSearchTask::create(); }
    void queryResourceInfo(const std::string& resId, const Org& org, RecordCallback cb) override {
        // The resource bus reports a record and a flag, but RecordCallback takes the record alone.
        // The flag is dropped, and an empty optional is passed on as it is, so the caller has to
        // check for it.
        manager().resourceBuz().queryResourceInfo(
            resId, std::nullopt, org,
            [cb = std::move(cb)](std::optional<TqModelResourceInfo> record, bool) {
                cb(std::move(record));
            });
    }
    void confirm(const QString& message, const QString& info, QWidget* window,
                 Confirmed answer) override {
        // The sheet is given the top-level window around the widget, so any child widget may be
        // passed in; null is passed on as no window.
        TqAlert::confirmInfoSheetModal(message, info,
                                       window != nullptr ? window->window() : nullptr,
                                       [answer = std::move(answer)](int response) {
                                           // Only the first button counts as a yes; every other
                                           // response reaches the caller as false.
                                           answer(response == TqAlert::kFirstButton);
                                       });
    }
    void alertInfo(const QString& message, const QString& info) override {
        TqAlert::alertInfoSheetModal(message, info);
    }
    void toast(const QString& text, QWidget* over) override {
        // Without a widget to show it over, the toast is silently skipped, so callers need no null
        // check of their own.
        if (over != nullptr) {
            TqToastGeneralView::showToast(TqToastGeneralView::kCritical, text, over, 0);
        }
    }
    // Returns no result or handle, so a task has to deliver its outcome itself.
    void onStage(TqTask task) override { TqQueue::dispatchOnStageQueue(std::move(task)); }

private:
    // Looked up again for each call instead of being stored in the object.
    static TqBuzManager& manager() { return TqBuzManager::share(); }
};

}  // namespace

void TqFavDocServices::openFiles(QWidget* window,
                                 std::function<void(std::vector<std::string>)> chosen) {
    // The standard class does not override this, so it uses the panel call here; `chosen` is moved
    // into the panel, which hands over the selected paths.
    TqUIUtils::openPanelWithTypes({}, std::move(chosen), window);
}

TqFavDocServices& TqFavDocServices::shared() {
    // Built on the first call and kept until the program ends, so a reference to it stays valid
    // for the windows and models that hold one. TqFavDocListWindow calls shared() as a default
    // argument when it is constructed, so a replacement must be installed before that to be the
    // one the window receives.
    static TqStandardFavDocServices standard;
    return tq::TqInstalledService<TqFavDocServices>::current(standard);
}

std::shared_ptr<TqFavDocServices> TqFavDocServices::install(
    std::shared_ptr<TqFavDocServices> services) {
    // Ownership moves into the holder; a caller that still needs the object must keep its own
    // shared_ptr.
    return tq::TqInstalledService<TqFavDocServices>::install(std::move(services));
}
