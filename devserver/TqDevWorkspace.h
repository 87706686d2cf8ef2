#pragma once

#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqDevArea.h"
#include "TqDevCommands.h"
#include "TqDevHttp.h"
#include "TqDevProtocol.h"
#include "TqDevWorkspaceStore.h"

namespace tqdev {

// The workspace areas' commands.
enum WorkspaceCommand : std::uint32_t {
    kSynchNotice = 3002102,
    kQueryNoticeDetail = 3002103,
    kQueryNewActivity = 10105,
    kQuerySubscribeSpokesPersons = 20101,
    kFullTextSearch = 25101,
};

inline constexpr StateCode kNoSuchNotice{121, "通知不存在"};

}  // namespace tqdev

// The workspace areas of the dev server, kept in the workspace store:
// the notice synchronisation (3002102: the user's notices changed since a
// time, as new 0, changed 2 or removed 1) and a notice's detail (3002103,
// with the asker's own participation when there is one), a group's
// activities (10105, members of the group only), spokespersons (20101:
// operation type 1 lists the user's subscriptions, any other the
// searchable ones whose name or login name holds the keyword) and the
// server's full-text search (25101: organisation members 0 from the
// organisation's whole directory, the user's contacts 1, rich messages 5
// from the store; other types answer an empty block; a negative start is
// the first page). It also serves the open-API server's two lists over
// HTTPS for signed URLs only, its check of a web page's "config" call, and
// its control routes. State queue only.
class TqDevWorkspace {
public:
    using json = nlohmann::ordered_json;
    using Request = TqDevProtocol::Request;

    explicit TqDevWorkspace(TqDevState& state, TqDevProtocol& protocol);

    // The answer to a request of these areas; nothing for any other command.
    std::optional<json> handle(Request& request);

    // The areas' control routes (see the README); nothing for other paths.
    std::optional<TqDevHttpResponse> control(const TqDevHttpRequest& request,
                                             const std::vector<std::string>& parts,
                                             const json& body);

    // The open-API server: GET /jsv/getTrustJsUrl (the trusted pages) and GET
    // /lop-client/workbenchAppList (the workbench applications) of the
    // organisation whose live session signed the query, as JSON with
    // "errcode" 0; 403 for a query without a valid signature. GET
    // /jsv/checkAPIConfig (a web page's "config" data as the query, which the
    // client does not sign) answers "errcode" 0 with the query echoed under
    // "query", or the next scripted reply (POST /config-check/replies); a
    // configuration whose "appId" names trusted pages must come from one of
    // their origins (its "url"), else "errcode" 40301. A trusted page's
    // "jsUrl" may begin with "{web}", the organisations' own web server.
    TqDevHttpResponse web(const TqDevHttpRequest& request);

private:
    json synchNotice(const TqDevCaller& caller, const json& body);
    json noticeDetail(const TqDevCaller& caller, const json& body);
    json queryNewActivity(const TqDevCaller& caller, const json& body);
    json querySpokesPersons(const TqDevCaller& caller, const json& body);
    json fullTextSearch(const TqDevCaller& caller, const json& body);

    // A notice with its sender and, when the viewer takes part, the
    // viewer's participation.
    json noticeDetailOf(const TqDevWorkspaceItem& notice, const TqDevOrg& org,
                        std::int64_t viewerId);
    json noticeMember(const json& member, const TqDevWorkspaceItem& notice,
                      const std::string& domain);
    json activityOf(const TqDevWorkspaceItem& activity, const std::string& domain);
    // One block of the search: hits of `type` from `start`, at most `count`.
    json searchBlock(const TqDevCaller& caller, std::int64_t type, const std::string& keywords,
                     std::int64_t start, std::int64_t count);

    std::string uniIdOf(std::int64_t userId);

    TqDevHttpResponse checkAPIConfig(const TqDevHttpRequest& request);
    // Why a page's configuration is refused: its "appId" names trusted
    // pages, none of them at the origin of its "url". Nothing for an
    // application the server does not list.
    std::optional<std::string> configRefusal(const json& query);
    // A trusted page's URL with "{web}" as the organisations' web server.
    std::string trustedPageUrl(std::string jsUrl) const;
    std::optional<TqDevHttpResponse> configCheckControl(const TqDevHttpRequest& request,
                                                        const std::vector<std::string>& parts,
                                                        const json& body);

    TqDevState& state_;
    TqDevProtocol& protocol_;
    // The configuration checks' scripted replies, and the queries received.
    std::deque<json> configReplies_;
    json configRequests_ = json::array();
};
