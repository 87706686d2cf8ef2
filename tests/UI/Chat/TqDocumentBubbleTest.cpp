/*
 * Checks a file message's bubble through its two buttons, progress label, spinner and fileState as
 * the file is downloaded, sent, opened or saved. A test sets up a TqFileBubbleRig, whose fake
 * services and opener record what the bubble asks of them, then builds the bubble from a row and a
 * fake delegate. Records of local copies must be in the rig before the build, because the bubble
 * derives its state then. Transfers move on only when the test calls progress or finishDownload,
 * or posts a resource event, which needs the event loop drained before it is checked.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqSafePath.h"
#include "UI/Chat/Bubble/TqDocumentBubble.h"
#include "UI/Chat/TqBubbleFakes.h"
#include "UI/Chat/TqFileBubbleFakes.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Used both for the height calculation and for the bubble's size, which must agree for the layout
// to fit the calculated height.
constexpr int kDocumentTableWidth = 640;

// The name holds file name and size in one string, parted by a comma. The resource id is fixed to
// "f1", the key under which tests store local records and the id they expect in the recorded
// calls.
std::shared_ptr<TqUserMsgUIModel> fileRow(const std::string& name = "报告.pdf,1.2 MB",
                                          std::int32_t sendingState = 0,
                                          const std::string& mimeType = "application/pdf") {
    auto row = tqMessageRow(TqModelUserMessage::kContentFile, 2, "u2", mimeType);
    row->userMsg->attachmentResId = "f1";
    row->userMsg->attachmentName = name;
    row->userMsg->sendingState = sendingState;
    return tqKeptRow(row);
}

std::unique_ptr<TqDocumentBubble> buildDocument(const std::shared_ptr<TqUserMsgUIModel>& row,
                                                TqFakeBubbleDelegate& delegate) {
    // Has to run first: it works out row->msgHeight, which the resize below reads.
    TqBubbleView::calcHeightWithTableView(kDocumentTableWidth, *row, nullptr, &delegate);
    std::unique_ptr<TqBubbleView> bubble(
        TqBubbleView::bubbleViewWithTableView(row, delegate.conversation(), nullptr, &delegate));
    bubble->resize(kDocumentTableWidth, static_cast<int>(row->msgHeight));
    auto* document = dynamic_cast<TqDocumentBubble*>(bubble.get());
    EXPECT_NE(document, nullptr);
    // Ownership passes from the base pointer to the derived one. Releasing before the new
    // unique_ptr is made leaves the bubble with one owner, so it is not deleted twice.
    bubble.release();
    return std::unique_ptr<TqDocumentBubble>(document);
}

// What the two buttons say; "" for a hidden one.
std::pair<std::string, std::string> documentTitles(const TqDocumentBubble& bubble) {
    auto title = [](QPushButton* button) {
        // isHidden looks at the button's own state. isVisible would be false for every button
        // here, since the bubble itself is never shown.
        return button->isHidden() ? std::string() : button->text().toStdString();
    };
    return {title(bubble.btnDownload()), title(bubble.btnSaveAs())};
}

std::string percent(const TqDocumentBubble& bubble) {
    return bubble.lblPercent() ? bubble.lblPercent()->text().toStdString() : "<none>";
}

// Puts a real file on disk, because the bubble's state depends on whether the recorded copy still
// exists. The QTemporaryDir must outlive the test's use of the path, as it deletes its content
// when it ends.
std::string touch(const QTemporaryDir& dir, const QString& name) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("content");
    return file.fileName().toStdString();
}

TqModelResourceInfo record(const std::string& path) {
    TqModelResourceInfo info;
    info.resourceId = "f1";
    info.localPath = path;
    return info;
}

using Titles = std::pair<std::string, std::string>;

}  // namespace

// The states seen in these tests are 0 for a file without a local copy, 1 for one on this machine,
// 2 while downloading, 3 while being sent and 4 after a failed download. A stored record alone
// does not give state 1: the file it names must exist, which is why the deleted copy falls back to
// 0.
TEST(TqDocumentBubble, StateAtBuildFollowsTheStoreAndTheSendingState) {
    QTemporaryDir dir;
    const std::string present = touch(dir, "a.pdf");
    struct Case {
        const char* name;
        std::optional<std::string> localPath;
        std::int32_t sendingState;
        std::int32_t state;
        Titles titles;
    };
    const std::vector<Case> cases = {
        {"never downloaded", std::nullopt, 0, 0, {"下载", "另存为"}},
        {"on this machine", present, 0, 1, {"打开", "打开文件夹"}},
        {"record of a deleted copy",
         dir.filePath("gone.pdf").toStdString(),
         0,
         0,
         {"下载", "另存为"}},
        {"being sent", std::nullopt, 1, 3, {"", "取消"}},
    };
    for (const Case& c : cases) {
        TqFileBubbleRig rig;
        // A case without a path leaves the store with no record at all, which differs from a
        // record whose file is gone.
        if (c.localPath) {
            rig.services->records["f1"] = record(*c.localPath);
        }
        TqFakeBubbleDelegate delegate;
        const auto bubble = buildDocument(fileRow("报告.pdf,1.2 MB", c.sendingState), delegate);
        EXPECT_EQ(bubble->fileState(), c.state) << c.name;
        EXPECT_EQ(documentTitles(*bubble), c.titles) << c.name;
        EXPECT_EQ(bubble->spinner() != nullptr, c.state == 3) << c.name;
    }
}

TEST(TqDocumentBubble, DownloadWithProgressThenOpen) {
    QTemporaryDir dir;
    const std::string path = touch(dir, "报告.pdf");
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    const auto bubble = buildDocument(fileRow(), delegate);
    bubble->btnDownload()->click();
    EXPECT_EQ(rig.services->calls, std::vector<std::string>{"download f1 2"});
    EXPECT_EQ(bubble->fileState(), 2);
    EXPECT_EQ(documentTitles(*bubble), Titles("", "取消"));
    ASSERT_NE(bubble->spinner(), nullptr);

    // Shown with one decimal, so 12.34 becomes "12.3%".
    rig.services->downloads.front().progress(12.34, 1234);
    EXPECT_EQ(percent(*bubble), "12.3%");
    rig.services->finishDownload(0, path);
    EXPECT_EQ(bubble->fileState(), 1);
    EXPECT_EQ(documentTitles(*bubble), Titles("打开", "打开文件夹"));
    EXPECT_EQ(bubble->spinner(), nullptr);
    EXPECT_EQ(percent(*bubble), "<none>");

    // The same two buttons now act on the local copy: the first opens the file, the second reveals
    // it in its folder. Each list holds the path once, so neither click does the other's work.
    bubble->btnDownload()->click();
    bubble->btnSaveAs()->click();
    EXPECT_EQ(rig.opener->opened, std::vector<std::string>{path});
    EXPECT_EQ(rig.opener->revealed, std::vector<std::string>{path});
}

TEST(TqDocumentBubble, FailureThenRetryAndCancel) {
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    const auto bubble = buildDocument(fileRow(), delegate);
    bubble->btnDownload()->click();
    // A non-zero result code ends the download in state 4, whereas 0 together with a path leads to
    // state 1.
    rig.services->finishDownload(-13);
    EXPECT_EQ(bubble->fileState(), 4);
    EXPECT_EQ(documentTitles(*bubble), Titles("下载失败", "重试"));

    // The failure label does nothing; "重试" downloads again.
    bubble->btnDownload()->click();
    EXPECT_TRUE(rig.services->downloads.empty());
    bubble->btnSaveAs()->click();
    ASSERT_EQ(rig.services->downloads.size(), 1u);
    EXPECT_EQ(bubble->fileState(), 2);

    // The button that just meant retry now means cancel, since the state went from 4 to 2.
    // Cancelling leads back to 0, not to the failure state.
    bubble->btnSaveAs()->click();
    EXPECT_EQ(rig.services->calls.back(), "cancel download f1");
    EXPECT_EQ(bubble->fileState(), 0);
    EXPECT_EQ(documentTitles(*bubble), Titles("下载", "另存为"));
}

// The pane's model (the bubbles' delegate) ends before its bubbles, which
// are deleted later; a download's end that comes afterwards finds no
// delegate and asks it nothing.
TEST(TqDocumentBubble, ADownloadsEndAfterItsTableEndedReachesOnlyTheBubble) {
    TqFileBubbleRig rig;
    // Held by pointer so that the test can end the delegate before the bubble, the reverse of the
    // usual scope order.
    auto delegate = std::make_unique<TqFakeBubbleDelegate>();
    const auto bubble = buildDocument(fileRow(), *delegate);
    bubble->btnDownload()->click();
    ASSERT_EQ(rig.services->downloads.size(), 1u);
    delegate.reset();
    // The bubble must see its delegate as gone rather than keep a dangling pointer, because the
    // download's end still reaches it and changes its state and titles.
    EXPECT_EQ(bubble->delegate(), nullptr);
    rig.services->finishDownload(-13);
    EXPECT_EQ(bubble->fileState(), 4);
    EXPECT_EQ(documentTitles(*bubble), Titles("下载失败", "重试"));
}

TEST(TqDocumentBubble, ALocalCopyDeletedMeanwhileTurnsOpenBackIntoDownload) {
    for (const bool viaFolder : {false, true}) {
        QTemporaryDir dir;
        const std::string path = touch(dir, "a.pdf");
        TqFileBubbleRig rig;
        rig.services->records["f1"] = record(path);
        TqFakeBubbleDelegate delegate;
        const auto bubble = buildDocument(fileRow(), delegate);
        ASSERT_EQ(bubble->fileState(), 1);
        // Removed after the build, so the bubble still says state 1 and the click itself has to
        // find out that the file is missing.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
        (viaFolder ? bubble->btnSaveAs() : bubble->btnDownload())->click();
        // Either button only resets the bubble to state 0: nothing is opened or revealed, and a
        // further click would be needed to download.
        EXPECT_EQ(bubble->fileState(), 0) << viaFolder;
        EXPECT_EQ(documentTitles(*bubble), Titles("下载", "另存为"));
        EXPECT_TRUE(rig.opener->opened.empty());
        EXPECT_TRUE(rig.opener->revealed.empty());
    }
}

TEST(TqDocumentBubble, AFileThatCouldRunIsShownInItsFolderNotOpened) {
    QTemporaryDir dir;
    // A shell script, a desktop entry, an AppImage and a Windows program. The file exists and is
    // recorded as local, so the bubble is in state 1 and the open button is what gets clicked.
    const std::vector<QString> risky = {"setup.sh", "app.desktop", "tool.AppImage", "x.exe"};
    for (const QString& name : risky) {
        const std::string path = touch(dir, name);
        TqFileBubbleRig rig;
        rig.services->records["f1"] = record(path);
        TqFakeBubbleDelegate delegate;
        const auto bubble = buildDocument(fileRow(name.toStdString() + ",1 KB"), delegate);
        bubble->btnDownload()->click();
        EXPECT_TRUE(rig.opener->opened.empty()) << name.toStdString();
        EXPECT_EQ(rig.opener->revealed, std::vector<std::string>{path}) << name.toStdString();
    }
}

TEST(TqDocumentBubble, SaveAsProposesOneSafeNameAndACancelStartsNothing) {
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    // The name comes from the sender, so it may hold path parts. Used unchanged as a proposal, it
    // would lead out of the chosen folder.
    const std::string peerName = "../../.config/autostart/x.desktop";
    const auto bubble = buildDocument(fileRow(peerName + ",1 KB"), delegate);
    bubble->btnSaveAs()->click();
    // With no savePath set the fake dialog counts as cancelled, so the dialog itself is the one
    // call recorded and the state stays 0.
    ASSERT_EQ(rig.services->calls.size(), 1u);
    // Cuts the leading "save dialog " from the recorded call, which leaves the proposed name.
    const std::string proposed =
        rig.services->calls.front().substr(std::string("save dialog ").size());
    EXPECT_EQ(proposed, tq::sanitizedPathComponent(peerName));
    EXPECT_EQ(proposed.find('/'), std::string::npos);
    EXPECT_TRUE(rig.services->downloads.empty());
    EXPECT_EQ(bubble->fileState(), 0);

    rig.services->savePath = "/chosen/place/x.pdf";
    bubble->btnSaveAs()->click();
    // Compared with the last call, since the dialog is recorded again before the download. The
    // chosen path is passed on with it.
    EXPECT_EQ(rig.services->calls.back(), "download f1 2 to /chosen/place/x.pdf");
    EXPECT_EQ(bubble->fileState(), 2);
}

TEST(TqDocumentBubble, UploadProgressOfThisResourceOnlyAndCancelRemovesTheMessage) {
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    const auto bubble = buildDocument(fileRow("a.pdf,1 KB", 1), delegate);
    ASSERT_EQ(bubble->fileState(), 3);
    TqNotification::post("", TqResourceStateEvent{"f1", 42});
    // Lets the posted event be delivered before the label is read.
    tqUiDrain();
    EXPECT_EQ(percent(*bubble), "42%");
    // Resource events carry an id, and one for another resource must leave the label at 42%.
    TqNotification::post("", TqResourceStateEvent{"other", 77});
    tqUiDrain();
    EXPECT_EQ(percent(*bubble), "42%");

    bubble->btnSaveAs()->click();
    // The order counts: the upload is cancelled first and the message removed after it.
    EXPECT_EQ(rig.services->calls, (std::vector<std::string>{"cancel upload f1", "remove f1"}));
}

TEST(TqDocumentBubble, ARebuildAfterSendingStopsListeningAndDerivesTheState) {
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    const auto row = fileRow("a.pdf,1 KB", 1);
    const auto bubble = buildDocument(row, delegate);
    // The bubble reads the row again on the rebuild, so changing the row alone is not enough. With
    // sendingState 0 and no local record, the state goes from 3 to 0.
    row->userMsg->sendingState = 0;
    bubble->genBubbleCellViewWithConversation(delegate.conversation(), nullptr);
    EXPECT_EQ(bubble->fileState(), 0);
    TqNotification::post("", TqResourceStateEvent{"f1", 55});
    tqUiDrain();
    EXPECT_EQ(percent(*bubble), "<none>");
    EXPECT_EQ(documentTitles(*bubble), Titles("下载", "另存为"));
}

// The row's bubble is built anew while its file downloads (it scrolled out
// and back): the new bubble shows the transfer, follows its progress and
// end, and starts no second download; only the user's click asked the
// server again about a missing file.
TEST(TqDocumentBubble, ABubbleBuiltDuringADownloadFollowsIt) {
    QTemporaryDir dir;
    const std::string path = touch(dir, "报告.pdf");
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    const auto row = fileRow();
    auto first = buildDocument(row, delegate);
    first->btnDownload()->click();
    rig.services->downloads.front().progress(40, 400);
    EXPECT_EQ(percent(*first), "40%");
    // The first bubble ends while its download is still pending in the fake, so the transfer
    // outlives the view that started it.
    first.reset();

    const auto bubble = buildDocument(row, delegate);
    EXPECT_EQ(bubble->fileState(), 2);
    EXPECT_EQ(documentTitles(*bubble), Titles("", "取消"));
    EXPECT_NE(bubble->spinner(), nullptr);
    // It joined the transfer (the transfer manager joins a second request
    // for a resource in transfer) and hears its progress.
    ASSERT_EQ(rig.services->downloads.size(), 2u);
    // back() is the entry added by the new bubble; the front one belongs to the bubble already
    // deleted.
    rig.services->downloads.back().progress(55.5, 555);
    EXPECT_EQ(percent(*bubble), "55.5%");
    // Called directly because the download button is hidden in state 2. Neither this call nor the
    // rebuild may add a third entry to downloads.
    bubble->onClickDownload();
    bubble->genBubbleCellViewWithConversation(delegate.conversation(), nullptr);
    EXPECT_EQ(rig.services->downloads.size(), 2u) << "no second download";
    // One entry, from the first bubble's click. Joining a running transfer must not add another.
    EXPECT_EQ(rig.services->forgotten, std::vector<std::string>{"f1"});

    // Two entries are pending, one for each bubble, so both are finished. The first one's receiver
    // no longer exists and its end must do no harm.
    rig.services->finishDownload(0, path);
    rig.services->finishDownload(0, path);
    EXPECT_EQ(bubble->fileState(), 1);
    EXPECT_EQ(documentTitles(*bubble), Titles("打开", "打开文件夹"));
    EXPECT_EQ(percent(*bubble), "<none>");
}

TEST(TqDocumentBubble, NameSizeIconAndMultiSelect) {
    struct Case {
        const char* attachmentName;
        const char* mimeType;
        const char* name;
        const char* size;
        const char* icon;
    };
    // The attachment name is split at the comma into name and size. Without a comma the whole text
    // is the name and the size stays empty.
    const std::vector<Case> cases = {
        {"报告.pdf,1.2 MB", "application/pdf", "报告.pdf", "1.2 MB", "doc_icon_pdf"},
        {"no comma", "text/plain", "no comma", "", "doc_icon_txt"},
        {"a.zip,3 KB", "application/zip", "a.zip", "3 KB", "doc_icon_zip"},
        {"s.js,1 KB", "application/x-javascript", "s.js", "1 KB", "doc_icon_js"},
        {"m.bin,1 KB", "application/octet-stream", "m.bin", "1 KB", "doc_icon_other"},
    };
    for (const Case& c : cases) {
        TqFileBubbleRig rig;
        TqFakeBubbleDelegate delegate;
        const auto bubble = buildDocument(fileRow(c.attachmentName, 0, c.mimeType), delegate);
        EXPECT_EQ(bubble->lblDocName()->text().toStdString(), c.name);
        EXPECT_EQ(bubble->lblDocSize()->text().toStdString(), c.size);
        EXPECT_STREQ(TqDocumentBubble::iconNameForMimeType(c.mimeType), c.icon);
    }
    // Types checked without building a bubble, as the lookup is static. A type with no icon of its
    // own, such as image/png, and an empty type both give doc_icon_other.
    const std::vector<std::pair<const char*, const char*>> icons = {
        {"image/png", "doc_icon_other"}, {"audio/mpeg", "doc_icon_audio"},
        {"video/mp4", "doc_icon_video"}, {"text/html", "doc_icon_htm"},
        {"text/xml", "doc_icon_txt"},    {"application/x-compressed", "doc_icon_zip"},
        {"", "doc_icon_other"},
    };
    for (const auto& [mimeType, icon] : icons) {
        EXPECT_STREQ(TqDocumentBubble::iconNameForMimeType(mimeType), icon) << mimeType;
    }
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    // Set before the build. In state 0 both buttons would normally show; multi-select hides them.
    delegate.multiSelect = true;
    const auto bubble = buildDocument(fileRow(), delegate);
    EXPECT_EQ(documentTitles(*bubble), Titles("", ""));
}

TEST(TqDocumentBubble, ProgressTextInTheUsersLocale) {
    // The default locale is shared by the whole process, so it is kept here and restored at the
    // end, or later tests would format numbers in the last case's locale.
    const QLocale previous;
    struct Case {
        QLocale::Language language;
        double percent;
        const char* text;
    };
    // One decimal at most, and a trailing zero is dropped: 99.96 rounds to 100.0 and reads "100%".
    // 12.25 and 12.75 are exact in binary and so true ties, which go to the even digit: 12.2 and
    // 12.8. German puts a comma before the decimal.
    const std::vector<Case> cases = {
        {QLocale::English, 12.34, "12.3%"}, {QLocale::English, 100, "100%"},
        {QLocale::English, 0, "0%"},        {QLocale::English, 12.25, "12.2%"},
        {QLocale::English, 12.75, "12.8%"}, {QLocale::English, 99.96, "100%"},
        {QLocale::German, 12.34, "12,3%"},  {QLocale::Chinese, 7.5, "7.5%"},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(c.language));
        EXPECT_EQ(TqDocumentBubble::progressText(c.percent).toStdString(), c.text) << c.percent;
    }
    QLocale::setDefault(previous);
}

TEST(TqDocumentBubble, ContentSize) {
    TqFakeBubbleDelegate delegate;
    auto row = fileRow();
    double width = 100;
    double height = 0;
    // width and height are passed in and overwritten: the 100 given becomes 248, whatever it was
    // set to here, and the height must land strictly between 67 and 91.
    TqDocumentBubble::calcMsgCellHeight(*row, &delegate, 400, width, height, nullptr);
    EXPECT_EQ(width, 248);
    EXPECT_GT(height, 67);
    EXPECT_LT(height, 67 + 24);
}
