#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/UserMessage/TqMessageContentModels.h"
#include "TqProtocol/Util/TqJsonModel.h"

// One block of a server search: the hits of one data type, one page of
// them, with the server's total and where the next page starts.
struct FTSResultModel {
    TQ_JSON_MODEL(FTSResultModel);

    // The data types the client reads hits of.
    static constexpr std::int32_t kOrgMember = 0;
    static constexpr std::int32_t kContact = 1;
    static constexpr std::int32_t kRichMessage = 5;

    std::int32_t dataType = 0;
    // The hits of the type the server has in all.
    std::int32_t count = 0;
    std::int64_t nextStart = 0;

    // The page's hits, in the server's order, in the list of the block's
    // type; a type the client does not know keeps none. Organisation
    // members stay as the server sent them, for the directory's member
    // model to read.
    std::vector<std::shared_ptr<const nlohmann::ordered_json>> members;
    std::vector<TqModelContact> contacts;
    std::vector<KwModelRichMessage> richMessages;

    // The counts, then each element of "resultList" by the block's type.
    void parseJsonData(const nlohmann::ordered_json& json);
    // How many hits the page holds.
    std::size_t resultCount() const;
};

// 25101: a search of the organisation's directory, the user's contacts and
// rich messages, in pages.
class TqFTSReqPkg : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqFTSReqPkg, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 25101; }
    TqFTSReqPkg() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> keywords;
    // The data types to search, in the order the blocks should come.
    std::vector<std::int32_t> searchDataType;
    std::int64_t start = 0;
    std::int64_t count = 0;
};

// 25101: one block per data type asked.
class TqFTSResp : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqFTSResp, TqRespDataBase);

    std::vector<FTSResultModel> searchResultList;
};
