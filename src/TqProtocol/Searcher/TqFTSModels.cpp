/*
 * Reads a block of search hits by its data type and lists the JSON fields of the search request
 * and answer.
 */
#include "TqProtocol/Searcher/TqFTSModels.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(FTSResultModel, dataType, count, nextStart);
TQ_JSON_FIELDS(TqFTSReqPkg, keywords, searchDataType, start, count);
TQ_JSON_FIELDS(TqFTSResp, searchResultList);

void FTSResultModel::parseJsonData(const nlohmann::ordered_json& json) {
    // The counts come first: the switch below picks the list by dataType. Clearing all three lists
    // keeps hits of an earlier parse out of this page.
    tq::parseProperties(*this, json);
    members.clear();
    contacts.clear();
    richMessages.clear();
    const auto list = json.find("resultList");
    if (list == json.end() || !list->is_array()) {
        return;
    }
    for (const auto& element : *list) {
        if (!element.is_object()) {
            // A skipped element leaves resultCount() below the size of "resultList".
            continue;
        }
        switch (dataType) {
            case kOrgMember:
                members.push_back(std::make_shared<const nlohmann::ordered_json>(element));
                break;
            case kContact:
                contacts.push_back(tq::fromJson<TqModelContact>(element));
                break;
            case kRichMessage:
                richMessages.push_back(tq::fromJson<KwModelRichMessage>(element));
                break;
            default:
                return;
        }
    }
}

std::size_t FTSResultModel::resultCount() const {
    return members.size() + contacts.size() + richMessages.size();
}
