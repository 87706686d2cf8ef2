/*
 * Scores a full-text match inside SQL: reads a matchinfo blob and one weight per column, and sums
 * each phrase's weighted share of hits. The blob's length and the argument count are checked
 * before a hit count is read.
 */
#include "TqDB/Base/TqDBRankFunction.h"

#include <sqlcipher/sqlite3.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kWrongArguments = "wrong number of arguments to function rank()";

void rank(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc < 1) {
        sqlite3_result_error(context, kWrongArguments, -1);
        return;
    }
    // The words are the engine's own unsigned 32-bit integers, in the
    // machine's byte order.
    const auto* blob = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
    const auto bytes = static_cast<std::uint64_t>(sqlite3_value_bytes(argv[0]));
    const auto word = [blob](std::uint64_t index) {
        std::uint32_t value = 0;
        std::memcpy(&value, blob + index * 4, sizeof(value));
        return value;
    };
    // A NULL or empty blob counts as zero words, so word() never reads through a null pointer.
    const std::uint64_t words = blob ? bytes / 4 : 0;
    if (words < 2) {
        sqlite3_result_error(context, "invalid matchinfo blob passed to function rank()", -1);
        return;
    }
    const std::uint64_t phrases = word(0);
    const std::uint64_t columns = word(1);
    // Weights start at argv[2], so 3 columns need 5 arguments.
    if (static_cast<std::uint64_t>(argc) != columns + 2) {
        sqlite3_result_error(context, kWrongArguments, -1);
        return;
    }
    // 2 phrases over 3 columns need 2 + 3 * 6 = 20 words. The check above bounds columns by argc,
    // so the 64-bit product cannot wrap.
    if (words < 2 + 3 * phrases * columns) {
        sqlite3_result_error(context, "invalid matchinfo blob passed to function rank()", -1);
        return;
    }
    double score = 0.0;
    for (std::uint64_t phrase = 0; phrase < phrases; ++phrase) {
        for (std::uint64_t column = 0; column < columns; ++column) {
            // With 3 columns, phrase 1, column 2 starts at word 2 + 3 * 5 = 17.
            const std::uint64_t at = 2 + 3 * (phrase * columns + column);
            const std::uint32_t hitsInRow = word(at);
            const std::uint32_t hitsInAllRows = word(at + 1);
            // A row's own hits are among all rows' hits, so a row with hits
            // never meets 0 here; a forged blob gets no division by it.
            if (hitsInRow > 0 && hitsInAllRows > 0) {
                const double weight = sqlite3_value_double(argv[column + 2]);
                // 2 hits here of 8 overall at weight 0.5 add 0.125.
                score +=
                    static_cast<double>(hitsInRow) / static_cast<double>(hitsInAllRows) * weight;
            }
        }
    }
    sqlite3_result_double(context, score);
}

}  // namespace

bool TqDBRankFunction::install(sqlite3* db) {
    // The -1 accepts any argument count, which leaves that check to rank().
    return db && sqlite3_create_function(db, kName, -1, SQLITE_ANY, nullptr, &rank, nullptr,
                                         nullptr) == SQLITE_OK;
}
