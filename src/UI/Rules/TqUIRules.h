#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TqModelUserMessage;

// The interface's rules that need no window: the one-line summary of a
// message with its call descriptions and mention labels, which message
// menus offer Forward and Add to favourites, the user text of an error
// code, the password rule of registration, file kinds and picture types.
//
// Plain C++ on UTF-8 texts, in a library of its own (tq_uirules) that links
// no Qt: tests run without a display, and the business layer gets the
// summary for its desktop notifications without a window library (the
// application hands TqUIRules::abstractMessage to the business manager).
// TqUIUtils, the Qt side, derives from this class, so that every rule is
// also reached as TqUIUtils::rule(...).
//
// The texts are the interface's text keys, which are the Chinese texts
// themselves; no translation ships, so they are shown as they stand.
// Stateless; callable from any thread.
class TqUIRules {
public:
    TqUIRules() = delete;

    // File kinds, by which the document lists and bubbles choose icons.
    enum FileKind : std::int32_t {
        kFileOther = 0,
        kFileWeb = 1,
        kFileWord = 2,
        kFileSpreadsheet = 3,
        kFilePdf = 4,
        kFileText = 5,
        kFilePresentation = 6,
        kFileImage = 7,
        kFileAudio = 8,
        kFileVideo = 9,
        kFileXml = 10,
        kFileScript = 11,
        kFileArchive = 12,
    };

    // Mention kinds of a group's at-reply list.
    enum MentionKind : std::int32_t {
        kMentionMe = 1,
        kMentionReplyMe = 2,
        kMentionAll = 3,
    };

    // The kind of a MIME type: exact types, except that "image/", "audio/"
    // and "video/" are prefixes. No type is kFileOther.
    static std::int32_t mimeTypeFromStr(std::string_view mimeType);
    // The document icon's picture name for a kind of mimeTypeFromStr
    // ("doc_icon_other" for a picture and any kind without one of its own).
    static const char* documentIconName(std::int32_t kind);

    // The extensions offered when choosing pictures: "png", "jpg", "jpeg",
    // "bmp".
    static const std::vector<std::string>& imageTypes();

    // The one-line summary of a message for lists and notifications; never
    // absent (the empty text at worst).
    static std::string abstractMessage(const TqModelUserMessage& message);

    // What a call record says, by its category and direction.
    static std::string sipDescriptionTextWithMsg(const TqModelUserMessage& message);

    // The label of a mention kind; none for any other kind.
    static std::optional<std::string> atReplayStringByType(std::int32_t kind);

    // Whether a message's menu offers Forward, or Add to favourites.
    static bool shouldShowMenuForwardWithCategory(std::int32_t category, std::int32_t contentType,
                                                  std::string_view mimeType);
    static bool shouldShowMenuFavoritesWithCategory(std::int32_t category, std::int32_t contentType,
                                                    std::string_view mimeType);

    // The user text of a failed call: the network text for the client's own
    // (negative) codes, else "错误码<code>, <description>".
    static std::string translateErrorCode(std::int32_t code, std::string_view desc);

    // True when the password is acceptable; otherwise false, with the
    // reason to show in `outDesc` (when given). `outDesc` is left alone for
    // an acceptable password.
    static bool isValidPassword(std::string_view password, std::string* outDesc);

    // The chosen paths whose extension, in any letter case, is one of
    // `types`; all of them when no types are given. The open panel's rule.
    static std::vector<std::string> pathsOfTypes(const std::vector<std::string>& paths,
                                                 const std::vector<std::string>& types);
};
