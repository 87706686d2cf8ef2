/*
 * Sets up what the fuzz targets share: a fixed packet key, a check of JSON reading against a
 * reference, silent logs and a private home folder. Targets call quietLogs and temporaryHome while
 * initialising, before the first input. The key and the home path are function statics, made on
 * first use and unchanged afterwards.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

#include "Platform/TqPlatformLog.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"
#include "support/TqJsonReference.h"

// The member itemId is read from and written to "id", the name the seeds use.
TQ_JSON_FIELDS(TqModelFuzzItem, name, TQ_JSON_FIELD(itemId).key("id"), flag, ratio, data, children);
TQ_JSON_FIELDS(TqRespFuzz, serverTime, count, text, ids, items, byName, item, grid);
TQ_JSON_FIELDS(TqPtclNotifyFuzz, userMessage, userMessages);

namespace tq_fuzz {

const tq::Bytes& key() {
    static const tq::Bytes bytes = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                    0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    return bytes;
}

void checkJsonReading(std::string_view text) {
    if (!tq_test::readsAsReference(text)) {
        std::fprintf(stderr, "JSON text read otherwise than nlohmann-json reads it\n");
        std::abort();
    }
}

void quietLogs() {
    const auto drop = [](int, const char*, int, const char*, std::string_view) {};
    tq::setPlatformLogSink(drop);
    QrLog::setLineSink(drop);
}

const std::filesystem::path& temporaryHome() {
    // Never destroyed: the exit handler still reads it.
    static const auto* home = [] {
        // mkdtemp replaces the six X in place, so the string must be writable and holds the real
        // folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "tq-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        const auto* made = new std::filesystem::path(pattern);
        ::setenv("HOME", made->c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (*made / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (*made / ".local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (*made / ".cache").c_str(), 1);
        // The error code overload keeps a failed removal from throwing, which in an exit handler
        // would terminate the process.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(temporaryHome(), ignored);
        });
        return made;
    }();
    return *home;
}

}  // namespace tq_fuzz
