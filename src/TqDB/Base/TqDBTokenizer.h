#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// The word tokenizer of the full-text tables: ICU's word break iterator
// under the locale current when it is made, each word lower-cased under that
// locale and cut to its first 128 bytes (at a character boundary), with its
// start and end as UTF-8 byte offsets in the input and its position counted
// from 0. Spaces and punctuation are no words. Thread-safe: every cursor
// works on its own iterator.
class TqDBWordTokenizer {
public:
    struct Token {
        std::string text;
        int start = 0;
        int end = 0;
        int position = 0;
    };

    static constexpr std::size_t kMaxTokenBytes = 128;

    // Under the current default locale.
    TqDBWordTokenizer();
    // Under the named locale ("zh_CN", "tr", …).
    explicit TqDBWordTokenizer(std::string localeName);
    ~TqDBWordTokenizer();
    TqDBWordTokenizer(const TqDBWordTokenizer&) = delete;
    TqDBWordTokenizer& operator=(const TqDBWordTokenizer&) = delete;

    const std::string& localeName() const;

    // Every token of the text, as a full-text table gets them.
    std::vector<Token> tokenize(std::string_view utf8) const;

    // One pass over a text, token by token; it borrows the text, which must
    // outlive it.
    class Cursor {
    public:
        Cursor(const TqDBWordTokenizer& tokenizer, std::string_view utf8);
        ~Cursor();
        Cursor(const Cursor&) = delete;
        Cursor& operator=(const Cursor&) = delete;

        // The next token; null at the end. Valid until the next call.
        const Token* next();

    private:
        struct State;
        std::unique_ptr<State> state_;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process-wide tokenizers by key. A full-text table names its tokenizer
// by key ("tokenize=tqtokenizer TokenizerKey"); each database queue registers
// its own under that key, replacing the one before, and keeps it alive. A
// table that is open holds its tokenizer for as long as it needs it.
// Safe from any thread.
class TqDBTokenizerRegistry {
public:
    static constexpr const char* kTokenizerKey = "TokenizerKey";
    // The module name in the tokenize option of a full-text table.
    static constexpr const char* kModuleName = "tqtokenizer";

    static void registerTokenizer(const std::string& key,
                                  std::shared_ptr<TqDBWordTokenizer> tokenizer);
    static std::shared_ptr<TqDBWordTokenizer> tokenizer(const std::string& key);

    // The option that a full-text table is created with:
    // "tokenize=tqtokenizer TokenizerKey".
    static std::string tokenizeOption();

    // Installs the module on a connection through the FTS3 tokenizer
    // interface; the engine's pointer function is enabled only meanwhile.
    [[nodiscard]] static bool installModule(sqlite3* db);
};
