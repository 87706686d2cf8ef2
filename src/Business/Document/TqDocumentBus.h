#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "Business/TqBaseBus.h"
#include "TqProtocol/Document/TqDocumentResponses.h"
#include "TqProtocol/Document/TqModelFileStruct.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"
#include "TqProtocol/Util/URLHelper.h"

class LocalOrganization;
class TqOrganizationManager;
class TqReqDocument;
class TqResourceBus;
class TqServiceManager;

// What a request to the work-document library answers.
struct TqLibraryReply {
    // The library's refusal of a request (its "state" was neither "OK" nor
    // "0").
    static constexpr std::int32_t kRefused = 1;

    // 0 success, kRefused, anything else the request itself failed (the
    // HTTP layer's code, -13 without a route).
    std::int32_t code = 0;
    // The library's "description" of a refusal, or the failure's text.
    std::optional<std::string> desc;
    // The reply's "response" object (or the whole reply when it has none).
    std::shared_ptr<const nlohmann::ordered_json> data;
    // The page the data describes, for operations that answer a page.
    std::shared_ptr<const TqModelFileStruct> page;
};

// The business object of documents. My documents are a list on the
// organisation's server, reached through the document service; the
// work-document library is a web service of the organisation, reached by
// signed HTTPS GETs under the profile's knowledgeBaseUrl, whose pages name
// the URLs of the actions the client may take next. Nothing is stored
// locally. Created last by the business manager.
//
// My documents: each request works on the service queue and answers the
// service's response once on the main queue. The library's requests answer
// a TqLibraryReply once on the main queue; they only ever go to https URLs
// of the library's own origin (scheme, host and port of knowledgeBaseUrl),
// and are refused with kUnsupportedUrl otherwise, since they carry the
// session's signature.
class TqDocumentBus final : public TqBaseBus {
public:
    using LibraryCallback = std::function<void(TqLibraryReply reply)>;

    // The library's path of authentication under knowledgeBaseUrl.
    static constexpr const char* kLibraryAuthPath = "/dms/api/tqclient/auth.do";
    // A link outside the library's origin (the URL loading system's code).
    static constexpr std::int32_t kUnsupportedUrl = -1002;

    TqDocumentBus(TqServiceManager& serviceManager, TqResourceBus& resources,
                  TqOrganizationManager& organizations);
    ~TqDocumentBus() override;

    // --- My documents ---
    // `count` documents before `documentId` (the list page asks 0 and 0).
    void queryPreDocuments(const std::shared_ptr<LocalOrganization>& org, std::int64_t documentId,
                           std::int32_t count, TqRespCallback<TqRespQueryPreDocuments> cb);
    void createDocument(const std::shared_ptr<LocalOrganization>& org,
                        const std::string& resourceId, const std::string& documentName,
                        const std::string& mimeType, const std::string& descr,
                        std::int64_t folderId, TqRespCallback<TqRespCreateDocument> cb);
    void deleteDocument(const std::shared_ptr<LocalOrganization>& org, std::int64_t documentId,
                        TqRespCallback<TqRespDeleteDocument> cb);
    void saveToMyDocuments(const std::shared_ptr<LocalOrganization>& org,
                           const std::string& resourceId, const std::string& documentName,
                           TqRespCallback<TqRespSaveToMyDocuments> cb);
    // Uploads the file at the record's localPath (posting "NFCResourceState"
    // with the given resource id as it goes), then creates the document from
    // the uploaded record; a record without a local path is created at once.
    // A failed upload answers a TqRespCreateDocument with its code and text.
    void uploadLocalFileToMyDocument(const std::shared_ptr<LocalOrganization>& org,
                                     TqModelResourceInfo resInfo,
                                     TqRespCallback<TqRespCreateDocument> cb);

    // --- The work-document library ---
    // The signed GET of `partUrl` with `params`: the reply's "response"
    // (success for the states "OK" and "0", kRefused otherwise) or the whole
    // reply when it has none. Starts on the calling queue.
    void queryLibbase(const std::shared_ptr<LocalOrganization>& org, const std::string& partUrl,
                      TqQueryParams params, LibraryCallback cb);
    // The library's first page; a refusal hands over the raw "response".
    void loginLibbaseAuth(const std::shared_ptr<LocalOrganization>& org, LibraryCallback cb);
    // A page behind one of the library's URLs; a refusal hands over no data.
    void queryWorkDocFileList(const std::shared_ptr<LocalOrganization>& org,
                              const std::string& requestUrl, TqQueryParams params,
                              LibraryCallback cb);
    // Uploads the local file (when the record has a local path), registers
    // it at `requestUrl` and follows the library's next step: a
    // "redirectionURL" holding "backload" (its part before that), or, after
    // a fresh upload, the first action of the answered page. A failed
    // upload is cancelled before the caller hears of it.
    void uploadLocalFileToWorkDocument(const std::shared_ptr<LocalOrganization>& org,
                                       TqModelResourceInfo resInfo, const std::string& requestUrl,
                                       const std::string& tagList, LibraryCallback cb);
    void removeFile(const std::shared_ptr<LocalOrganization>& org, std::int64_t fileId,
                    const std::string& requestUrl, LibraryCallback cb);
    // Searches for the keyword; the page number travels nowhere.
    void rearchWorkDocument(const std::shared_ptr<LocalOrganization>& org,
                            const std::string& requestUrl, const std::string& keyWord,
                            std::int32_t page, LibraryCallback cb);

private:
    std::shared_ptr<TqReqDocument> service() const;
    // Registers an uploaded or existing resource and takes the next step.
    void registerWorkDocument(const std::shared_ptr<LocalOrganization>& org,
                              const TqModelResourceInfo& info, std::uint64_t fileSize,
                              const std::string& requestUrl, const std::string& tagList,
                              bool freshUpload, LibraryCallback cb);
    void postResourceState(const std::shared_ptr<LocalOrganization>& org,
                           const std::optional<std::string>& resourceId, double percent) const;

    TqServiceManager& serviceManager_;
    TqResourceBus& resources_;
    TqOrganizationManager& organizations_;
};
