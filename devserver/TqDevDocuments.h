#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "TqDevArea.h"
#include "TqDevDocumentStore.h"

// The document area of the dev server (my documents), kept in the
// document store: creating a document from an uploaded resource (13101),
// pages before a document (13102), deleting (13103) and keeping a received
// resource (13104). Each user sees only their own documents. State queue
// only.
class TqDevDocuments {
public:
    using json = nlohmann::ordered_json;

    TqDevDocuments(TqDevState& state, TqDevProtocol& protocol);

    // The answer to a request of this area; nothing for any other command.
    std::optional<json> handle(TqDevProtocol::Request& request);

private:
    json create(const TqDevCaller& caller, const json& body);
    json page(const TqDevCaller& caller, const json& body);
    json remove(const TqDevCaller& caller, const json& body);
    json saveToMine(const TqDevCaller& caller, const json& body);

    json view(const TqDevOrg& org, const TqDevDocument& document);
    json store(const TqDevCaller& caller, TqDevDocument document);

    TqDevState& state_;
    TqDevProtocol& protocol_;
};
