/*
 * Implements the dev server's workspace: notices, group activities, spokespersons, full-text
 * search and the open-API server with its trusted pages and workbench list. Client requests enter
 * through handle, which routes them by request type; open-API calls enter through web, and the
 * control API through control. They share the item store state_.workspace, where control writes
 * notices, activities and lists that the other two read. Items carry a `changed` value, and the
 * methods that synchronise send what is newer than the value the client brings. Replies scripted
 * through configCheckControl are used up by checkAPIConfig.
 */
#include "TqDevWorkspace.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "Platform/TqClock.h"
#include "TqDevArea.h"
#include "TqDevContactStore.h"
#include "TqDevContacts.h"
#include "TqDevFields.h"
#include "TqDevMessageStore.h"
#include "TqDevOrgStore.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/URLHelper.h"

using json = nlohmann::ordered_json;
using namespace tqdev;
using Store = TqDevWorkspaceStore;

namespace {

// Bounds of what one request may ask for.
constexpr std::int64_t kMaxActivities = 200;
constexpr std::int64_t kMaxSpokesPersons = 200;
constexpr std::int64_t kMaxSearchPage = 100;
// Used when a search asks for zero or fewer hits; a positive count is kept up to kMaxSearchPage.
constexpr std::int64_t kDefaultSearchPage = 20;
// A request that names more types is refused as a whole, not shortened.
constexpr std::size_t kMaxSearchTypes = 8;

// The search types the server knows.
constexpr std::int64_t kSearchMembers = 0;
constexpr std::int64_t kSearchContacts = 1;
constexpr std::int64_t kSearchRichMessages = 5;

// Spokespersons: the user's subscriptions, or a search.
constexpr std::int64_t kListSubscribed = 1;

// The open-API server's answer to a page configuration from outside the
// application's trusted pages.
constexpr std::int64_t kConfigOutsideTrustedPage = 40301;

// Notice synchronisation actions.
constexpr int kActionNew = 0;
constexpr int kActionRemoved = 1;
constexpr int kActionChanged = 2;

// A plain byte search: case matters, and an empty keyword is found in any text, so callers that
// want no hits for it must test for it themselves. A missing or non-text field does not match.
bool holds(const json& entry, const char* key, const std::string& keyword) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() &&
           found->get_ref<const std::string&>().find(keyword) != std::string::npos;
}

// Wrapping the value in json makes the comparison go by number, whether the stored element is
// signed or unsigned. Anything but an array holds nothing.
bool listHolds(const json& list, std::int64_t value) {
    return list.is_array() && std::find(list.begin(), list.end(), json(value)) != list.end();
}

// The notice's participants that are users of `role`.
std::int64_t countMembers(const json& members, const char* role, const char* flag) {
    return std::count_if(members.begin(), members.end(), [&](const json& m) {
        return m.value("roleCode", std::string()) == role && m.value(flag, 0) != 0;
    });
}

// The pointer leads into `members`, so it is good only while that array lives unchanged. If a user
// has several entries the first wins; for a notice made by control that is the creator's.
const json* memberOf(const json& members, std::int64_t userId) {
    for (const auto& member : members) {
        if (member.value("userId", std::int64_t{0}) == userId) {
            return &member;
        }
    }
    return nullptr;
}

}  // namespace

TqDevWorkspace::TqDevWorkspace(TqDevState& state, TqDevProtocol& protocol)
    : state_(state), protocol_(protocol) {}

std::optional<json> TqDevWorkspace::handle(Request& request) {
    using W = TqDevWorkspace;
    // Pairs each request type with a lambda that forwards to its method. The table can be static
    // because the lambdas capture nothing and get the workspace as an argument. A new request type
    // needs a row here.
    static const TqDevRoute<W> kRoutes[] = {
        {kSynchNotice, [](W& w, const auto& c, const auto& b) { return w.synchNotice(c, b); }},
        {kQueryNoticeDetail,
         [](W& w, const auto& c, const auto& b) { return w.noticeDetail(c, b); }},
        {kQueryNewActivity,
         [](W& w, const auto& c, const auto& b) { return w.queryNewActivity(c, b); }},
        {kQuerySubscribeSpokesPersons,
         [](W& w, const auto& c, const auto& b) { return w.querySpokesPersons(c, b); }},
        {kFullTextSearch,
         [](W& w, const auto& c, const auto& b) { return w.fullTextSearch(c, b); }},
    };
    return tqDevRouteRequest(*this, kRoutes, state_, protocol_, request);
}

// An id the store does not know gives an empty string, so a notice by an unknown creator can still
// be sent.
std::string TqDevWorkspace::uniIdOf(std::int64_t userId) {
    const auto user = state_.store->userById(userId);
    return user ? user->userUniId : std::string();
}

// --- Notices ----------------------------------------------------------------

json TqDevWorkspace::noticeMember(const json& member, const TqDevWorkspaceItem& notice,
                                  const std::string& domain) {
    // A participant whose user is not in the store is still listed, with an empty userUniId and
    // name. Missing fields read as 0 or empty text, which is how a creator's entry, stored without
    // status and readStatus, gets its zeros.
    const auto user = state_.store->userById(member.value("userId", std::int64_t{0}));
    return {{"id", member.value("memberId", std::int64_t{0})},
            // What the participant's own record says of its notice; the
            // client takes the notice's own key instead.
            {"noticeUniId", std::to_string(notice.itemId) + "@" + domain},
            {"userUniId", user ? user->userUniId : std::string()},
            {"roleCode", member.value("roleCode", std::string())},
            {"status", member.value("status", 0)},
            {"confirmedTime", member.value("confirmedTime", std::int64_t{0})},
            {"readStatus", member.value("readStatus", 0)},
            {"readTime", member.value("readTime", std::int64_t{0})},
            {"name", user ? user->name : std::string()},
            {"orgName", domain}};
}

// Builds the notice as one viewer sees it: the entity with counts worked out from the member list,
// then the creator's entry and the viewer's own. viewerId must be a user id within `org`, as the
// members are stored by that id. creatorMember or selfMember is left out when there is no such
// member.
json TqDevWorkspace::noticeDetailOf(const TqDevWorkspaceItem& notice, const TqDevOrg& org,
                                    std::int64_t viewerId) {
    const json& body = notice.body;
    const json members = body.value("members", json::array());
    const json topics = body.value("topics", json::array());
    std::int64_t receivers = 0;
    std::int64_t lastConfirm = 0;
    // The creator is a member too but must not raise the number of receivers. lastConfirm ends as
    // the latest confirmedTime among the receivers, or stays 0 while none has one.
    for (const auto& member : members) {
        if (member.value("roleCode", std::string()) == "NOTICE-RECEIVER") {
            ++receivers;
            lastConfirm = std::max(lastConfirm, member.value("confirmedTime", std::int64_t{0}));
        }
    }
    // Also the lower bound for modifyTime below, so a notice that has no modifyTime of its own
    // shows its creation time there.
    const std::int64_t createTime = body.value("createTime", std::int64_t{0});
    json entity = {
        {"id", notice.itemId},
        {"recordDomain", org.domain},
        {"uuid", "notice-" + std::to_string(org.orgId) + "-" + std::to_string(notice.itemId)},
        {"title", body.value("title", std::string())},
        {"content", body.value("content", std::string())},
        {"realName", 0},
        {"createTime", createTime},
        {"modifyTime", std::max(createTime, body.value("modifyTime", std::int64_t{0}))},
        {"status", body.value("status", 0)},
        {"creatorUniId", uniIdOf(body.value("creator", std::int64_t{0}))},
        {"topicCount", topics.size()},
        {"receiverMemberCount", receivers},
        {"confirmCount", countMembers(members, "NOTICE-RECEIVER", "confirmedTime")},
        {"readCount", countMembers(members, "NOTICE-RECEIVER", "readStatus")},
        {"replyCount", 0},
        {"lastReplyTime", 0},
        {"lastConfirmTime", lastConfirm},
        {"sortedTime", notice.changed},
        {"attachmentType", 0},
        {"topicList", topics},
        {"appType", 0},
        {"sendType", 0},
        {"expiresType", 0},
        {"expiresDate", 0},
        {"modifyReSend", 0},
    };
    json detail = {{"noticeEntity", std::move(entity)}};
    for (const auto& member : members) {
        if (member.value("roleCode", std::string()) == "NOTICE-CREATOR") {
            detail["creatorMember"] = noticeMember(member, notice, org.domain);
            break;
        }
    }
    if (const json* self = memberOf(members, viewerId)) {
        detail["selfMember"] = noticeMember(*self, notice, org.domain);
    }
    return detail;
}

// Sends the notices of the caller's organisation that changed after lastQueryTime and have the
// caller among their members. With lastQueryTime 100 and notices changed at 90, 120 and 150, the
// last two go out and serverTime is 150.
json TqDevWorkspace::synchNotice(const TqDevCaller& caller, const json& body) {
    const auto since = tqDevInteger(body, "lastQueryTime", true);
    if (!since) {
        return tqDevFailure(kBadRequest);
    }
    json commands = json::array();
    // Starts at the client's own value so that it cannot go back; with nothing to send, the client
    // gets the same time again and asks from there.
    std::int64_t serverTime = *since;
    for (const auto& notice : state_.workspace->items(caller.org.orgId, Store::kNotice)) {
        // An equal value counts as already sent, because serverTime in a reply with notices is the
        // `changed` of the newest one.
        if (notice.changed <= *since ||
            !memberOf(notice.body.value("members", json::array()), caller.user.userId)) {
            continue;
        }
        serverTime = std::max(serverTime, notice.changed);
        // Removal is tested first: a notice both created and withdrawn since the last query goes
        // out as removed, not as new. One created at 80 and changed at 120 is "changed" for a
        // client that asks from 100.
        const bool isNew = notice.body.value("createTime", std::int64_t{0}) > *since;
        commands.push_back(
            {{"action", notice.removed ? kActionRemoved : (isNew ? kActionNew : kActionChanged)},
             {"noticeDetail", noticeDetailOf(notice, caller.org, caller.user.userId)}});
    }
    return tqDevSuccess({{"serverTime", serverTime}, {"synchNoticeCmds", std::move(commands)}});
}

json TqDevWorkspace::noticeDetail(const TqDevCaller& caller, const json& body) {
    const auto noticeId = tqDevInteger(body, "noticeId", true);
    // The notice's organisation travels as the record domain.
    const auto org = state_.store->organisation(tqDevText(body, "recordDomain"));
    if (!noticeId || !org) {
        return tqDevFailure(kBadRequest);
    }
    // Unknown and withdrawn notices get the same answer here; it is synchNotice that reports the
    // withdrawal.
    const auto notice = state_.workspace->item(org->orgId, Store::kNotice, *noticeId);
    if (!notice || notice->removed) {
        return tqDevFailure(kNoSuchNotice);
    }
    // The notice may belong to another organisation than the one the caller is logged in to, and
    // its members are user ids of that organisation. recordIn finds the caller's record there;
    // without one the viewer id is 0.
    const auto reader = state_.store->recordIn(caller.user, org->orgId);
    return tqDevSuccess(
        {{"noticeDetail", noticeDetailOf(*notice, *org, reader ? reader->userId : 0)}});
}

// --- Activities -------------------------------------------------------------

json TqDevWorkspace::activityOf(const TqDevWorkspaceItem& activity, const std::string& domain) {
    // Works on a copy of the stored body. User ids are taken out and replaced by userUniId and the
    // login name, which is the user's mobile number; other keys, such as title and
    // activityOptions, go to the client as stored.
    json out = activity.body;
    const std::int64_t creator = out.value("creator", std::int64_t{0});
    out.erase("creator");
    const auto user = state_.store->userById(creator);
    out["id"] = activity.itemId;
    out["creatorUniId"] = user ? user->userUniId : std::string();
    out["creatorLoginName"] = user ? user->mobile : std::string();
    out["recordDomain"] = domain;
    // Records name their members by user id in the store.
    for (const char* key : {"activityRecords", "userActivityRecords"}) {
        // Both arrays are rebuilt from copies of their records. A missing one comes out as an
        // empty array, so the client finds both keys in each activity.
        json records = json::array();
        for (json record : out.value(key, json::array())) {
            const auto member = state_.store->userById(record.value("user", std::int64_t{0}));
            record.erase("user");
            record["userUniId"] = member ? member->userUniId : std::string();
            record["loginName"] = member ? member->mobile : std::string();
            record["recordDomain"] = domain;
            records.push_back(std::move(record));
        }
        out[key] = std::move(records);
    }
    return out;
}

// Returns the activities of one group that changed after lastSynchTime, and only to members of
// that group. A negative category means all categories.
json TqDevWorkspace::queryNewActivity(const TqDevCaller& caller, const json& body) {
    const auto since = tqDevInteger(body, "lastSynchTime", false);
    const auto count = tqDevInteger(body, "count", false);
    const auto qunId = tqDevInteger(body, "qunId", true);
    const auto category = tqDevInteger(body, "category", false);
    if (!since || !count || !qunId || !category) {
        return tqDevFailure(kBadRequest);
    }
    // The group's organisation travels as the record domain.
    const auto org = state_.store->organisation(tqDevText(body, "recordDomain"));
    const auto group =
        org && state_.messages ? state_.messages->group(org->orgId, *qunId) : std::nullopt;
    // One answer covers an unknown organisation, an absent message store and an unknown group.
    // Past this point both `org` and `group` are set.
    if (!group) {
        return tqDevFailure(kNoSuchDialog);
    }
    // The group lists its members by their user ids in its own organisation, so the caller is
    // first mapped to the record there.
    const auto member = state_.store->recordIn(caller.user, org->orgId);
    if (!member || std::find(group->members.begin(), group->members.end(), member->userId) ==
                       group->members.end()) {
        return tqDevFailure(kNotAllowed);
    }
    // A count of 0 or less asks for as many as are allowed, 200; a count of 500 is cut to 200 as
    // well.
    const std::int64_t limit = *count > 0 ? std::min(*count, kMaxActivities) : kMaxActivities;
    json list = json::array();
    std::int64_t lastSynchTime = *since;
    for (const auto& activity : state_.workspace->items(org->orgId, Store::kActivity)) {
        // The limit counts matches, not the items looked at, so activities of other groups do not
        // use it up.
        if (static_cast<std::int64_t>(list.size()) >= limit) {
            break;
        }
        if (activity.removed || activity.changed <= *since ||
            activity.body.value("qunId", std::int64_t{0}) != *qunId ||
            (*category >= 0 && activity.body.value("category", std::int64_t{0}) != *category)) {
            continue;
        }
        // The client asks from this value next time, so items() has to yield activities by rising
        // `changed`, or a full page would make it miss some. With count 2 and changes at 10, 20
        // and 30, the first reply ends at 20 and the next one brings the third.
        lastSynchTime = activity.changed;
        list.push_back(activityOf(activity, org->domain));
    }
    return tqDevSuccess({{"lastSynchTime", lastSynchTime}, {"activitys", std::move(list)}});
}

// --- Spokespersons ----------------------------------------------------------

json TqDevWorkspace::querySpokesPersons(const TqDevCaller& caller, const json& body) {
    const auto operation = tqDevInteger(body, "operationType", false);
    const auto limit = tqDevInteger(body, "limit", false);
    if (!operation || !limit) {
        return tqDevFailure(kBadRequest);
    }
    const std::string keyword = tqDevText(body, "keyWord");
    // There is no position to continue from, so what lies beyond this limit is not reached by
    // asking again.
    const std::int64_t most = *limit > 0 ? std::min(*limit, kMaxSpokesPersons) : kMaxSpokesPersons;
    json list = json::array();
    for (const auto& item : state_.workspace->items(caller.org.orgId, Store::kSpokesPerson)) {
        if (static_cast<std::int64_t>(list.size()) >= most) {
            break;
        }
        json entry = item.body;
        // Needed in both modes: it selects the entries when operationType is 1, and it fills
        // isSubscribed in a search too.
        const bool subscribed =
            listHolds(entry.value("subscribers", json::array()), caller.user.userId);
        // An operationType other than 1 is a search, limited to entries with canBeSearched set. An
        // empty keyWord then finds each such entry that has a name or loginName, because holds
        // matches an empty text.
        const bool found = *operation == kListSubscribed ? subscribed
                                                         : entry.value("canBeSearched", 0) != 0 &&
                                                               (holds(entry, "name", keyword) ||
                                                                holds(entry, "loginName", keyword));
        if (item.removed || !found) {
            continue;
        }
        // `entry` is a copy, so the store keeps its subscribers. The client learns of its own
        // subscription alone, through isSubscribed.
        entry.erase("subscribers");
        entry.erase("id");
        entry["orgId"] = caller.org.orgId;
        entry["isSubscribed"] = subscribed ? 1 : 0;
        entry["recordDomain"] = caller.org.domain;
        list.push_back(std::move(entry));
    }
    return tqDevSuccess(
        {{"spokespersons", std::move(list)}, {"serverSynchTime", TqClock::shared().wallMillis()}});
}

// --- Full-text search -------------------------------------------------------

json TqDevWorkspace::searchBlock(const TqDevCaller& caller, std::int64_t type,
                                 const std::string& keywords, std::int64_t start,
                                 std::int64_t count) {
    // A negative start asks for the first page.
    const std::int64_t from = std::max<std::int64_t>(start, 0);
    // Members are paged by their store, the other types by cutting a list of hits further down. In
    // both cases nextStart is the position to ask from for the following page.
    if (type == kSearchMembers && state_.orgs) {
        // Every member of the organisation's directory, paged by the store.
        auto page =
            state_.orgs->searchMembers(caller.org.orgId, keywords, from, count, caller.org.domain);
        const auto found = static_cast<std::int64_t>(page.members.size());
        return {{"dataType", type},
                {"count", page.total},
                {"nextStart", from + found},
                {"resultList", std::move(page.members)}};
    }
    std::vector<json> hits;
    // The keyword test keeps an empty search from returning every contact or message. An unknown
    // type, or contacts without their store, is no error: `hits` stays empty and so does the
    // block.
    if (!keywords.empty() && type == kSearchContacts && state_.contacts) {
        for (const auto& contact :
             state_.contacts->contactsOf(caller.org.orgId, caller.user.userId)) {
            // The match is made on the view the client receives, so a hit can be explained by what
            // it shows.
            json view = protocol_.contacts().contactView(caller.org, contact);
            if (holds(view, "name", keywords) || holds(view, "mobile", keywords) ||
                holds(view, "remarks", keywords)) {
                hits.push_back(std::move(view));
            }
        }
    } else if (!keywords.empty() && type == kSearchRichMessages) {
        for (const auto& item : state_.workspace->items(caller.org.orgId, Store::kRichMessage)) {
            if (!item.removed &&
                (holds(item.body, "title", keywords) || holds(item.body, "summary", keywords))) {
                hits.push_back(item.body);
            }
        }
    }
    const auto total = static_cast<std::int64_t>(hits.size());
    // Both ends are held within the hits. With 45 hits, start 40 and count 20 give positions 40 to
    // 44 and nextStart 45; start 60 gives an empty page and also nextStart 45. The "count" in the
    // answer is the 45, not the size of the page.
    const std::int64_t first = std::min(from, total);
    const std::int64_t last = std::min(total, first + count);
    json page = json::array();
    for (std::int64_t i = first; i < last; ++i) {
        page.push_back(std::move(hits[static_cast<std::size_t>(i)]));
    }
    return {{"dataType", type}, {"count", total}, {"nextStart", last}, {"resultList", page}};
}

json TqDevWorkspace::fullTextSearch(const TqDevCaller& caller, const json& body) {
    // Signed: a negative start asks for the first page.
    const auto start = tqDevInteger(body, "start", false);
    const auto count = tqDevInteger(body, "count", false);
    const auto types = body.find("searchDataType");
    if (!start || !count || types == body.end() || !types->is_array() ||
        types->size() > kMaxSearchTypes) {
        return tqDevFailure(kBadRequest);
    }
    const std::string keywords = tqDevText(body, "keywords");
    // A count of 0 or less gives 20 hits a page, 50 stays 50, and 500 is cut to 100.
    const std::int64_t page = *count > 0 ? std::min(*count, kMaxSearchPage) : kDefaultSearchPage;
    json blocks = json::array();
    for (const auto& type : *types) {
        // tqDevInteger reads a named field of an object, so the array's element is wrapped in one.
        // A single bad type refuses the whole request, even when earlier blocks are done.
        const json holder = {{"type", type}};
        const auto value = tqDevInteger(holder, "type", false);
        if (!value) {
            return tqDevFailure(kBadRequest);
        }
        // The blocks keep the order of searchDataType and share one start and one page size; a
        // type named twice is searched twice.
        blocks.push_back(searchBlock(caller, *value, keywords, *start, page));
    }
    return tqDevSuccess({{"searchResultList", std::move(blocks)}});
}

// --- The open-API server ----------------------------------------------------

std::string TqDevWorkspace::trustedPageUrl(std::string jsUrl) const {
    // "{web}" stands for the organisations' own web server, whose port
    // changes from run to run.
    static constexpr std::string_view kWebMark = "{web}";
    const std::string web = state_.webServer();
    // The search resumes behind the inserted text, so what was put in is not scanned again and the
    // loop must end. An address without the mark comes back unchanged.
    for (auto at = jsUrl.find(kWebMark); at != std::string::npos;
         at = jsUrl.find(kWebMark, at + web.size())) {
        jsUrl.replace(at, kWebMark.size(), web);
    }
    return jsUrl;
}

// nullopt accepts the configuration: when there is no appId as text, when the application has no
// trusted-page entry in any organisation, and when the page's origin equals that of an entry. A
// listed application whose url is missing, has no origin or has a different one gets the refusal
// text.
std::optional<std::string> TqDevWorkspace::configRefusal(const json& query) {
    const auto appId = query.find("appId");
    if (appId == query.end() || !appId->is_string() || state_.workspace == nullptr) {
        return std::nullopt;
    }
    const auto url = query.find("url");
    const auto origin = url != query.end() && url->is_string()
                            ? URLHelper::originOfUrl(url->get<std::string>())
                            : std::nullopt;
    bool listed = false;
    // The query is not tied to an organisation here, so the entries of all of them are searched,
    // and one match is enough.
    for (const auto& org : state_.store->organisations()) {
        for (const auto& item : state_.workspace->items(org.orgId, Store::kTrustedPage)) {
            if (item.removed || item.body.value("appId", json()) != *appId) {
                continue;
            }
            listed = true;
            // Only the origins are compared, so an entry for one page covers other paths on the
            // same server. The "{web}" mark has to be filled in first, as the page reports its
            // real address.
            const auto page =
                URLHelper::originOfUrl(trustedPageUrl(item.body.value("jsUrl", std::string())));
            if (origin && page && *origin == *page) {
                return std::nullopt;
            }
        }
    }
    if (!listed) {
        return std::nullopt;
    }
    return "the page's \"url\" is not on a trusted page of \"" + appId->get<std::string>() + "\"";
}

// Answers a page's configuration check. Replies scripted through the control API come first, one
// for each call in the order they were queued; with none waiting, configRefusal decides.
TqDevHttpResponse TqDevWorkspace::checkAPIConfig(const TqDevHttpRequest& request) {
    json query = json::object();
    for (const auto& [name, value] : request.query) {
        query[name] = value;
    }
    // Recorded before an answer is chosen, so scripted failures and refusals are in the record
    // too. It stores a copy of the query, which the accepting reply below moves away.
    configRequests_.push_back({{"path", request.path}, {"query", query}});
    if (configReplies_.empty()) {
        if (const auto refusal = configRefusal(query)) {
            TQLOG_INFO("open-API server: a page's configuration refused: %s", refusal->c_str());
            // The refusal travels in errcode under HTTP status 200, just as an acceptance does
            // with errcode 0.
            return {200, {{"errcode", kConfigOutsideTrustedPage}, {"errmsg", *refusal}}};
        }
        return {200, {{"errcode", 0}, {"errmsg", "ok"}, {"query", std::move(query)}}};
    }
    // {"body": {...}} answers that JSON, {"status": n} an HTTP failure and
    // {"text": "..."} a body that is no JSON.
    const json reply = std::move(configReplies_.front());
    configReplies_.pop_front();
    if (const auto status = reply.find("status"); status != reply.end()) {
        return tqDevHttpError(status->get<int>(), "scripted failure");
    }
    if (const auto text = reply.find("text"); text != reply.end()) {
        TqDevHttpResponse response;
        response.raw = text->get<std::string>();
        // The label stays JSON whatever the text is, so the client meets a body that breaks its
        // promise.
        response.contentType = "application/json";
        return response;
    }
    return {200, reply.value("body", json::object())};
}

TqDevHttpResponse TqDevWorkspace::web(const TqDevHttpRequest& request) {
    // Answered before a signer is looked for; the two list routes below need one.
    if (request.path == "/jsv/checkAPIConfig") {
        return request.method == "GET" ? checkAPIConfig(request) : tqDevHttpError(405, "GET only");
    }
    const bool pages = request.path == "/jsv/getTrustJsUrl";
    const bool workbench = request.path == "/lop-client/workbenchAppList";
    if (!pages && !workbench) {
        return tqDevHttpError(404,
                              "the open-API server serves /jsv/getTrustJsUrl, "
                              "/jsv/checkAPIConfig and /lop-client/workbenchAppList");
    }
    if (request.method != "GET") {
        return tqDevHttpError(405, "GET only");
    }
    std::string why;
    // The signer settles whose lists are served: the organisation and the user come from it, not
    // from a query parameter. On failure `why` holds the reason, which is both logged and
    // returned.
    const auto signer = tqDevSignerOf(*state_.store, request, why);
    if (!signer) {
        TQLOG_INFO("open-API server: %s refused: %s", request.path.c_str(), why.c_str());
        return {403, {{"errcode", 403}, {"errmsg", why}}};
    }
    const TqDevOrg& org = signer->org;
    const std::string userUniId = uniIdOf(signer->session.userId);
    json list = json::array();
    for (const auto& item :
         state_.workspace->items(org.orgId, pages ? Store::kTrustedPage : Store::kWorkbenchApp)) {
        json entry = item.body;
        // Trusted pages get the signer's userUniId and a real address in place of the "{web}"
        // mark; workbench entries go out as stored.
        if (pages) {
            entry["userUniId"] = userUniId;
            entry["jsUrl"] = trustedPageUrl(entry.value("jsUrl", std::string()));
        }
        list.push_back(std::move(entry));
    }
    return {200, {{"errcode", 0}, {"errmsg", "ok"}, {pages ? "trustJsUrl" : "result", list}}};
}

// --- Control routes ---------------------------------------------------------

std::optional<TqDevHttpResponse> TqDevWorkspace::control(const TqDevHttpRequest& request,
                                                         const std::vector<std::string>& parts,
                                                         const json& body) {
    // Tried first because its routes need neither a domain nor the workspace store.
    if (auto reply = configCheckControl(request, parts, body)) {
        return reply;
    }
    const std::string first = parts.empty() ? std::string() : parts[0];
    const bool lists = parts.size() == 1 && (first == "trusted-pages" || first == "workbench");
    const bool notices = first == "notices" && (parts.size() == 1 || parts.size() == 2);
    const bool activities = parts.size() == 1 && first == "activities";
    // Settled before anything is checked, so a path for another handler gets nullopt and not an
    // error about a missing domain.
    if (!lists && !notices && !activities) {
        return std::nullopt;
    }
    if (state_.workspace == nullptr) {
        return tqDevHttpError(409, "no workspace store");
    }
    TqDevFields fields(body);
    const auto queryDomain = request.query.find("domain");
    // The query's domain wins, and the body is asked only when there is none, so GET and DELETE
    // can do without a body.
    const std::string domain =
        queryDomain != request.query.end() ? queryDomain->second : fields.text("domain", true);
    if (!fields.ok()) {
        return fields.refusal();
    }
    const auto org = state_.store->organisation(domain);
    if (!org) {
        return tqDevRefusal("domain", "\"domain\" names an organisation");
    }
    if (lists) {
        // PUT {"domain", "list": [...]} replaces the organisation's list.
        const char* kind = first == "trusted-pages" ? Store::kTrustedPage : Store::kWorkbenchApp;
        // After a PUT the code goes on to the listing, so the reply shows the list as the store
        // now holds it. The bodies come back as kept, with the "{web}" mark not filled in.
        if (request.method == "PUT") {
            const json& list = fields.list("list", true);
            if (!fields.ok()) {
                return fields.refusal();
            }
            if (!state_.workspace->replaceAll(org->orgId, kind, list)) {
                return tqDevHttpError(500, "the list could not be stored");
            }
        } else if (request.method != "GET") {
            return tqDevHttpError(405, "GET or PUT");
        }
        json out = json::array();
        for (const auto& item : state_.workspace->items(org->orgId, kind)) {
            out.push_back(item.body);
        }
        return TqDevHttpResponse{200, {{"list", out}}};
    }
    if (notices && parts.size() == 2) {
        // DELETE /notices/{id}?domain=…: the notice is withdrawn.
        if (request.method != "DELETE") {
            return tqDevHttpError(405, "DELETE");
        }
        // Parsing with exceptions turned off makes a path part that is not JSON a discarded value
        // where it would otherwise throw.
        const json holder = {{"id", json::parse(parts[1], nullptr, false)}};
        const auto id = tqDevInteger(holder, "id", true);
        auto notice = id ? state_.workspace->item(org->orgId, Store::kNotice, *id) : std::nullopt;
        if (!notice) {
            return tqDevHttpError(404, "no such notice");
        }
        // The notice is marked and not deleted, because synchNotice needs the stored item to tell
        // its members of the removal. `changed` is read after put, so the reply shows the value
        // that put leaves.
        notice->removed = true;
        state_.workspace->put(*notice);
        return TqDevHttpResponse{200, {{"noticeId", notice->itemId}, {"changed", notice->changed}}};
    }
    if (request.method != "POST") {
        return tqDevHttpError(405, "POST");
    }
    // The whole 64-bit range is let through because the isMember test below decides whether the
    // user exists.
    const auto from = fields.integer("from", std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max());
    const std::string title = fields.text("title");
    const std::string content = fields.text("content");
    if (!fields.ok()) {
        return fields.refusal();
    }
    if (!state_.store->isMember(org->orgId, from)) {
        return tqDevRefusal("from", "\"from\" is a user of the organisation");
    }
    TqDevWorkspaceItem item;
    item.orgId = org->orgId;
    if (notices) {
        // POST {"domain", "from", "to": [users], "title", "content"}: a new notice.
        const json& to = fields.list("to", true);
        if (!fields.ok() || to.empty()) {
            return tqDevRefusal("to", "\"to\" lists the receivers' user ids");
        }
        json members = json::array();
        item.kind = Store::kNotice;
        item.itemId = state_.workspace->nextId(org->orgId, item.kind);
        // Member ids are derived from the notice's id: notice 7 gives 701 to its creator, then
        // 702, 703 and so on to the receivers in the order of "to".
        std::int64_t memberId = item.itemId * 100;
        members.push_back(
            {{"memberId", ++memberId}, {"userId", from}, {"roleCode", "NOTICE-CREATOR"}});
        for (const auto& receiver : to) {
            const json holder = {{"id", receiver}};
            // Nothing has been put in the store yet, so a bad receiver anywhere in the list leaves
            // no half-made notice behind.
            const auto user = tqDevInteger(holder, "id", true);
            if (!user || !state_.store->isMember(org->orgId, *user)) {
                return tqDevRefusal("to", "\"to\" lists user ids of the organisation");
            }
            // A receiver starts unread and, having no confirmedTime, unconfirmed. The sender may
            // be listed in "to" as well and then has two entries, the creator's first.
            members.push_back({{"memberId", ++memberId},
                               {"userId", *user},
                               {"roleCode", "NOTICE-RECEIVER"},
                               {"status", 0},
                               {"readStatus", 0}});
        }
        item.body = {{"creator", from},
                     {"title", title},
                     {"content", content},
                     {"createTime", TqClock::shared().wallMillis()},
                     {"members", std::move(members)}};
    } else {
        // POST {"domain", "qunId", "from", "category", "title", "content",
        // "activityOptions"}: a new activity of a group.
        const auto qunId = fields.integer("qunId", 1, std::numeric_limits<std::int64_t>::max());
        const auto category = fields.integer("category", std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max());
        const json& options = fields.list("activityOptions");
        if (!fields.ok()) {
            return fields.refusal();
        }
        // The group has to exist in this organisation, because queryNewActivity looks it up there
        // before it returns any activity.
        if (!state_.messages || !state_.messages->group(org->orgId, qunId)) {
            return tqDevRefusal("qunId", "\"qunId\" names a group of the organisation");
        }
        item.kind = Store::kActivity;
        item.itemId = state_.workspace->nextId(org->orgId, item.kind);
        // activityOf later sends a copy of this body to the client, replacing `creator`, a user
        // id, with the user's public names.
        item.body = {{"qunId", qunId},
                     {"category", category},
                     {"creator", from},
                     {"title", title},
                     {"content", content},
                     {"createTime", TqClock::shared().wallMillis()},
                     {"activityOptions", options}};
    }
    // Stores either kind of item. The `changed` in the reply is read after put and can be compared
    // with the times that clients synchronise from.
    if (!state_.workspace->put(item)) {
        return tqDevHttpError(500, "it could not be stored");
    }
    return TqDevHttpResponse{200, {{"id", item.itemId}, {"changed", item.changed}}};
}

std::optional<TqDevHttpResponse> TqDevWorkspace::configCheckControl(
    const TqDevHttpRequest& request, const std::vector<std::string>& parts, const json& body) {
    // These routes queue replies for checkAPIConfig and show or clear the calls it recorded. Once
    // the first part matches, an unknown second part gets the 405 at the end, which names the
    // routes, and not nullopt.
    if (parts.size() != 2 || parts[0] != "config-check") {
        return std::nullopt;
    }
    if (parts[1] == "replies" && request.method == "POST") {
        const auto replies = body.find("replies");
        if (replies == body.end() || !replies->is_array()) {
            return tqDevRefusal("replies", "\"replies\" is an array");
        }
        // The whole array is checked before anything is queued, so one bad reply leaves the queue
        // as it was.
        for (const auto& reply : *replies) {
            const bool status = reply.contains("status") && reply["status"].is_number_integer() &&
                                reply["status"].get<int>() >= 400 &&
                                reply["status"].get<int>() <= 599;
            const bool text = reply.contains("text") && reply["text"].is_string();
            const bool answer = reply.contains("body") && reply["body"].is_object();
            // The three flags add up as 0 or 1 each, so exactly one must hold, and size() rules
            // out further keys. {"status": 503} passes; {"status": 200} does not, nor does a
            // status together with a text.
            if (!reply.is_object() || status + text + answer != 1 || reply.size() != 1) {
                return tqDevRefusal("replies",
                                    "each reply is {\"body\": {...}}, {\"status\": 400 to 599} "
                                    "or {\"text\": \"...\"}");
            }
        }
        for (const auto& reply : *replies) {
            configReplies_.push_back(reply);
        }
        // Counts all replies still waiting, those of earlier calls included.
        return TqDevHttpResponse{200, {{"waiting", configReplies_.size()}}};
    }
    if (parts[1] == "requests" && request.method == "GET") {
        return TqDevHttpResponse{200, {{"requests", configRequests_}}};
    }
    if (parts[1] == "requests" && request.method == "DELETE") {
        // Clears the recorded calls only; scripted replies that are still waiting stay in the
        // queue.
        configRequests_ = json::array();
        return TqDevHttpResponse{200, json::object()};
    }
    return tqDevHttpError(
        405,
        "config-check routes: POST /config-check/replies, GET or DELETE /config-check/requests");
}
