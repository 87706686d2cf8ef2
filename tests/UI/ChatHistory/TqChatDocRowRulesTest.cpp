/*
 * Pins down the rules of a document row without building a widget: which icon, texts, menu and
 * button look follow from plain values. The same state numbers run through stateLook(),
 * buttonAction() and stateAfterDownload(), so these tests together fix what a state shows, what a
 * click on it does and where a finished transfer leads. Numbers outside the known ones fall back
 * to the download look, the download action and the general icon.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TqProtocol/Document/TqModelDocument.h"
#include "TqProtocol/Document/TqModelFileStruct.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/ChatHistory/TqChatDocRowRules.h"
#include "UI/Rules/TqUIRules.h"

using namespace tq::docrow;

TEST(TqChatDocRowRules, IconOfEveryKindFromItsMimeType) {
    // HTML has its own icon while XML and plain text share the txt one; an unknown or empty type
    // still gets an icon.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"text/html", "doc_icon_htm"},
        {"text/xml", "doc_icon_txt"},
        {"text/plain", "doc_icon_txt"},
        {"application/pdf", "doc_icon_pdf"},
        {"image/png", "doc_icon_img"},
        {"audio/mpeg", "doc_icon_audio"},
        {"video/mp4", "doc_icon_video"},
        {"application/x-javascript", "doc_icon_js"},
        {"application/zip", "doc_icon_zip"},
        {"application/x-unheard-of", "doc_icon_other"},
        {"", "doc_icon_other"},
    };
    for (const auto& [mime, icon] : cases) {
        EXPECT_EQ(iconName(TqUIRules::mimeTypeFromStr(mime)), icon) << mime;
    }
    EXPECT_STREQ(iconName(TqUIRules::kFileWord), "doc_icon_word");
    EXPECT_STREQ(iconName(TqUIRules::kFileSpreadsheet), "doc_icon_xls");
    EXPECT_STREQ(iconName(TqUIRules::kFilePresentation), "doc_icon_ppt");
    EXPECT_STREQ(iconName(kKindFolder), "fav_folder_icon");
    EXPECT_STREQ(iconName(99), "doc_icon_other");
}

TEST(TqChatDocRowRules, LookOfEachStateAndOfValuesOutsideThem) {
    struct Case {
        std::int32_t state;
        std::string normal;
        std::string hover;
        std::string tip;
        bool ring;
    };
    // The ring goes with the two running transfers, 2 and 3, which share their cancel images and
    // differ in the tool tip. -1 and 7 must look like state 0.
    const std::vector<Case> cases = {
        {0, "chathistory_doc_download_normal", "chathistory_doc_download_hover", "下载", false},
        {1, "chathistory_doc_open_normal", "chathistory_doc_open_hover", "打开文件夹", false},
        {2, "chathistory_doc_cancel_normal", "chathistory_doc_cancel_hover", "取消下载", true},
        {3, "chathistory_doc_cancel_normal", "chathistory_doc_cancel_hover", "取消上传", true},
        {4, "chathistory_doc_upload_normal", "chathistory_doc_upload_hover", "上传", false},
        {-1, "chathistory_doc_download_normal", "chathistory_doc_download_hover", "下载", false},
        {7, "chathistory_doc_download_normal", "chathistory_doc_download_hover", "下载", false},
    };
    for (const auto& c : cases) {
        const StateLook look = stateLook(c.state);
        EXPECT_EQ(look.normalImage, c.normal) << c.state;
        EXPECT_EQ(look.hoverImage, c.hover) << c.state;
        EXPECT_EQ(look.toolTip, c.tip) << c.state;
        EXPECT_EQ(look.ring, c.ring) << c.state;
    }
}

TEST(TqChatDocRowRules, ConversationRowTextsKeepCommasOfTheName) {
    TqModelUserMessage message;
    message.mimeType = "text/html";
    message.attachmentName = "report.html, 2.1MB \n";
    // Time 0 adds no time, but the comma after the size stays in the detail. The blank and line
    // break after the size are trimmed.
    message.sendTime = 0;
    RowTexts texts = conversationTexts(message);
    EXPECT_EQ(texts.kind, TqUIRules::kFileWeb);
    EXPECT_EQ(texts.name, "report.html");
    EXPECT_EQ(texts.detail, "2.1MB,");

    // The split is at the last comma, so commas inside the name survive; without a comma the size
    // is empty.
    EXPECT_EQ(attachmentNameAndSize("a,b,c.txt,3KB"),
              std::make_pair(std::string("a,b,c.txt"), std::string("3KB")));
    EXPECT_EQ(attachmentNameAndSize("plain.txt"),
              std::make_pair(std::string("plain.txt"), std::string()));
}

TEST(TqChatDocRowRules, MyDocumentShowsSizeAndTime) {
    TqModelDocument document;
    document.documentName = "plan.pdf";
    document.mimeType = "application/pdf";
    document.showSize = "1.2MB";
    document.createTime = 1765770000000;
    const RowTexts texts = myDocumentTexts(document);
    EXPECT_EQ(texts.kind, TqUIRules::kFilePdf);
    EXPECT_EQ(texts.name, "plan.pdf");
    EXPECT_EQ(texts.detail, "1.2MB," + CoreUtils::showTimeWithDate(document.createTime));
    EXPECT_FALSE(texts.folder);
}

TEST(TqChatDocRowRules, WorkDocumentFoldersFilesAndReview) {
    TqModelFile folder;
    folder.cellType = "folder";
    folder.title = "设计";
    // Set so that the empty detail below proves a folder drops its subtitle.
    folder.subTitle = "ignored";
    RowTexts texts = workDocumentTexts(folder, 0);
    EXPECT_TRUE(texts.folder);
    EXPECT_EQ(texts.kind, kKindFolder);
    EXPECT_EQ(texts.detail, "");
    folder.cellType = "lib";
    EXPECT_TRUE(workDocumentTexts(folder, 0).folder);

    TqModelFile file;
    file.cellType = "file";
    file.title = "budget";
    file.fileType = "xlsx";
    texts = workDocumentTexts(file, 0);
    EXPECT_FALSE(texts.folder);
    EXPECT_EQ(texts.kind, TqUIRules::kFileSpreadsheet);
    EXPECT_EQ(texts.detail, "") << "no subtitle: the row shows no button";

    file.subTitle = "3KB 张三";
    EXPECT_EQ(workDocumentTexts(file, 0).detail, "3KB 张三");
    EXPECT_EQ(workDocumentTexts(file, kStatusUnderReview).detail, "3KB 张三,审核中");
}

TEST(TqChatDocRowRules, FolderNameSitsLevelWithTheIconsMiddle) {
    EXPECT_EQ(nameTop(false, 20), kNameTop);
    const int top = nameTop(true, 20);
    EXPECT_EQ(top + 20 / 2, kIconTop + kIconSize / 2);
}

TEST(TqChatDocRowRules, HighlightIsTheFirstRangeOrTheWholeName) {
    const QString name = QStringLiteral("季度报告.pdf");
    EXPECT_FALSE(highlightRange({}, name));
    EXPECT_EQ(highlightRange({{2, 2}, {0, 1}}, name), (TqTextRange{2, 2}));
    // The name has 8 UTF-16 units. Ranges are start and length: {5, 40} would end at 45 and {9, 1}
    // starts behind the end, so both widen to the whole name. With several ranges the first given
    // wins, not the leftmost.
    EXPECT_EQ(highlightRange({{5, 40}}, name), (TqTextRange{0, 8}));
    EXPECT_EQ(highlightRange({{9, 1}}, name), (TqTextRange{0, 8}));
    EXPECT_EQ(highlightRange({{0, 8}}, name), (TqTextRange{0, 8}));
}

TEST(TqChatDocRowRules, ConversationMenuByContentType) {
    // The lists are compared in order, so moving an item breaks this as well as adding one.
    EXPECT_EQ(conversationMenu(TqModelUserMessage::kContentFile),
              (std::vector<MenuItem>{MenuItem::SaveAs, MenuItem::Forward, MenuItem::Favorite}));
    EXPECT_EQ(conversationMenu(TqModelUserMessage::kContentText),
              (std::vector<MenuItem>{MenuItem::SaveAs, MenuItem::Forward}));
    EXPECT_STREQ(menuTitle(MenuItem::SaveAs), "另存为");
    EXPECT_STREQ(menuTitle(MenuItem::Forward), "转发");
    EXPECT_STREQ(menuTitle(MenuItem::Favorite), "收藏");
}

TEST(TqChatDocRowRules, TransitionsOfTheState) {
    EXPECT_EQ(buttonAction(0), ButtonAction::Download);
    EXPECT_EQ(buttonAction(9), ButtonAction::Download);
    EXPECT_EQ(buttonAction(1), ButtonAction::Reveal);
    EXPECT_EQ(buttonAction(2), ButtonAction::CancelDownload);
    EXPECT_EQ(buttonAction(3), ButtonAction::CancelUpload);
    EXPECT_EQ(buttonAction(4), ButtonAction::RetryUpload);

    // A result counts while the state is downloading: code 0 leads to local, another code such as
    // -3 back to remote. From the remote or local state nothing is returned, so the caller has no
    // state to set.
    EXPECT_EQ(stateAfterDownload(kStateDownloading, 0), kStateLocal);
    EXPECT_EQ(stateAfterDownload(kStateDownloading, -3), kStateRemote);
    EXPECT_FALSE(stateAfterDownload(kStateRemote, 0)) << "cancelled: the late answer is ignored";
    EXPECT_FALSE(stateAfterDownload(kStateLocal, -3));

    EXPECT_EQ(stateForUploadStatus(kStatusUploading), kStateUploading);
    EXPECT_EQ(stateForUploadStatus(kStatusUploadFailed), kStateUploadFailed);
    EXPECT_FALSE(stateForUploadStatus(kStatusUnderReview));
    EXPECT_FALSE(stateForUploadStatus(0));
}
