#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqDevHttp.h"

class TqDevStore;
struct TqDevState;

// The organisations' work-document library: an HTTPS web service beside
// the resource server (the profiles' "knowledgeBaseServer"), whose every
// answer is {"response": {"state", "description", …}} and, on success, a
// page of folders and files that names the URLs of the next actions:
//   GET /dms/api/tqclient/auth.do           the root page ("OK")
//   GET /dms/app                            the same (where uploads lead back)
//   GET /dms/api/tqclient/list.do?libId|folderId[&page]  a library's or folder's page ("0")
//   GET /dms/api/tqclient/upload.do?folderId&fileName&resourceId&fileTags&mimeType&md5&fileSize
//                                           registers a file; answers the "backload" follow-up
//   GET /dms/api/tqclient/remove.do?fileId  removes a file its uploader registered
//   GET /dms/api/tqclient/search.do?folderId&searchKey  the files below the folder whose
//                                           name holds the key, as one section of a page
// A page ("id" "libroot" for the root, "lib:<org>:<id>" below it) lists
// 20 rows (folders, then files) with its number; its first section's
// actions are the child listing, its own listing and the delete; the
// search is its header's action, the upload a button of its right
// navigation, each only where the folder offers it.
// Each request must carry the signature of a live session of its
// organisation (403 otherwise). Folders and files live in tables of their
// own, seeded from the fixtures' "library" section. The control API can
// script the next replies and lists the requests served. State queue only.
class TqDevLibrary {
public:
    using json = nlohmann::ordered_json;

    static std::unique_ptr<TqDevLibrary> open(TqDevStore& store,
                                              const std::filesystem::path& fixtures,
                                              std::string& error);

    // True for the library's paths.
    static bool serves(const std::string& path);
    TqDevHttpResponse web(TqDevState& state, const TqDevHttpRequest& request);

    // POST /library/replies {"replies": [reply, …]}: the next requests are
    // answered with these JSON bodies, one each, whatever they ask.
    // GET /library/requests: the requests served, oldest first, as
    // {"path", "query"} with the signature's values left out.
    // DELETE /library/requests: forget them.
    std::optional<TqDevHttpResponse> control(const TqDevHttpRequest& request,
                                             const std::vector<std::string>& parts,
                                             const json& body);

private:
    explicit TqDevLibrary(TqDevStore& store) : store_(store) {}
    void seed(const json& section);
    // The page of a folder, under the library address `base`; nothing when
    // the organisation has no such folder.
    std::optional<json> folderPage(std::int64_t orgId, std::int64_t folderId,
                                   const std::string& base, const std::string& state,
                                   std::int64_t page);
    // The files below the folder whose names hold the key.
    json searchPage(std::int64_t orgId, const std::string& key, const std::string& base,
                    std::int64_t folderId);

    TqDevStore& store_;
    std::deque<json> replies_;
    json requests_ = json::array();
};
