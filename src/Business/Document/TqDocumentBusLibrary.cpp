// The work-document library half of TqDocumentBus: signed GETs to the
// organisation's library and the steps of its uploads.

#include <nlohmann/json.hpp>

#include "Business/Document/TqDocumentBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/Resource/TqResourceBus.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Resource/TqHttpOperation.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

using Json = nlohmann::ordered_json;
using LibraryCallback = TqDocumentBus::LibraryCallback;

// The presence of this key in the parameters, not its value, makes queryLibbase choose the signing
// that leaves the URL unescaped.
constexpr const char* kSearchKey = "searchKey";
constexpr const char* kBackload = "backload";

// The caller's completion, moved to the main queue.
LibraryCallback onMainQueue(LibraryCallback cb) {
    // The outer closure is not mutable, so `cb` is copied into the queued one, while the reply can
    // be moved along. An empty `cb` is tested here, which lets the callers pass none and still use
    // the result freely.
    return [cb = std::move(cb)](TqLibraryReply reply) {
        if (cb) {
            TqQueue::dispatchOnMainQueue(
                [cb, reply = std::move(reply)]() mutable { cb(std::move(reply)); });
        }
    };
}

// A member of another type counts as absent. In evaluate, a "state" of "0" is therefore a success,
// while the number 0 gives no text and ends as a refusal.
std::optional<std::string> textMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// The library's answer: a failed request as it failed; an answer without a
// "response" envelope as its data; otherwise the envelope's "state" decides.
TqLibraryReply evaluate(std::int32_t code, std::optional<std::string> text,
                        const std::shared_ptr<const Json>& object, const std::string& signedUrl) {
    // The success paths below set only the data and leave the code at its default.
    TqLibraryReply reply;
    if (code != tq::kStateSuccess) {
        reply.code = code;
        reply.desc = std::move(text);
        return reply;
    }
    const auto envelope =
        object && object->is_object() ? object->find("response") : Json::const_iterator();
    // The null and object tests must stay in front of the comparison: without an object,
    // `envelope` is a default iterator, which may not be compared with the end of a container.
    if (!object || !object->is_object() || envelope == object->end()) {
        reply.data = object;
        return reply;
    }
    // The envelope is copied out, so later readers find "redirectionURL" or "content" at the top
    // level of the data and the whole answer need not stay alive.
    auto response = std::make_shared<const Json>(*envelope);
    // A "response" that is no object, or a "state" that is no text, is no
    // success the library meant: a refusal.
    const std::optional<std::string> state =
        response->is_object() ? textMember(*response, "state") : std::nullopt;
    // For example {"response":{"state":"OK"}} hands over the inner object,
    // {"response":{"state":"E1","description":"full"}} gives kRefused with the text "full", and
    // {"response":"x"} gives kRefused with no text.
    if (state && (*state == "OK" || *state == "0")) {
        reply.data = std::move(response);
        return reply;
    }
    // The signature stays out of the line: the URL without its query.
    TQLOG_INFO("queryLibbase error request url:%s, response:%s",
               TqHttpOperation::urlForLog(signedUrl).c_str(),
               tq::JSONRepresentation(*object).value_or("").c_str());
    reply.code = TqLibraryReply::kRefused;
    reply.desc = response->is_object() ? textMember(*response, "description") : std::nullopt;
    // A refusal carries data too, so a caller must test the code and not take present data for
    // success.
    reply.data = std::move(response);
    return reply;
}

// The page a successful answer describes.
std::shared_ptr<const TqModelFileStruct> pageOf(const std::shared_ptr<const Json>& data) {
    // The result is not null: data that is missing or no object yields a page nothing was parsed
    // into, so callers may use it without a check.
    auto page = std::make_shared<TqModelFileStruct>();
    if (data && data->is_object()) {
        page->parseJsonData(*data);
    }
    return page;
}

// The link after the registration: the part of a "redirectionURL" before
// the character that precedes its last "backload".
std::optional<std::string> backloadBase(const std::shared_ptr<const Json>& data) {
    if (!data || !data->is_object()) {
        return std::nullopt;
    }
    const auto url = textMember(*data, "redirectionURL");
    if (!url || url->empty()) {
        return std::nullopt;
    }
    const auto at = url->rfind(kBackload);
    // A URL that begins with it leaves nothing to follow.
    if (at == std::string::npos || at == 0) {
        return std::nullopt;
    }
    return url->substr(0, at - 1);
}

// The first action of the first section of the answered page.
std::optional<std::string> firstAction(const std::shared_ptr<const Json>& data) {
    if (!data || !data->is_object() || !data->contains("content")) {
        return std::nullopt;
    }
    const auto page = pageOf(data);
    // Both lists are tested before front(), which is undefined on an empty vector.
    if (page->content.empty() || page->content.front().actions.empty()) {
        return std::nullopt;
    }
    // This refers into `page`, which goes away on return; returning by value copies the text out
    // in time.
    const auto& action = page->content.front().actions.front().action;
    if (!action || action->empty()) {
        return std::nullopt;
    }
    return action;
}

}  // namespace

void TqDocumentBus::queryLibbase(const std::shared_ptr<LocalOrganization>& org,
                                 const std::string& partUrl, TqQueryParams params,
                                 LibraryCallback cb) {
    // From here on `cb` is moved from and each path answers through `answer`, so early refusals
    // arrive on the main queue just like real replies.
    auto answer = onMainQueue(std::move(cb));
    const auto profile = org ? org->organization() : nullptr;
    if (!profile) {
        TQLOG_ERROR("queryLibbase without organisation");
        answer({tq::kStateNetworkError, std::string(tq::kStateNetworkErrorText), nullptr, nullptr});
        return;
    }
    // The signature goes only to the library itself, over TLS.
    const auto library =
        URLHelper::originOfUrl(profile->info()->serverAttr.knowledgeBaseUrl.value_or(""));
    // The order matters: `library` is dereferenced only once it is known to be set. The links
    // registerWorkDocument takes out of a server's answer come back through this test too, so a
    // redirection cannot carry the signature to another server. `org` is not null here, since the
    // profile was read from it.
    if (!library || library->scheme != "https" || !URLHelper::isOwnServer(partUrl, {*library})) {
        TQLOG_ERROR("queryLibbase refused a link outside the library, domain:%s, url:%s",
                    org->domain().c_str(), TqHttpOperation::urlForLog(partUrl).c_str());
        answer({kUnsupportedUrl, std::string("not a link of the work-document library"), nullptr,
                nullptr});
        return;
    }
    // The search escapes its keyword itself (URLHelper escapes every value
    // once); the rest of its URL stays as the library wrote it.
    const bool search = params.count(kSearchKey) != 0;
    const auto signing = profile->urlSigningInfo();
    const std::optional<std::string> signedUrl =
        search ? URLHelper::TuqoraSecureUrlWithNoEncoding(params, partUrl, signing)
               : URLHelper::TuqoraSecureUrl(params, partUrl, signing);
    // The account of the domain now: the caller's may have been replaced
    // by a newer login.
    auto current = organizations_.getLocalOrganizaton(org->domain());
    // If the domain has no account any more, the caller's own is used. The closure keeps a copy of
    // the signed URL because evaluate logs it, without its query, after this method has returned.
    // The evaluation runs where the response arrives; only the finished reply moves to the main
    // queue.
    resources_.responseFromUrl(
        signedUrl.value_or(""), current ? current : org,
        [answer, signedUrl](std::int32_t code, std::optional<std::string> text,
                            std::shared_ptr<const Json> object) {
            answer(evaluate(code, std::move(text), object, signedUrl.value_or("")));
        });
}

// Asks the library's fixed sign-in path below its base URL and hands over the answer both as data
// and as a parsed page.
void TqDocumentBus::loginLibbaseAuth(const std::shared_ptr<LocalOrganization>& org,
                                     LibraryCallback cb) {
    std::string base;
    // A missing organisation is not refused here: the base stays empty and queryLibbase, which
    // tests the profile before the link, answers with the network error.
    if (auto profile = org ? org->organization() : nullptr) {
        base = profile->info()->serverAttr.knowledgeBaseUrl.value_or("");
    }
    queryLibbase(org, base + kLibraryAuthPath, {}, [cb = std::move(cb)](TqLibraryReply reply) {
        if (reply.code == tq::kStateSuccess) {
            reply.page = pageOf(reply.data);
        }
        // queryLibbase has already moved the reply to the main queue, so the page is parsed there
        // and `cb` can be called directly.
        if (cb) {
            cb(std::move(reply));
        }
    });
}

void TqDocumentBus::queryWorkDocFileList(const std::shared_ptr<LocalOrganization>& org,
                                         const std::string& requestUrl, TqQueryParams params,
                                         LibraryCallback cb) {
    queryLibbase(org, requestUrl, std::move(params), [cb = std::move(cb)](TqLibraryReply reply) {
        // The page has to be read before the data is dropped below. After a failure it stays
        // unset, so the caller is left with the code and the text.
        if (reply.code == tq::kStateSuccess) {
            reply.page = pageOf(reply.data);
        }
        // A refusal hands over no data.
        reply.data = nullptr;
        if (cb) {
            cb(std::move(reply));
        }
    });
}

void TqDocumentBus::removeFile(const std::shared_ptr<LocalOrganization>& org, std::int64_t fileId,
                               const std::string& requestUrl, LibraryCallback cb) {
    // The reply is passed on as evaluate made it: no page is parsed, and a refusal keeps its data.
    queryLibbase(org, requestUrl, {{"fileId", std::to_string(fileId)}}, std::move(cb));
}

void TqDocumentBus::rearchWorkDocument(const std::shared_ptr<LocalOrganization>& org,
                                       const std::string& requestUrl, const std::string& keyWord,
                                       std::int32_t /*page*/, LibraryCallback cb) {
    // The keyword must come unescaped, because the search key selects the signing that escapes it;
    // an already escaped one would be escaped twice.
    queryLibbase(org, requestUrl, {{kSearchKey, keyWord}}, std::move(cb));
}

void TqDocumentBus::uploadLocalFileToWorkDocument(const std::shared_ptr<LocalOrganization>& org,
                                                  TqModelResourceInfo resInfo,
                                                  const std::string& requestUrl,
                                                  const std::string& tagList, LibraryCallback cb) {
    // An unset path and an empty one both mean there is nothing to upload, so the resource is
    // registered as it stands, with `freshUpload` false. Otherwise the upload comes first and its
    // completion does the registration.
    if (resInfo.localPath.value_or("").empty()) {
        const std::uint64_t fileSize = resInfo.fileSize;
        registerWorkDocument(org, resInfo, fileSize, requestUrl, tagList, false, std::move(cb));
        return;
    }
    // The branch above leaves this test to queryLibbase; here the upload would start before
    // queryLibbase is reached.
    if (!org) {
        TQLOG_ERROR("uploadLocalFileToWorkDocument without organisation");
        onMainQueue(std::move(cb))(
            {tq::kStateNetworkError, std::string(tq::kStateNetworkErrorText), nullptr, nullptr});
        return;
    }
    // Copied before `resInfo` is moved into the upload: the completion needs the id to cancel, and
    // the progress closure to post under it.
    const auto resourceId = resInfo.resourceId;
    // The bus lives as long as the process: its completions may use it.
    resources_.uploadResourceInfo(
        std::move(resInfo), org,
        [this, org, resourceId, requestUrl, tagList, cb](
            std::int32_t code, std::optional<std::string> desc, TqModelResourceInfo uploaded) {
            if (code != tq::kStateSuccess) {
                resources_.cancelUpload(resourceId.value_or(""), org);
                if (cb) {
                    cb({code, std::move(desc), nullptr, nullptr});
                }
                return;
            }
            // The size falls back when the upload reports none: `fileSize` 0 with `size` 2048
            // registers 2048.
            const std::uint64_t fileSize =
                uploaded.fileSize != 0 ? uploaded.fileSize : uploaded.size;
            registerWorkDocument(org, uploaded, fileSize, requestUrl, tagList, true, cb);
        },
        [this, org, resourceId](double percent) { postResourceState(org, resourceId, percent); });
}

// Registers the resource with the library and, if the answer names a link to follow, asks that
// link as a second step. Both steps go through queryLibbase, so both are signed and tested against
// the library's origin.
void TqDocumentBus::registerWorkDocument(const std::shared_ptr<LocalOrganization>& org,
                                         const TqModelResourceInfo& info, std::uint64_t fileSize,
                                         const std::string& requestUrl, const std::string& tagList,
                                         bool freshUpload, LibraryCallback cb) {
    const std::string fileName = info.fileName.value_or("");
    TqQueryParams params = {
        {"fileName", fileName},         {"resourceId", info.resourceId.value_or("")},
        {"fileTags", tagList},          {"mimeType", CoreUtils::getMimeByFilename(fileName)},
        {"md5", info.md5.value_or("")}, {"fileSize", std::to_string(fileSize)}};
    queryLibbase(org, requestUrl, std::move(params),
                 [this, org, freshUpload, cb = std::move(cb)](TqLibraryReply reply) {
                     // Each step answers only its own outcome.
                     std::optional<std::string> next;
                     // Both tests are needed: evaluate can report success with null data when the
                     // answer had no body.
                     if (reply.code == tq::kStateSuccess && reply.data) {
                         next = backloadBase(reply.data);
                         // The redirection wins over the page's first action, which is tried only
                         // after a fresh upload.
                         if (!next && freshUpload) {
                             next = firstAction(reply.data);
                         }
                     }
                     if (next) {
                         // The second reply replaces the first, so `cb` hears once. If this step
                         // fails, the caller sees that failure although the registration itself
                         // had succeeded.
                         queryLibbase(org, *next, {}, cb);
                     } else if (cb) {
                         cb(std::move(reply));
                     }
                 });
}
