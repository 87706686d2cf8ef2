#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqDevHttp.h"
#include "TqDevProtocol.h"
#include "TqDevResourceStore.h"

// The resource area of the dev server, kept in the resource store: whole
// and part uploads (8101), descriptions by id or digest (8103), byte ranges
// with 804 once nothing is left (8104), joining parts in order with their
// digest checked (8105), the part list (8106), server-side copies with 801
// for an id already taken (8107) and file keys sealed under the session
// key (8108). These requests are served only on a short-session connection
// bound to a live session. It also serves the organisations' resource
// download server over HTTPS (signed URLs only) and its control routes.
// State queue only, but for takeOtherHostConnection.
//
// The download server can be scripted to misbehave for its next answers
// (control route /resources/faults): ignore the Range header and answer the
// whole file with 200, drop the connection after some bytes of the body,
// answer a given status, answer a description as text/html, offer a hostile
// Content-Disposition file name, or present the certificate of another host.
struct TqDevResourceFault {
    std::string mode;       // "ignoreRange", "drop", "status", "htmlJson", "disposition"
    std::size_t count = 1;  // answers it applies to
    std::size_t bytes = 0;  // drop: body bytes sent before the connection closes
    int status = 500;       // status: what is answered
    std::string name;       // disposition: the file name offered
};

class TqDevResources {
public:
    using json = nlohmann::ordered_json;
    using Request = TqDevProtocol::Request;

    TqDevResources(TqDevState& state, TqDevProtocol& protocol);

    // The answer to a request of this area; nothing for any other command.
    std::optional<json> handle(Request& request);

    // The area's control routes (see the README); nothing for other paths.
    std::optional<TqDevHttpResponse> control(const TqDevHttpRequest& request,
                                             const std::vector<std::string>& parts,
                                             const json& body);

    // The resource download server: GET /res/info/<id> (the description as
    // JSON) and GET /res/file/<id> (the stored file, ranges answered 206),
    // each with the session's signature in its query.
    TqDevHttpResponse web(const TqDevHttpRequest& request);

    // Whether a connection just accepted by the download server must show
    // the other host's certificate (a script asked for it). Any thread.
    bool takeOtherHostConnection();

private:
    // The resource of the id; for "<id>_<digits>" without one of its own,
    // the picture of "<id>" under the asked id (a sized form of it).
    std::optional<TqDevResource> findSized(std::int64_t orgId, const std::string& id);

    struct Caller {
        TqDevOrg org;
        TqDevSession session;
    };

    json post(const Caller& caller, Request& request);
    json query(const Caller& caller, const json& body);
    json getPart(const Caller& caller, Request& request);
    json complete(const Caller& caller, const json& body);
    json parts(const Caller& caller, const json& body);
    json saveAs(const Caller& caller, const json& body);
    json key(const Caller& caller, const json& body);
    // Stores plain bytes under the id, named and typed as the body says;
    // answers the stored description. `md5`: the bytes' digest when it is
    // known already.
    json store(const Caller& caller, const std::string& id, const json& body,
               const tq::Bytes& bytes, std::string md5 = {});

    // The scripted fault for the next answer of that kind ("file" or
    // "info"), if any; counts it.
    std::optional<TqDevResourceFault> takeFault(bool file);
    TqDevHttpResponse faultRoute(const TqDevHttpRequest& request, const json& body);

    TqDevState& state_;
    TqDevProtocol& protocol_;
    std::deque<TqDevResourceFault> faults_;
    // Bytes of each resource answered so far (socket parts and HTTP bodies),
    // by organisation id and resource id: what a resumed download fetched.
    std::map<std::pair<std::int64_t, std::string>, std::uint64_t> served_;
    std::atomic<std::size_t> otherHostConnections_{0};
};
