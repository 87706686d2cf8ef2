#pragma once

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
// State queue only.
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

private:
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
    // answers the stored description.
    json store(const Caller& caller, const std::string& id, const json& body,
               const tq::Bytes& bytes);

    TqDevState& state_;
    TqDevProtocol& protocol_;
};
