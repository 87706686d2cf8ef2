/*
 * Answers the requests on a user's own documents, from JSON body to JSON reply. handle picks a
 * method from a route table; that method checks the body, calls the document store and wraps the
 * result as success or failure. Both ways of making a document end in store, which stamps the
 * owner and writes the record. The organisation and user come from the caller, not from the body,
 * so a request cannot reach into another user's list.
 */
#include "TqDevDocuments.h"

#include "TqDevResourceStore.h"

#include "Platform/TqClock.h"
#include "TqProtocol/Util/CoreUtils.h"

using json = nlohmann::ordered_json;
using namespace tqdev;

namespace {

// Bounds the MIME type in create as well as the document name.
constexpr std::size_t kMaxDocumentName = 255;
constexpr std::size_t kMaxResourceId = 200;
constexpr std::size_t kMaxDescription = 2000;

}  // namespace

TqDevDocuments::TqDevDocuments(TqDevState& state, TqDevProtocol& protocol)
    : state_(state), protocol_(protocol) {}

std::optional<json> TqDevDocuments::handle(TqDevProtocol::Request& request) {
    using D = TqDevDocuments;
    // The table is static and so shared between instances; that is why the lambdas capture nothing
    // and receive the area as their first argument.
    static const TqDevRoute<D> kRoutes[] = {
        {kCreateDocument, [](D& a, const auto& c, const auto& b) { return a.create(c, b); }},
        {kQueryPreDocuments, [](D& a, const auto& c, const auto& b) { return a.page(c, b); }},
        {kDeleteDocument, [](D& a, const auto& c, const auto& b) { return a.remove(c, b); }},
        {kSaveToMyDocuments, [](D& a, const auto& c, const auto& b) { return a.saveToMine(c, b); }},
    };
    // Without a document store the area steps aside as if the command were not its own, so the
    // handlers below can use state_.documents without a check.
    if (state_.documents == nullptr) {
        return std::nullopt;
    }
    return tqDevRouteRequest(*this, kRoutes, state_, protocol_, request);
}

// The organisation is passed in because the record holds its id but not its domain. An owner who
// can no longer be found gives an empty login name rather than an error.
json TqDevDocuments::view(const TqDevOrg& org, const TqDevDocument& d) {
    const auto owner = state_.store->userById(d.ownerId);
    return {{"id", d.documentId},        {"creatorLoginName", owner ? owner->mobile : ""},
            {"documentName", d.name},    {"mimeType", d.mimeType},
            {"showSize", d.showSize},    {"resourceId", d.resourceId},
            {"descr", d.descr},          {"status", 0},
            {"createTime", d.created},   {"modifyTime", d.modified},
            {"recordDomain", org.domain}};
}

json TqDevDocuments::store(const TqDevCaller& caller, TqDevDocument document) {
    document.orgId = caller.org.orgId;
    document.ownerId = caller.user.userId;
    // One clock reading fills both fields, so a new document has equal times.
    document.created = document.modified = TqClock::shared().wallMillis();
    // The size shown is the stored resource's, as a server that keeps the
    // file knows it.
    if (document.showSize.empty() && state_.resources != nullptr) {
        // A resource that is not found does not stop the save: the document is kept with an empty
        // size.
        if (const auto resource = state_.resources->find(caller.org.orgId, document.resourceId)) {
            document.showSize =
                CoreUtils::getFileSizeString(static_cast<std::uint64_t>(resource->size));
        }
    }
    // Must come before view, since add fills in the documentId that the reply carries.
    state_.documents->add(document);
    return tqDevSuccess({{"document", view(caller.org, document)}});
}

json TqDevDocuments::create(const TqDevCaller& caller, const json& body) {
    const auto resourceId = tqDevBoundedText(body, "resourceId", kMaxResourceId);
    const auto name = tqDevBoundedText(body, "documentName", kMaxDocumentName);
    const auto folderId = tqDevInteger(body, "folderId", false);
    // An absent mimeType or descr counts as empty text, while one that is present but unreadable
    // leaves the optional unset and the request is refused.
    const auto mimeType = body.contains("mimeType")
                              ? tqDevBoundedText(body, "mimeType", kMaxDocumentName)
                              : std::optional<std::string>("");
    const auto descr = body.contains("descr") ? tqDevBoundedText(body, "descr", kMaxDescription)
                                              : std::optional<std::string>("");
    if (!resourceId || resourceId->empty() || !name || name->empty() || !folderId || !mimeType ||
        !descr) {
        return tqDevFailure(kBadRequest);
    }
    TqDevDocument document;
    document.folderId = *folderId;
    document.resourceId = *resourceId;
    document.name = *name;
    document.mimeType = mimeType->empty() ? CoreUtils::getMimeByFilename(*name) : *mimeType;
    document.descr = *descr;
    return store(caller, std::move(document));
}

json TqDevDocuments::page(const TqDevCaller& caller, const json& body) {
    const auto before = tqDevInteger(body, "documentId", true);
    const auto count = tqDevInteger(body, "count", true);
    if (!before || !count) {
        return tqDevFailure(kBadRequest);
    }
    // A count of 0 asks for the whole list (the client's list takes it in
    // one request); other counts are pages.
    const std::int64_t limit = *count == 0 ? -1 : tqDevPageSize(*count);
    // Starting from an array makes an empty page [] in the reply instead of null.
    json list = json::array();
    for (const auto& document :
         state_.documents->page(caller.org.orgId, caller.user.userId, *before, limit)) {
        list.push_back(view(caller.org, document));
    }
    return tqDevSuccess({{"documents", std::move(list)}});
}

json TqDevDocuments::remove(const TqDevCaller& caller, const json& body) {
    const auto documentId = tqDevInteger(body, "documentId", true);
    if (!documentId || *documentId == 0) {
        return tqDevFailure(kBadRequest);
    }
    // The owner is part of the lookup, so another user's document gets the same answer as an id
    // that does not exist.
    if (!state_.documents->remove(caller.org.orgId, caller.user.userId, *documentId)) {
        return tqDevFailure(kNoSuchDocument);
    }
    return tqDevSuccess({{"documentId", *documentId}});
}

json TqDevDocuments::saveToMine(const TqDevCaller& caller, const json& body) {
    const auto resourceId = tqDevBoundedText(body, "resourceId", kMaxResourceId);
    const auto name = tqDevBoundedText(body, "documentName", kMaxDocumentName);
    if (!resourceId || resourceId->empty() || !name || name->empty()) {
        return tqDevFailure(kBadRequest);
    }
    // folderId stays 0 and descr empty here, and the type is taken from the name, as this
    // request's body is not read for them.
    TqDevDocument document;
    document.resourceId = *resourceId;
    document.name = *name;
    document.mimeType = CoreUtils::getMimeByFilename(*name);
    return store(caller, std::move(document));
}
