#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqDevArea.h"
#include "TqDevHttp.h"
#include "TqDevProtocol.h"

// The directory area of the dev server, kept in the directory store: the
// organisation entity (14103), the default data (14127), the nodes changed
// since a time (14128), the children of nodes (14129), search (14130), pay
// accounts (14131), configuration (14142), members by id (14144), visible
// member counts (14148), chains (14149), a user's member (14150), rights
// (14151), and cards: query (2109), change (2110), business cards (2128)
// and remarks (2131). It reads the client's bodies as plain JSON and
// answers in the client's wire forms. State queue only.
class TqDevOrgs {
public:
    using json = nlohmann::ordered_json;
    using Request = TqDevProtocol::Request;

    TqDevOrgs(TqDevState& state, TqDevProtocol& protocol);

    // The answer to a request of this area; nothing for any other command.
    std::optional<json> handle(Request& request);

    // The area's control routes (see the README); nothing for other paths.
    std::optional<TqDevHttpResponse> control(const TqDevHttpRequest& request,
                                             const std::vector<std::string>& parts,
                                             const json& body);

private:
    using Caller = TqDevCaller;

    TqDevHttpResponse cardControl(const TqDevHttpRequest& request, bool remarks);

    json defaultData(const Caller& caller, const json& body);
    json modifiedStructs(const Caller& caller, const json& body);
    json entities(const Caller& caller, const json& body);
    json childrenOf(const Caller& caller, const json& body);
    json search(const Caller& caller, const json& body);
    json payAccounts(const Caller& caller);
    json configuration(const Caller& caller);
    json membersById(const Caller& caller, const json& body);
    json countVisible(const Caller& caller, const json& body);
    json chain(const Caller& caller, const json& body);
    json memberOfUser(const Caller& caller, const json& body);
    json authority(const Caller& caller, const json& body);
    json card(const Caller& caller, const json& body);
    json modifyCard(const Caller& caller, const json& body);
    json bizcardDetail(const Caller& caller, const json& body);
    json remark(const Caller& caller, const json& body);
    // PUT /online-clients/{userUniId} {"clientTypes": [...]}, DELETE: back
    // to the live connections.
    TqDevHttpResponse onlineClients(const TqDevHttpRequest& request,
                                    const std::vector<std::string>& parts, const json& body);

    TqDevState& state_;
    TqDevProtocol& protocol_;
};
