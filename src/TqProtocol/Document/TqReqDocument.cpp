/*
 * Sends the requests about my documents. An operation makes the packet of its kind, copies the
 * arguments into the members of the same name and gives packet, domain and callback to request();
 * the answer reaches the caller through the callback. Nothing is kept here between calls.
 */
#include "TqProtocol/Document/TqReqDocument.h"

#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Document/TqDocumentPackets.h"

TqReqDocument::TqReqDocument(std::shared_ptr<TqServiceTransport> transport)
    : TqService(std::move(transport)) {}

TqReqDocument::~TqReqDocument() = default;

void TqReqDocument::registerWith(TqServiceManager& manager) {
    // No other pointer to the service is kept here, so its lifetime rests with the manager.
    manager.addService(std::make_shared<TqReqDocument>(manager.transport()));
}

void TqReqDocument::queryPreDocuments(const std::string& domain, std::int64_t documentId,
                                      std::int32_t count,
                                      TqRespCallback<TqRespQueryPreDocuments> cb) {
    auto package = std::make_shared<TqPtclQueryPreDocuments>();
    package->documentId = documentId;
    package->count = count;
    request(std::move(package), domain, std::move(cb));
}

void TqReqDocument::createDocument(const std::string& domain, const std::string& resourceId,
                                   const std::string& documentName, const std::string& mimeType,
                                   const std::string& descr, std::int64_t folderId,
                                   TqRespCallback<TqRespCreateDocument> cb) {
    // The texts are stored in optionals, so an empty descr still counts as set and not as absent.
    auto package = std::make_shared<TqPtclCreateDocument>();
    package->resourceId = resourceId;
    package->documentName = documentName;
    package->mimeType = mimeType;
    package->descr = descr;
    package->folderId = folderId;
    request(std::move(package), domain, std::move(cb));
}

void TqReqDocument::deleteDocument(const std::string& domain, std::int64_t documentId,
                                   TqRespCallback<TqRespDeleteDocument> cb) {
    auto package = std::make_shared<TqPtclDeleteDocument>();
    package->documentId = documentId;
    request(std::move(package), domain, std::move(cb));
}

void TqReqDocument::saveToMyDocuments(const std::string& domain, const std::string& resourceId,
                                      const std::string& documentName,
                                      TqRespCallback<TqRespSaveToMyDocuments> cb) {
    // The resource comes before the name in the arguments, the other way round than in the packet;
    // both are strings, so the compiler does not notice a swap.
    auto package = std::make_shared<TqPtclSaveToMyDocuments>();
    package->documentName = documentName;
    package->resourceId = resourceId;
    request(std::move(package), domain, std::move(cb));
}
