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
//   GET /dms/api/tqclient/auth.do           the top folder ("OK")
//   GET /dms/app                            the same (where uploads lead back)
//   GET /dms/api/tqclient/list.do?folderId  a folder ("0")
//   GET /dms/api/tqclient/upload.do?folderId&fileName&resourceId&fileTags&mimeType&md5&fileSize
//                                           registers a file; answers its folder's page
//   GET /dms/api/tqclient/remove.do?fileId  removes a file its uploader registered
//   GET /dms/api/tqclient/search.do?searchKey  the files whose name holds the key, as one
//                                           section of a page (its cells and actions)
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
                                   const std::string& base, const std::string& state);
    json searchPage(std::int64_t orgId, const std::string& key, const std::string& base);

    TqDevStore& store_;
    std::deque<json> replies_;
    json requests_ = json::array();
};
