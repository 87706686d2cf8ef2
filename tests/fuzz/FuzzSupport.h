#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/TqTypes.h"
#include "TqProtocol/Base/TqPtclNotifyDataBase.h"
#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Util/TqJsonModel.h"

// What the fuzz targets and the seed tool share: the packet key of
// encrypted seeds and typed classes with every kind of member.
namespace tq_fuzz {

// The key the seeds are encrypted with and the targets decrypt with.
const tq::Bytes& key();

// Aborts when `tq::JSONValue` reads the text otherwise than nlohmann-json's
// own parser does (nulls of dictionaries removed, nesting bounded).
void checkJsonReading(std::string_view text);

// Quiets the log lines that malformed input produces by the thousand: none
// reaches a log file or the terminal.
void quietLogs();

// Points HOME and the XDG folders at a folder of the process's own, made on
// first call and removed at exit, so that nothing a target runs writes into
// the real home folder. Answers that folder.
const std::filesystem::path& temporaryHome();

// The dev server's listeners, in the order the first byte of a dev server
// input picks them (modulo their count).
inline constexpr std::array<const char*, 5> kDevServerListeners = {
    "dir.plain", "beta.tuqora.test.plain", "alpha.tuqora.test.plain", "dir.tls",
    "beta.tuqora.test.tls"};

}  // namespace tq_fuzz

struct TqModelFuzzItem {
    TQ_JSON_MODEL(TqModelFuzzItem);
    std::optional<std::string> name;
    std::int64_t itemId = 0;
    bool flag = false;
    double ratio = 0;
    tq::Bytes data;
    std::vector<TqModelFuzzItem> children;
};

// A response with members of every kind the reflection reads.
class TqRespFuzz : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespFuzz, TqRespDataBase);
    std::uint64_t serverTime = 0;
    std::int32_t count = 0;
    std::optional<std::string> text;
    std::vector<std::uint64_t> ids;
    std::vector<TqModelFuzzItem> items;
    std::map<std::string, TqModelFuzzItem> byName;
    std::optional<TqModelFuzzItem> item;
    std::vector<std::vector<std::string>> grid;
};

class TqPtclNotifyFuzz : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyFuzz, TqPtclNotifyDataBase);
    std::optional<TqModelFuzzItem> userMessage;
    std::vector<TqModelFuzzItem> userMessages;
};
