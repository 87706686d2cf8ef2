#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Document/TqDocumentBus.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Document/TqDocumentResponses.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"

class LocalOrganization;
class QWidget;
class TqSearchTask;

// What the documents model (my documents, the work-document library) asks
// of the business layer and the desktop: the document bus, the resource
// record of a dropped attachment, the confirmation and failure sheets, the
// toasts and the stage queue. shared() is the business manager's unless a
// test installed a fake. Every answer arrives on the main thread.
class TqFavDocServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    using RecordCallback = std::function<void(std::optional<TqModelResourceInfo>)>;
    using Confirmed = std::function<void(bool confirmed)>;

    virtual ~TqFavDocServices() = default;

    virtual void queryPreDocuments(const Org& org, std::int64_t documentId, std::int32_t count,
                                   TqRespCallback<TqRespQueryPreDocuments> cb) = 0;
    virtual void deleteDocument(const Org& org, std::int64_t documentId,
                                TqRespCallback<TqRespDeleteDocument> cb) = 0;
    virtual void uploadLocalFileToMyDocument(const Org& org, TqModelResourceInfo record,
                                             TqRespCallback<TqRespCreateDocument> cb) = 0;
    virtual void uploadLocalFileToWorkDocument(const Org& org, TqModelResourceInfo record,
                                               const std::string& requestUrl,
                                               TqDocumentBus::LibraryCallback cb) = 0;
    virtual void removeFile(const Org& org, std::int64_t fileId, const std::string& requestUrl,
                            TqDocumentBus::LibraryCallback cb) = 0;
    // The library's root page, and a page behind one of its addresses.
    virtual void loginLibbaseAuth(const Org& org, TqDocumentBus::LibraryCallback cb) = 0;
    virtual void queryWorkDocFileList(const Org& org, const std::string& requestUrl,
                                      TqQueryParams params, TqDocumentBus::LibraryCallback cb) = 0;
    // A search task over the application's searchers (the library's search).
    virtual std::shared_ptr<TqSearchTask> newSearchTask() = 0;
    // The stored record of a resource, else the server's; nothing when none.
    virtual void queryResourceInfo(const std::string& resId, const Org& org, RecordCallback cb) = 0;

    // "确定" and "取消" as a sheet on `window`; `answer` hears whether
    // "确定" was chosen.
    virtual void confirm(const QString& message, const QString& info, QWidget* window,
                         Confirmed answer) = 0;
    // "确定" alone as a sheet on the active window.
    virtual void alertInfo(const QString& message, const QString& info) = 0;
    // A critical toast at the top of `over`.
    virtual void toast(const QString& text, QWidget* over) = 0;
    // Runs `task` on the stage queue (file checks and digests).
    virtual void onStage(TqTask task) = 0;
    // The open panel as a sheet on `window`: files only, several at once;
    // `chosen` hears the paths once confirmed (a cancel calls nothing).
    virtual void openFiles(QWidget* window, std::function<void(std::vector<std::string>)> chosen);

    static TqFavDocServices& shared();
    // Replaces the shared services (null: the standard ones again); answers
    // the ones replaced.
    static std::shared_ptr<TqFavDocServices> install(std::shared_ptr<TqFavDocServices> services);
};
