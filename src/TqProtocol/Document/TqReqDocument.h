#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Document/TqDocumentResponses.h"

class TqServiceManager;

// The protocol service of my documents: lists, creates and deletes them
// and keeps a received resource among them, each operation one request of
// TqDocumentPackets.h on the organisation's session connection and its
// typed answer (see TqService for the pattern). The file itself is
// uploaded beforehand through the resource service. Stateless.
//
// The first argument of each operation is the organisation's domain.
class TqReqDocument final : public TqService {
public:
    static constexpr std::string_view getName() { return "TqReqDocument"; }
    std::string_view serviceName() const override { return getName(); }

    explicit TqReqDocument(std::shared_ptr<TqServiceTransport> transport);
    ~TqReqDocument() override;

    // Makes the service over the manager's transport and registers it.
    static void registerWith(TqServiceManager& manager);

    // 13102: `count` documents before `documentId`; the first page is
    // asked for with 0 and 0.
    void queryPreDocuments(const std::string& domain, std::int64_t documentId, std::int32_t count,
                           TqRespCallback<TqRespQueryPreDocuments> cb);
    // 13101.
    void createDocument(const std::string& domain, const std::string& resourceId,
                        const std::string& documentName, const std::string& mimeType,
                        const std::string& descr, std::int64_t folderId,
                        TqRespCallback<TqRespCreateDocument> cb);
    // 13103.
    void deleteDocument(const std::string& domain, std::int64_t documentId,
                        TqRespCallback<TqRespDeleteDocument> cb);
    // 13104.
    void saveToMyDocuments(const std::string& domain, const std::string& resourceId,
                           const std::string& documentName,
                           TqRespCallback<TqRespSaveToMyDocuments> cb);
};
