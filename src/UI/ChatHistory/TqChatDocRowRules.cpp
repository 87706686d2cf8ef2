/*
 * Pure functions that turn a document entry or a state number into what the row shows and does.
 * Three builders fill the same RowTexts from a chat message, a stored document or a work document,
 * and the state functions pick the look, the button's action and the next state. Nothing is kept
 * between calls, so the caller holds the row's current state and passes it in.
 */
#include "UI/ChatHistory/TqChatDocRowRules.h"

#include <cctype>

#include "TqProtocol/Document/TqModelDocument.h"
#include "TqProtocol/Document/TqModelFileStruct.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Rules/TqUIRules.h"

namespace tq::docrow {

namespace {

// The cast to unsigned char is needed because isspace is undefined for negative values, which
// UTF-8 bytes can be where char is signed. Text of only white space gives an empty string.
std::string trimmedDocText(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string joinedDocDetail(const std::string& first, const std::string& second) {
    return first + "," + second;
}

}  // namespace

// The two kinds named here are answered first; every other kind gets the shared document icon.
const char* iconName(std::int32_t kind) {
    switch (kind) {
        case TqUIRules::kFileImage:
            return "doc_icon_img";
        case kKindFolder:
            return "fav_folder_icon";
        default:
            return TqUIRules::documentIconName(kind);
    }
}

// The cases here must stay in step with buttonAction(), since the image and tooltip promise what a
// click will do. Only the two running transfers show the ring.
StateLook stateLook(std::int32_t state) {
    switch (state) {
        case kStateLocal:
            return {"chathistory_doc_open_normal", "chathistory_doc_open_hover", "打开文件夹",
                    false};
        case kStateDownloading:
            return {"chathistory_doc_cancel_normal", "chathistory_doc_cancel_hover", "取消下载",
                    true};
        case kStateUploading:
            return {"chathistory_doc_cancel_normal", "chathistory_doc_cancel_hover", "取消上传",
                    true};
        case kStateUploadFailed:
            return {"chathistory_doc_upload_normal", "chathistory_doc_upload_hover", "上传", false};
        default:
            return {"chathistory_doc_download_normal", "chathistory_doc_download_hover", "下载",
                    false};
    }
}

std::pair<std::string, std::string> attachmentNameAndSize(std::string_view attachmentName) {
    const auto parts = CoreUtils::nameAndSizeFromAttachmentName(attachmentName);
    // Up to two parts are taken as they come, and a missing one becomes an empty string.
    if (parts.size() <= 2) {
        return {parts.empty() ? std::string() : parts[0],
                parts.size() < 2 ? std::string() : parts[1]};
    }
    // A name from another client may hold commas: only the last part is the
    // size.
    const std::size_t comma = attachmentName.rfind(',');
    // For "a,b.txt,12KB" the last comma is at index 7, which gives "a,b.txt" and "12KB".
    return {std::string(attachmentName.substr(0, comma)),
            std::string(attachmentName.substr(comma + 1))};
}

RowTexts conversationTexts(const TqModelUserMessage& message) {
    RowTexts texts;
    texts.kind = TqUIRules::mimeTypeFromStr(message.mimeType.value_or(""));
    auto [name, size] = attachmentNameAndSize(message.attachmentName.value_or(""));
    texts.name = std::move(name);
    texts.detail =
        joinedDocDetail(trimmedDocText(size),
                        CoreUtils::showTimeWithDate(static_cast<std::int64_t>(message.sendTime)));
    return texts;
}

RowTexts myDocumentTexts(const TqModelDocument& document) {
    RowTexts texts;
    texts.kind = TqUIRules::mimeTypeFromStr(document.mimeType.value_or(""));
    texts.name = document.documentName.value_or("");
    texts.detail = joinedDocDetail(document.showSize.value_or(""),
                                   CoreUtils::showTimeWithDate(document.createTime));
    return texts;
}

// Folders and libraries return early with an empty detail. Other entries take their kind from a
// file name put together from title and type.
RowTexts workDocumentTexts(const TqModelFile& file, std::int32_t status) {
    RowTexts texts;
    texts.name = file.title.value_or("");
    const std::string cellType = file.cellType.value_or("");
    if (cellType == "folder" || cellType == "lib") {
        texts.kind = kKindFolder;
        texts.folder = true;
        return texts;
    }
    // The title "plan" with the type "docx" is looked up as "plan.docx"; the row still shows
    // "plan".
    const std::string mime =
        CoreUtils::getMimeByFilename(texts.name + "." + file.fileType.value_or(""));
    texts.kind = TqUIRules::mimeTypeFromStr(mime);
    texts.detail = status == kStatusUnderReview
                       ? joinedDocDetail(file.subTitle.value_or(""), "审核中")
                       : file.subTitle.value_or("");
    return texts;
}

int nameTop(bool folder, int lineHeight) {
    return folder ? (kIconSize - lineHeight) / 2 + kIconTop : kNameTop;
}

std::optional<TqTextRange> highlightRange(const std::vector<TqTextRange>& ranges,
                                          const QString& name) {
    if (ranges.empty()) {
        return std::nullopt;
    }
    const TqTextRange first = ranges.front();
    const auto length = static_cast<std::size_t>(name.size());
    // Comparing with the length that remains avoids adding location and length, which could
    // overflow, and the first test keeps the subtraction from going below zero. For a name of 10
    // units, a range at 8 of length 5 exceeds the remaining 2, so the whole name is highlighted.
    if (first.location > length || first.length > length - first.location) {
        return TqTextRange{0, length};
    }
    return first;
}

std::vector<MenuItem> conversationMenu(std::int32_t contentType) {
    std::vector<MenuItem> items{MenuItem::SaveAs, MenuItem::Forward};
    if (contentType == TqModelUserMessage::kContentFile) {
        items.push_back(MenuItem::Favorite);
    }
    return items;
}

// The switch has no default, so a compiler can warn when a new item lacks a title; the return
// after it covers values outside the enum.
const char* menuTitle(MenuItem item) {
    switch (item) {
        case MenuItem::SaveAs:
            return "另存为";
        case MenuItem::Forward:
            return "转发";
        case MenuItem::Favorite:
            return "收藏";
    }
    return "";
}

// Values outside the named states count as remote and offer a download, as in stateLook().
ButtonAction buttonAction(std::int32_t state) {
    switch (state) {
        case kStateLocal:
            return ButtonAction::Reveal;
        case kStateDownloading:
            return ButtonAction::CancelDownload;
        case kStateUploading:
            return ButtonAction::CancelUpload;
        case kStateUploadFailed:
            return ButtonAction::RetryUpload;
        default:
            return ButtonAction::Download;
    }
}

// If a cancel has already put the row back to remote, a late code 0 returns nothing and does not
// mark the file as local. Any non-zero code leads back to remote, where the button offers the
// download again.
std::optional<std::int32_t> stateAfterDownload(std::int32_t current, std::int32_t code) {
    if (current != kStateDownloading) {
        return std::nullopt;
    }
    return code == 0 ? kStateLocal : kStateRemote;
}

// Status and state number the same situations differently: status 1 becomes state 3, and status 3
// becomes state 4. The two must not be passed in place of each other. Under review gives nothing,
// like a stored document.
std::optional<std::int32_t> stateForUploadStatus(std::int32_t status) {
    if (status == kStatusUploading) {
        return kStateUploading;
    }
    if (status == kStatusUploadFailed) {
        return kStateUploadFailed;
    }
    return std::nullopt;
}

}  // namespace tq::docrow
