/*
 * Splits UTF-8 text into lower-cased words with ICU and offers that splitter to SQLite's full-text
 * engine as a tokenizer module. installModule() hands the engine a table of C functions; for a
 * full-text table wordCreate() then looks up a shared tokenizer in the process-wide registry by
 * key, or makes a default one. A text is read through a cursor, opened by wordOpen(), stepped by
 * wordNext() and ended by wordClose(), which borrows a break iterator from its tokenizer and gives
 * it back. The input bytes and the tokenizer must outlive the cursor.
 */
#include "TqDB/Base/TqDBTokenizer.h"

#include <sqlcipher/sqlite3.h>
#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "TqProtocol/Util/QrLog.h"

// --- The word tokenizer ---

struct TqDBWordTokenizer::Impl {
    icu::Locale locale;
    std::string name;

    // Guards prototype, failed and idle, since cursors on several threads may share one tokenizer.
    // An iterator that has been taken belongs to one cursor and is used without the lock.
    std::mutex mutex;
    std::unique_ptr<icu::BreakIterator> prototype;
    bool failed = false;
    // Iterators of finished cursors, ready for the next text.
    std::vector<std::unique_ptr<icu::BreakIterator>> idle;

    // name is built from the locale member, which works because locale is declared, and so
    // initialised, before it.
    explicit Impl(icu::Locale l) : locale(std::move(l)), name(locale.getName()) {}

    std::unique_ptr<icu::BreakIterator> take() {
        std::lock_guard lock(mutex);
        if (!idle.empty()) {
            auto iterator = std::move(idle.back());
            idle.pop_back();
            return iterator;
        }
        if (!prototype && !failed) {
            // Made on first use: the break rules and dictionaries load once,
            // not while a database opens.
            UErrorCode status = U_ZERO_ERROR;
            prototype.reset(icu::BreakIterator::createWordInstance(locale, status));
            if (U_FAILURE(status)) {
                TQLOG_ERROR("word tokenizer for %s: %s", name.c_str(), u_errorName(status));
                prototype.reset();
                // Remembered so that a failed load is tried and logged once per tokenizer; later
                // cursors get null and yield no words.
                failed = true;
            }
        }
        // The prototype itself stays here; each cursor works on a clone, because an iterator
        // carries the text and place of one reader.
        return prototype ? std::unique_ptr<icu::BreakIterator>(prototype->clone()) : nullptr;
    }

    void giveBack(std::unique_ptr<icu::BreakIterator> iterator) {
        std::lock_guard lock(mutex);
        // With 8 iterators already waiting, a ninth is destroyed instead of kept, which bounds the
        // memory held after a burst of cursors.
        if (idle.size() < 8) {
            idle.push_back(std::move(iterator));
        }
    }
};

TqDBWordTokenizer::TqDBWordTokenizer() : impl_(std::make_unique<Impl>(icu::Locale::getDefault())) {}

TqDBWordTokenizer::TqDBWordTokenizer(std::string localeName)
    : impl_(std::make_unique<Impl>(icu::Locale(localeName.c_str()))) {}

TqDBWordTokenizer::~TqDBWordTokenizer() = default;

const std::string& TqDBWordTokenizer::localeName() const { return impl_->name; }

std::vector<TqDBWordTokenizer::Token> TqDBWordTokenizer::tokenize(std::string_view utf8) const {
    std::vector<Token> tokens;
    Cursor cursor(*this, utf8);
    while (const Token* token = cursor.next()) {
        // next() reuses one Token, so it must be copied before the following call overwrites it.
        tokens.push_back(*token);
    }
    return tokens;
}

// Neither impl nor input is owned. start holds the last boundary reached, where the next segment
// begins, and position counts the words returned so far.
struct TqDBWordTokenizer::Cursor::State {
    Impl* impl = nullptr;
    std::string_view input;
    std::unique_ptr<icu::BreakIterator> iterator;
    std::int32_t start = 0;
    int position = 0;
    Token token;
};

TqDBWordTokenizer::Cursor::Cursor(const TqDBWordTokenizer& tokenizer, std::string_view utf8)
    : state_(std::make_unique<State>()) {
    state_->impl = tokenizer.impl_.get();
    state_->input = utf8;
    state_->iterator = state_->impl->take();
    if (!state_->iterator) {
        return;
    }
    // Over a UTF-8 text the iterator's boundaries are byte offsets, the
    // offsets that the full-text table wants.
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, utf8.data(), static_cast<std::int64_t>(utf8.size()), &status);
    // ICU does nothing when status already holds an error, so the single check below covers both
    // calls. The iterator keeps a shallow clone of the UText, so ours can be closed, but the
    // text's bytes are not copied.
    state_->iterator->setText(&text, status);
    utext_close(&text);
    if (U_FAILURE(status)) {
        // Without an iterator next() ends at once and the destructor has nothing to give back.
        state_->iterator.reset();
        return;
    }
    state_->start = state_->iterator->first();
}

TqDBWordTokenizer::Cursor::~Cursor() {
    if (state_->iterator) {
        state_->impl->giveBack(std::move(state_->iterator));
    }
}

const TqDBWordTokenizer::Token* TqDBWordTokenizer::Cursor::next() {
    auto& s = *state_;
    if (!s.iterator) {
        return nullptr;
    }
    // "Hi, Bob" has boundaries 0, 2, 3, 4 and 7. The segments 2-3 and 3-4 are skipped, leaving
    // "hi" at 0-2 and "bob" at 4-7. The start moves on for skipped segments too, else "bob" would
    // begin at the comma.
    for (std::int32_t end = s.iterator->next(); end != icu::BreakIterator::DONE;
         end = s.iterator->next()) {
        const std::int32_t start = std::exchange(s.start, end);
        // Spaces and punctuation have a status below the word statuses.
        if (s.iterator->getRuleStatus() < UBRK_WORD_NONE_LIMIT) {
            continue;
        }
        const std::string_view word =
            s.input.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        // The sink appends, so the previous word must be cleared first.
        s.token.text.clear();
        icu::StringByteSink<std::string> sink(&s.token.text);
        UErrorCode status = U_ZERO_ERROR;
        icu::CaseMap::utf8ToLower(
            s.impl->name.c_str(), 0,
            icu::StringPiece(word.data(), static_cast<std::int32_t>(word.size())), sink, nullptr,
            status);
        if (U_FAILURE(status)) {
            // Replaces whatever partial output there was with the word as written, so the word is
            // still indexed.
            s.token.text.assign(word);
        }
        if (s.token.text.size() > kMaxTokenBytes) {
            std::size_t cut = kMaxTokenBytes;
            // text[cut] is the first byte to go. If it is a UTF-8 continuation byte, the cut moves
            // back to the character's lead byte. With a limit of 10 and a three-byte character at
            // bytes 9 to 11, the cut ends at 9 and drops that character whole.
            while (cut > 0 && (static_cast<unsigned char>(s.token.text[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            s.token.text.resize(cut);
        }
        s.token.start = start;
        s.token.end = end;
        // Counts words, not segments, so two words parted by a comma still stand next to each
        // other for a phrase query.
        s.token.position = s.position++;
        return &s.token;
    }
    return nullptr;
}

// --- The registry ---

namespace {

// Built on first use, so a registration made during static initialisation finds the mutex and the
// map ready. Hold this mutex for any use of registry().
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<std::string, std::shared_ptr<TqDBWordTokenizer>>& registry() {
    static std::unordered_map<std::string, std::shared_ptr<TqDBWordTokenizer>> map;
    return map;
}

}  // namespace

void TqDBTokenizerRegistry::registerTokenizer(const std::string& key,
                                              std::shared_ptr<TqDBWordTokenizer> tokenizer) {
    std::lock_guard lock(registryMutex());
    // Replaces an earlier tokenizer under the same key; full-text tables already using the old one
    // keep it through their own shared pointer.
    registry()[key] = std::move(tokenizer);
}

std::shared_ptr<TqDBWordTokenizer> TqDBTokenizerRegistry::tokenizer(const std::string& key) {
    std::lock_guard lock(registryMutex());
    const auto found = registry().find(key);
    return found == registry().end() ? nullptr : found->second;
}

std::string TqDBTokenizerRegistry::tokenizeOption() {
    // The first word picks the module and the second reaches wordCreate() as argv[0]. SQLite
    // stores this option in the table's schema, so existing tables depend on both names.
    return std::string("tokenize=") + kModuleName + " " + kTokenizerKey;
}

// --- The glue of the FTS3 tokenizer interface ---

namespace {

// The interface's structures, as the full-text extension defines them.
struct FtsModule;
struct FtsTokenizer {
    const FtsModule* pModule;
};
struct FtsCursor {
    FtsTokenizer* pTokenizer;
};
struct FtsModule {
    int iVersion;
    int (*xCreate)(int argc, const char* const* argv, FtsTokenizer** ppTokenizer);
    int (*xDestroy)(FtsTokenizer* pTokenizer);
    int (*xOpen)(FtsTokenizer* pTokenizer, const char* pInput, int nBytes, FtsCursor** ppCursor);
    int (*xClose)(FtsCursor* pCursor);
    int (*xNext)(FtsCursor* pCursor, const char** ppToken, int* pnBytes, int* piStartOffset,
                 int* piEndOffset, int* piPosition);
};

// Ours begin with the interface's part, so a pointer to one is a pointer to
// the other.
struct WordTokenizer {
    FtsTokenizer base;
    // Shared ownership keeps the tokenizer alive when its registry entry is replaced; open cursors
    // hold just a raw pointer into it.
    std::shared_ptr<TqDBWordTokenizer> words;
};
// The word cursor lives in place: whether its own layout is standard is the
// standard library's affair (compilers differ on its smart pointers), and
// this structure's must be.
struct WordCursor {
    FtsCursor base;
    alignas(TqDBWordTokenizer::Cursor) unsigned char storage[sizeof(TqDBWordTokenizer::Cursor)];

    TqDBWordTokenizer::Cursor& words() {
        // launder() is needed because the cursor object was created inside the byte array, and a
        // cast pointer to the bytes does not by itself refer to it.
        return *std::launder(reinterpret_cast<TqDBWordTokenizer::Cursor*>(storage));
    }
};
// The casts between these structures and their first member are valid just for standard layout, so
// a change that breaks it stops the build.
static_assert(std::is_standard_layout_v<WordTokenizer> && std::is_standard_layout_v<WordCursor>);

// Declared ahead because the module table names these functions while wordCreate() takes the
// table's address.
int wordCreate(int argc, const char* const* argv, FtsTokenizer** ppTokenizer);
int wordDestroy(FtsTokenizer* pTokenizer);
int wordOpen(FtsTokenizer* pTokenizer, const char* pInput, int nBytes, FtsCursor** ppCursor);
int wordClose(FtsCursor* pCursor);
int wordNext(FtsCursor* pCursor, const char** ppToken, int* pnBytes, int* piStartOffset,
             int* piEndOffset, int* piPosition);

// The engine keeps this address and calls through it, so the table needs static lifetime. Version
// 0 tells it to expect no member after xNext.
const FtsModule kWordModule = {0, wordCreate, wordDestroy, wordOpen, wordClose, wordNext};

// Nothing may be thrown back into the engine.
template <class Make>
int guarded(Make&& make) noexcept {
    try {
        make();
        return SQLITE_OK;
    } catch (const std::bad_alloc&) {
        // Lack of memory keeps its own code, so the engine can tell it from other failures. The
        // callers' blocks write their output pointer last, so a failure leaves it untouched.
        return SQLITE_NOMEM;
    } catch (...) {
        return SQLITE_ERROR;
    }
}

int wordCreate(int argc, const char* const* argv, FtsTokenizer** ppTokenizer) {
    return guarded([&] {
        const std::string key =
            argc > 0 && argv[0] ? argv[0] : TqDBTokenizerRegistry::kTokenizerKey;
        auto words = TqDBTokenizerRegistry::tokenizer(key);
        if (!words) {
            // A table opened before any queue registered its tokenizer still
            // splits text the same way.
            words = std::make_shared<TqDBWordTokenizer>();
        }
        *ppTokenizer = &(new WordTokenizer{{&kWordModule}, std::move(words)})->base;
    });
}

int wordDestroy(FtsTokenizer* pTokenizer) {
    delete reinterpret_cast<WordTokenizer*>(pTokenizer);
    return SQLITE_OK;
}

int wordOpen(FtsTokenizer* pTokenizer, const char* pInput, int nBytes, FtsCursor** ppCursor) {
    return guarded([&] {
        const auto& words = *reinterpret_cast<WordTokenizer*>(pTokenizer)->words;
        // A negative length means that the text runs to its zero byte; a null text counts as
        // empty.
        const std::string_view input =
            !pInput ? std::string_view()
                    : (nBytes < 0 ? std::string_view(pInput)
                                  : std::string_view(pInput, static_cast<std::size_t>(nBytes)));
        // The unique pointer frees the structure if the Cursor constructor throws; no Cursor
        // exists then, so none has to be destroyed. release() comes after the last step that can
        // throw.
        auto cursor = std::make_unique<WordCursor>(WordCursor{{pTokenizer}, {}});
        new (cursor->storage) TqDBWordTokenizer::Cursor(words, input);
        *ppCursor = &cursor.release()->base;
    });
}

int wordClose(FtsCursor* pCursor) {
    auto* cursor = reinterpret_cast<WordCursor*>(pCursor);
    // delete sees just raw bytes in storage, so the Cursor's destructor must be called by hand,
    // and first. It also returns the break iterator to the tokenizer.
    cursor->words().~Cursor();
    delete cursor;
    return SQLITE_OK;
}

int wordNext(FtsCursor* pCursor, const char** ppToken, int* pnBytes, int* piStartOffset,
             int* piEndOffset, int* piPosition) {
    // The token's text lives inside the cursor, so the pointer handed out holds until the next
    // step or the close.
    const TqDBWordTokenizer::Token* token = reinterpret_cast<WordCursor*>(pCursor)->words().next();
    if (!token) {
        return SQLITE_DONE;
    }
    *ppToken = token->text.data();
    *pnBytes = static_cast<int>(token->text.size());
    *piStartOffset = token->start;
    *piEndOffset = token->end;
    *piPosition = token->position;
    return SQLITE_OK;
}

}  // namespace

bool TqDBTokenizerRegistry::installModule(sqlite3* db) {
    if (!db) {
        return false;
    }
    // The pointer form of fts3_tokenizer() can make the engine call any
    // address it is given, so it is open only for our own call.
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 1, nullptr) != SQLITE_OK) {
        return false;
    }
    bool installed = false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts3_tokenizer(?, ?)", -1, &stmt, nullptr) == SQLITE_OK) {
        const FtsModule* module = &kWordModule;
        sqlite3_bind_text(stmt, 1, kModuleName, -1, SQLITE_STATIC);
        // The blob is the table's address, not its contents: sizeof(module) bytes, 8 on a 64-bit
        // system, which the engine reads back as a pointer.
        sqlite3_bind_blob(stmt, 2, &module, sizeof(module), SQLITE_TRANSIENT);
        installed = sqlite3_step(stmt) == SQLITE_ROW;
    }
    if (!installed) {
        // The message is read before the calls below can replace it.
        TQLOG_ERROR("fts tokenizer install: %s", sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    // Success and failure both come through here, so the pointer form is closed again on this
    // connection either way.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    return installed;
}
