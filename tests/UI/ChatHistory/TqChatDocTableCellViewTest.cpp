/*
 * Runs the document row widget against the fake services and checks what the user would see and
 * which requests go out. A test loads data into a DocRowRig, clicks through onClickDownload(),
 * saveAs() or a menu, then calls the recorded callbacks itself, in several tests after the row has
 * been loaded with another file. One row object serves different files in turn, so an answer may
 * arrive for a file it no longer shows and must be dropped. The last test lays out rows of three
 * view types in one window and inspects the pixels.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/ChatHistory/TqChatDocFakes.h"
#include "UI/ChatHistory/TqChatDocTableCellView.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqCircleProgressBar.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace tq::docrow;

namespace {

constexpr int kDocRowTestWidth = 640;

std::shared_ptr<TqConversationItemUIModel> docGroupConversation() {
    TqModelConversation model;
    model.dialogId = "Qun-g1@tuqora.test";
    model.dialogType = 0;
    // Also the sender text that a single-chat message is expected to show.
    model.name = "设计组";
    return std::make_shared<TqConversationItemUIModel>(std::move(model));
}

// The status decides the row's state at load: kStatusUploading shows a running upload,
// kStatusUploadFailed a failed one, while 2 leads to the remote state. The row shares this object
// and writes a new status back into it.
std::shared_ptr<TqDocumentUiModel> myDocument(const std::string& resId, std::int32_t status) {
    auto row = std::make_shared<TqDocumentUiModel>();
    TqModelDocument document;
    document.documentName = "方案 " + resId + ".docx";
    document.mimeType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    document.resourceId = resId;
    document.showSize = "48KB";
    document.createTime = 1765770000000;
    row->type = TqDocumentUiModel::kTypeDocument;
    row->document = document;
    row->status = status;
    return row;
}

// A cellType other than "file" makes a folder-like entry. fileType stays xlsx even then, so a
// folder test also shows that the type does not decide a folder's icon.
std::shared_ptr<TqDocumentUiModel> workFile(const std::string& cellType,
                                            std::optional<std::string> subTitle,
                                            std::int32_t status = 0) {
    auto row = std::make_shared<TqDocumentUiModel>();
    TqModelFile file;
    file.cellType = cellType;
    file.title = cellType == "file" ? "预算" : "共享资料";
    file.fileType = "xlsx";
    file.subTitle = std::move(subTitle);
    file.value = "wf-1";
    row->type = TqDocumentUiModel::kTypeFile;
    row->document = file;
    row->status = status;
    return row;
}

// services is declared before row and so destroyed after it, because the row is created on it and
// sends its requests there. Loading the same row again is how the tests reuse it for another file.
struct DocRowRig {
    TqFakeChatDocServices services;
    std::unique_ptr<TqChatDocTableCellView> row;
    std::shared_ptr<TqConversationItemUIModel> conversation = docGroupConversation();

    DocRowRig() {
        row.reset(TqTableCellView::create<TqChatDocTableCellView>(services));
        row->resize(kDocRowTestWidth, kRowHeight);
    }
    void load(TqChatDocTableCellView::Data data, std::int32_t viewType = kViewConversation) {
        row->loadView(std::move(data), nullptr, conversation, viewType);
    }
};

}  // namespace

TEST(TqChatDocTableCellView, DownloadSucceedsWithProgressAndFails) {
    DocRowRig rig;
    rig.load(tqDocMessage(1, "a.pdf"));
    EXPECT_EQ(rig.row->fileState(), kStateRemote);
    EXPECT_EQ(rig.row->btnDownload()->toolTip(), QStringLiteral("下载"));

    rig.row->onClickDownload();
    ASSERT_EQ(rig.services.downloads.size(), 1U);
    EXPECT_EQ(rig.services.downloads[0].resId, "res-1");
    EXPECT_FALSE(rig.services.downloads[0].path);
    EXPECT_EQ(rig.row->fileState(), kStateDownloading);
    EXPECT_FALSE(rig.row->progressBar()->isHidden());
    // The first argument is the percentage: 40 becomes 0.4 on the bar.
    rig.services.downloads[0].progress(40, 400);
    EXPECT_DOUBLE_EQ(rig.row->progressBar()->progress(), 0.4);
    // Code 0 is enough to turn the row local, even though no path comes with the answer.
    rig.services.downloads[0].done(0, std::nullopt, std::nullopt);
    EXPECT_EQ(rig.row->fileState(), kStateLocal);
    EXPECT_TRUE(rig.row->progressBar()->isHidden());
    EXPECT_EQ(rig.row->btnDownload()->toolTip(), QStringLiteral("打开文件夹"));

    rig.load(tqDocMessage(2, "b.pdf"));
    rig.row->onClickDownload();
    // The service's own text, gone, is not shown; the row puts up its fixed failure text.
    rig.services.downloads.back().done(-5, std::string("gone"), std::nullopt);
    EXPECT_EQ(rig.row->fileState(), kStateRemote);
    EXPECT_FALSE(rig.row->lblError()->isHidden());
    EXPECT_EQ(rig.row->lblError()->text(), QStringLiteral("下载失败"));
}

TEST(TqChatDocTableCellView, CancelledDownloadIgnoresItsLateCompletion) {
    DocRowRig rig;
    rig.load(tqDocMessage(1, "a.pdf"));
    rig.row->onClickDownload();
    // The second click meets a downloading row and therefore cancels, which puts the state back to
    // remote at once, without waiting for the service.
    rig.row->onClickDownload();
    EXPECT_EQ(rig.services.cancelledDownloads, std::vector<std::string>{"res-1"});
    EXPECT_EQ(rig.row->fileState(), kStateRemote);
    // Both callbacks of the cancelled request still fire. Success must not turn the row local,
    // since the user has given the download up.
    rig.services.downloads[0].progress(90, 900);
    rig.services.downloads[0].done(0, std::nullopt, std::nullopt);
    EXPECT_EQ(rig.row->fileState(), kStateRemote);
    EXPECT_TRUE(rig.row->lblError()->isHidden());
}

TEST(TqChatDocTableCellView, AnswersForTheFileARecycledRowShowedBeforeAreDropped) {
    DocRowRig rig;
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("a.pdf"));
    {
        // An empty file on disk, so that the stale look-up below carries a path that exists and
        // could make the row local if it were accepted.
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Look-ups are held back so the test can answer them after the row has changed its file.
    rig.services.answerInfo = false;
    rig.load(tqDocMessage(1, "a.pdf"));
    rig.row->onClickDownload();
    rig.load(tqDocMessage(2, "b.pdf"));
    rig.row->downloadFile(std::nullopt);  // the new file downloads too
    ASSERT_EQ(rig.services.pendingInfo.size(), 2U);
    // These belong to res-1 while the row downloads res-2. Both loads were downloading, so the
    // state alone cannot tell the answers apart; the row also has to know which file or load they
    // came from.
    rig.services.downloads[0].progress(70, 700);
    rig.services.downloads[0].done(-1, std::nullopt, std::nullopt);
    EXPECT_EQ(rig.row->fileState(), kStateDownloading);
    // 0.01 is what the bar shows at the start of a transfer, so the 70 percent was not taken over.
    EXPECT_DOUBLE_EQ(rig.row->progressBar()->progress(), 0.01);
    EXPECT_TRUE(rig.row->lblError()->isHidden());
    // The first load's look-up finds its file; the row shows another.
    TqModelResourceInfo found;
    found.localPath = local.toStdString();
    rig.services.pendingInfo[0].second(found, true);
    EXPECT_EQ(rig.row->fileState(), kStateDownloading);
    // The row's own look-up, answered after the click, leaves the download be.
    rig.services.pendingInfo[1].second(std::nullopt, false);
    EXPECT_EQ(rig.row->fileState(), kStateDownloading);
    rig.services.downloads[1].done(0, std::nullopt, std::nullopt);
    EXPECT_EQ(rig.row->fileState(), kStateLocal);
}

TEST(TqChatDocTableCellView, SecondSaveAsWhileDownloadingDoesNothing) {
    DocRowRig rig;
    QTemporaryDir dir;
    // A path that is not empty makes the fake chooser answer at once, so saveAs() reaches the
    // download within the call.
    rig.services.savePath = dir.filePath(QStringLiteral("copy.pdf")).toStdString();
    rig.load(tqDocMessage(1, "a.pdf"));
    rig.row->saveAs();
    ASSERT_EQ(rig.services.downloads.size(), 1U);
    EXPECT_EQ(rig.services.downloads[0].path, rig.services.savePath);
    EXPECT_EQ(rig.row->fileState(), kStateDownloading);
    rig.row->saveAs();
    EXPECT_EQ(rig.services.proposedNames.size(), 1U);
    EXPECT_EQ(rig.services.downloads.size(), 1U);
}

TEST(TqChatDocTableCellView, PeersNameIsProposedAsOneComponent) {
    DocRowRig rig;
    QTemporaryDir dir;
    rig.services.savePath = dir.filePath(QStringLiteral("chosen.txt")).toStdString();
    // The name comes from the message, so a path in it must not steer where the file is saved: the
    // proposal holds no slash, and the download goes into the directory the chooser returned.
    rig.load(tqDocMessage(1, "../../etc/passwd"));
    rig.row->saveAs();
    ASSERT_EQ(rig.services.proposedNames.size(), 1U);
    const QString proposed = rig.services.proposedNames[0];
    EXPECT_FALSE(proposed.contains(QLatin1Char('/'))) << proposed.toStdString();
    EXPECT_NE(proposed, QStringLiteral(".."));
    ASSERT_EQ(rig.services.downloads.size(), 1U);
    EXPECT_EQ(std::filesystem::path(*rig.services.downloads[0].path).parent_path(),
              std::filesystem::path(dir.path().toStdString()));

    rig.load(tqDocMessage(2, ".."));
    rig.services.savePath.clear();  // cancelled
    rig.row->saveAs();
    // Two dots contain no slash but still name a directory, so they are replaced by an underscore.
    // The empty path then means no download: the count stays at 1.
    EXPECT_EQ(rig.services.proposedNames.back(), QStringLiteral("_"));
    EXPECT_EQ(rig.services.downloads.size(), 1U);
}

TEST(TqChatDocTableCellView, MessageBeingSentShowsCancelUploadWithTheRing) {
    DocRowRig rig;
    auto message = tqDocMessage(1, "a.pdf");
    // Direction 1 with sendingState 1 makes the row an upload in progress, and the sender is then
    // shown as 我 rather than by name.
    message.direction = 1;
    message.sendingState = 1;
    rig.load(message);
    EXPECT_EQ(rig.row->fileState(), kStateUploading);
    EXPECT_FALSE(rig.row->progressBar()->isHidden());
    EXPECT_EQ(rig.row->btnDownload()->toolTip(), QStringLiteral("取消上传"));
    EXPECT_EQ(rig.row->senderText(), QStringLiteral("我"));

    // Cancelled, the conversation's row shows the failure without a retry.
    rig.row->onClickDownload();
    EXPECT_EQ(rig.services.cancelledUploads, std::vector<std::string>{"res-1"});
    EXPECT_EQ(rig.row->fileState(), kStateUploadFailed);
    EXPECT_EQ(rig.row->lblError()->text(), QStringLiteral("上传失败"));
    EXPECT_FALSE(rig.row->lblError()->isHidden());
    EXPECT_TRUE(rig.row->btnDownload()->isHidden());
}

TEST(TqChatDocTableCellView, UploadProgressForItsOwnResourceOnlyAndNotAfterReuse) {
    DocRowRig rig;
    rig.load(myDocument("r1", kStatusUploading), kViewMyDocuments);
    EXPECT_EQ(rig.row->fileState(), kStateUploading);
    // Upload progress arrives as a posted event that names its resource. r2 is not the file shown,
    // so the bar keeps its starting 0.01.
    TqNotification::post("", TqResourceStateEvent{"r2", 40});
    EXPECT_DOUBLE_EQ(rig.row->progressBar()->progress(), 0.01);
    TqNotification::post("", TqResourceStateEvent{"r1", 40});
    EXPECT_DOUBLE_EQ(rig.row->progressBar()->progress(), 0.4);

    rig.load(myDocument("r3", kStatusUploading), kViewMyDocuments);
    // r1 is the file of the previous load; its event must not move the bar that now belongs to r3.
    TqNotification::post("", TqResourceStateEvent{"r1", 80});
    EXPECT_DOUBLE_EQ(rig.row->progressBar()->progress(), 0.01);
    TqNotification::post("", TqResourceStateEvent{"r3", 10});
    EXPECT_DOUBLE_EQ(rig.row->progressBar()->progress(), 0.1);
}

TEST(TqChatDocTableCellView, UploadCancelAndRetryGoThroughTheDelegate) {
    // Records the retries and changes nothing, so the status change checked below is made by the
    // row itself. Declared before the rig, it outlives the row that uses it.
    struct Owner : TqChatDocTableCellViewDelegate {
        std::vector<std::string> retried;
        void uploadFileToMyDocument(const std::shared_ptr<TqDocumentUiModel>& d) override {
            retried.push_back(d->resourceId());
        }
    } owner;
    DocRowRig rig;
    rig.row->setDelegate(&owner);
    auto document = myDocument("r1", kStatusUploadFailed);
    rig.load(document, kViewMyDocuments);
    EXPECT_EQ(rig.row->fileState(), kStateUploadFailed);
    EXPECT_EQ(rig.row->lblError()->text(), QStringLiteral("上传失败"));
    rig.row->onClickDownload();
    EXPECT_EQ(owner.retried, std::vector<std::string>{"r1"});
    EXPECT_EQ(document->status, kStatusUploading);
    EXPECT_EQ(rig.row->fileState(), kStateUploading);
    EXPECT_TRUE(rig.row->lblError()->isHidden());
    // A cancel ends in the same failed status as a real failure, which keeps the retry available.
    rig.row->onClickDownload();
    EXPECT_EQ(document->status, kStatusUploadFailed);
    EXPECT_EQ(rig.row->fileState(), kStateUploadFailed);
}

// A row loaded again in place (an upload's row replaced by the stored
// document) shows the button of its new state, not the cancel of the last.
TEST(TqChatDocTableCellView, TheButtonShowsTheStateLoadedInPlace) {
    DocRowRig rig;
    rig.load(myDocument("r1", kStatusUploading), kViewMyDocuments);
    EXPECT_EQ(rig.row->btnDownload()->shownImage(), rig.row->btnDownload()->imgNormal());
    rig.load(myDocument("r1", 2), kViewMyDocuments);
    EXPECT_EQ(rig.row->fileState(), kStateRemote);
    EXPECT_EQ(rig.row->btnDownload()->shownImage(), rig.row->btnDownload()->imgNormal());
    // Comparing with imgNormal() alone would pass if both images were stale, so the shown image is
    // also checked against the one named for the remote state.
    EXPECT_EQ(rig.row->btnDownload()->shownImage(),
              tq::images::loadNamed(stateLook(kStateRemote).normalImage));
}

TEST(TqChatDocTableCellView, RevealsAnExistingFileAndFallsBackWhenItIsGone) {
    DocRowRig rig;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF");
    }
    // res-1 is the id tqDocMessage(1) produces, so the look-up at load finds this path and the row
    // starts as local.
    rig.services.records["res-1"].localPath = path.toStdString();
    rig.load(tqDocMessage(1, "a.pdf"));
    EXPECT_EQ(rig.row->fileState(), kStateLocal);
    rig.row->onClickDownload();
    ASSERT_EQ(rig.services.revealed.size(), 1U);
    EXPECT_EQ(rig.services.revealed[0], std::filesystem::path(path.toStdString()));

    // The file vanishes after the load, so the click has to look at the disk again. The row then
    // reveals nothing, offers the download again and shows no error.
    ASSERT_TRUE(QFile::remove(path));
    rig.row->onClickDownload();
    EXPECT_EQ(rig.services.revealed.size(), 1U);
    EXPECT_EQ(rig.row->fileState(), kStateRemote);
    EXPECT_TRUE(rig.row->lblError()->isHidden());
}

TEST(TqChatDocTableCellView, FavouriteToasts) {
    struct Case {
        std::int32_t code;
        std::optional<std::string> desc;
        QString toast;
    };
    // A failure with a description adds it after 原因: with its markup characters unchanged; an
    // empty description leaves the reason part out.
    const std::vector<Case> cases = {
        {0, std::nullopt, QStringLiteral("已收藏")},
        {30001, std::string("<b>满了</b>"),
         QStringLiteral("收藏失败，请稍后重试。原因:<b>满了</b>")},
        {-1, std::string(), QStringLiteral("收藏失败，请稍后重试")},
    };
    for (const auto& c : cases) {
        // Declared before the rig so that the row goes first. In the reverse order the parent
        // would delete the row that rig.row also owns.
        QWidget list;
        DocRowRig rig;
        rig.row->setParent(&list);
        rig.load(tqDocMessage(7, "a.pdf"));
        std::unique_ptr<QMenu> menu(rig.row->menuForEvent());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 3);
        menu->actions().at(2)->trigger();
        ASSERT_EQ(rig.services.favourites.size(), 1U);
        EXPECT_EQ(rig.services.favourites[0].serverId, 7);
        EXPECT_EQ(rig.services.favourites[0].recordDomain, "tuqora.test");
        // The row may be gone when the answer comes: the toast still shows
        // over the list.
        auto cb = rig.services.favourites[0].cb;
        menu.reset();
        rig.row.reset();
        cb(c.code, c.desc);
        ASSERT_EQ(rig.services.toasts.size(), 1U);
        EXPECT_EQ(rig.services.toasts[0].first, c.toast);
        EXPECT_FALSE(rig.services.toasts[0].second);
    }
}

TEST(TqChatDocTableCellView, MenuPerViewTypeAndForward) {
    DocRowRig rig;
    auto text = tqDocMessage(3, "a.pdf");
    text.contentType = TqModelUserMessage::kContentText;
    rig.load(text);
    std::unique_ptr<QMenu> menu(rig.row->menuForEvent());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("另存为"));
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("转发"));
    menu->actions().at(1)->trigger();
    EXPECT_EQ(rig.services.forwarded, std::vector<std::uint64_t>{3});

    // A menu item chosen after the row moved on to another file does nothing.
    rig.load(tqDocMessage(4, "b.pdf"));
    menu->actions().at(1)->trigger();
    EXPECT_EQ(rig.services.forwarded, std::vector<std::uint64_t>{3});

    rig.load(myDocument("r1", 0), kViewMyDocuments);
    EXPECT_EQ(rig.row->menuForEvent(), nullptr) << "no delegate, no menu";
    struct Owner : TqChatDocTableCellViewDelegate {
        QMenu* menuForMyDocument(const std::shared_ptr<TqDocumentUiModel>&) override {
            // The menu is passed on to the caller, who has to delete it; the test takes it into a
            // unique_ptr.
            auto* m = new QMenu;
            m->addAction(QStringLiteral("删除"));
            return m;
        }
    } owner;
    rig.row->setDelegate(&owner);
    std::unique_ptr<QMenu> owned(rig.row->menuForEvent());
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->actions().at(0)->text(), QStringLiteral("删除"));
    // 9 is none of the view types used above, and it gets no menu even though a delegate is set.
    rig.load(tqDocMessage(5, "c.pdf"), 9);
    EXPECT_EQ(rig.row->menuForEvent(), nullptr);
}

TEST(TqChatDocTableCellView, SenderNames) {
    DocRowRig rig;
    TqModelGroupMember member;
    member.name = "李雷";
    rig.services.members["u2"] = member;
    rig.load(tqDocMessage(1, "a.pdf"));
    EXPECT_EQ(rig.row->senderText(), QStringLiteral("李雷"));

    // A late answer for the message the row showed before is dropped.
    rig.services.answerMembers = false;
    rig.load(tqDocMessage(2, "b.pdf"));
    auto single = tqDocMessage(3, "c.pdf");
    // For a single chat the sender text is the conversation's name. pendingMembers[0] is the
    // request of message 2, and its late answer must not replace that name.
    single.messageType = TqModelUserMessage::kMessageSingle;
    rig.load(single);
    EXPECT_EQ(rig.row->senderText(), QStringLiteral("设计组"));
    rig.services.pendingMembers[0].second(member);
    EXPECT_EQ(rig.row->senderText(), QStringLiteral("设计组"));
}

TEST(TqChatDocTableCellView, FolderAndWorkFileWithoutSubtitleShowNoButton) {
    DocRowRig rig;
    rig.load(workFile("folder", std::string("x")), kViewWorkDocuments);
    EXPECT_STREQ(rig.row->iconName(), "fav_folder_icon");
    EXPECT_TRUE(rig.row->btnDownload()->isHidden());
    // The label may be taller than its text line, so the line's top is worked out from its centred
    // position within the label. The middle of the line may differ from the icon's by up to 2
    // points, which leaves room for rounding.
    const QRect name = rig.row->lblDocName()->geometry();
    const int lineTop = name.top() + (name.height() - rig.row->lblDocName()->lineHeight()) / 2;
    EXPECT_NEAR(lineTop + rig.row->lblDocName()->lineHeight() / 2.0,
                rig.row->docTypeImage()->geometry().center().y(), 2.0);
    EXPECT_TRUE(rig.services.infoAsked.empty());

    rig.load(workFile("file", std::nullopt), kViewWorkDocuments);
    EXPECT_TRUE(rig.row->btnDownload()->isHidden());
    rig.load(workFile("file", std::string("3KB 张三"), kStatusUnderReview), kViewWorkDocuments);
    EXPECT_FALSE(rig.row->btnDownload()->isHidden());
    EXPECT_EQ(rig.row->timeText(), QStringLiteral("3KB 张三,审核中"));
    EXPECT_STREQ(rig.row->iconName(), "doc_icon_xls");
}

TEST(TqChatDocTableCellView, GeometryOfTheIconButtonAndName) {
    DocRowRig rig;
    auto message = tqDocMessage(1, "季度报告 2026.pdf");
    // The range runs past the end of the name, so the whole name is highlighted.
    message.searchHighlight = {{2, 40}};
    rig.load(message);
    EXPECT_EQ(rig.row->docTypeImage()->geometry(), QRect(40, 16, 38, 38));
    const QRect button = rig.row->btnDownload()->geometry();
    EXPECT_EQ(button.size(), QSize(26, 26));
    // x() + width() is used because QRect::right() is one less. With a margin of 40 the button
    // starts at 640 - 40 - 26 = 574, and sharing the icon's centre at 34 puts its top at 22.
    EXPECT_EQ(kDocRowTestWidth - (button.x() + button.width()), 40);
    EXPECT_EQ(button.center().y(), rig.row->docTypeImage()->geometry().center().y());
    EXPECT_EQ(rig.row->progressBar()->geometry(), button);
    EXPECT_EQ(rig.row->lblDocName()->width(), kDocRowTestWidth - 240);
    EXPECT_EQ(rig.row->lblDocName()->highlight(),
              (TqTextRange{0, static_cast<std::size_t>(rig.row->lblDocName()->name().size())}));
    // Qt holds back the resize event of a hidden widget until it is shown, so the row is shown
    // first to have the new width laid out within the call.
    ASSERT_TRUE(tqUiShowWindow(*rig.row));
    rig.row->resize(800, kRowHeight);
    EXPECT_EQ(rig.row->lblDocName()->width(), 800 - 240);
}

TEST(TqChatDocTableCellView, ScreenshotOfEveryStateAndViewType) {
    TqFakeChatDocServices services;
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("local.pdf"));
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    services.records["res-2"].localPath = local.toStdString();
    TqModelGroupMember member;
    member.name = "韩梅梅";
    services.members["u2"] = member;

    // Declared after services, so the rows, deleted with their parent window, go before the
    // services they call.
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    std::vector<TqChatDocTableCellView*> rows;
    // Stacks each row below the last; the index in rows is therefore its position in the picture,
    // and the checks below rely on the order of the calls.
    auto add = [&](TqChatDocTableCellView::Data data, std::int32_t viewType) {
        auto* row = TqTableCellView::create<TqChatDocTableCellView>(services);
        row->setParent(&window);
        row->setGeometry(0, static_cast<int>(rows.size()) * kRowHeight, kDocRowTestWidth,
                         kRowHeight);
        row->loadView(std::move(data), nullptr, docGroupConversation(), viewType);
        rows.push_back(row);
        return row;
    };
    add(tqDocMessage(1, "季度报告.pdf"), kViewConversation);  // 0: not here
    add(tqDocMessage(2, "设计稿 v3.docx",
                     "application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
        kViewConversation);  // 1: downloaded
    add(tqDocMessage(3, "会议录音.mp3", "audio/mpeg"), kViewConversation)->onClickDownload();
    services.downloads.back().progress(35, 0);  // 2: downloading
    auto sending = tqDocMessage(4, "演示.pptx", "application/vnd.ms-powerpoint");
    sending.direction = 1;
    sending.sendingState = 1;
    add(sending, kViewConversation);  // 3: uploading
    add(tqDocMessage(5, "archive.zip", "application/zip"), kViewConversation)->onClickDownload();
    services.downloads.back().done(-1, std::nullopt, std::nullopt);  // failed download
    auto hit = tqDocMessage(6, "2026 年度预算 final.xlsx", "application/vnd.ms-excel");
    // Start 5 and length 4 cover 年度预算, behind the four digits and the blank.
    hit.searchHighlight = {{5, 4}};
    add(hit, kViewConversation);  // a search hit
    add(myDocument("r7", 0), kViewMyDocuments);
    add(myDocument("r8", kStatusUploadFailed), kViewMyDocuments);  // 4: upload failed
    add(workFile("folder", std::nullopt), kViewWorkDocuments);
    add(workFile("file", std::string("3KB 张三"), kStatusUnderReview), kViewWorkDocuments);

    window.resize(kDocRowTestWidth, static_cast<int>(rows.size()) * kRowHeight);
    ASSERT_TRUE(tqUiShowWindow(window));
    EXPECT_EQ(rows[1]->fileState(), kStateLocal);
    EXPECT_EQ(rows[2]->fileState(), kStateDownloading);
    EXPECT_EQ(rows[3]->fileState(), kStateUploading);
    EXPECT_EQ(rows[7]->fileState(), kStateUploadFailed);
    ASSERT_TRUE(window.grab().save(
        tqUiScreenshotPath(QStringLiteral("chathistory"), QStringLiteral("doc-rows"))));
    // Widget coordinates are used as image pixels below, which fits a device pixel ratio of 1.
    const QImage image = window.grab().toImage();
    // The separator of a conversation's row stops 40 points before the edge;
    // a documents row's runs to it.
    EXPECT_EQ(image.pixelColor(100, kRowHeight - 1), TqChatDocTableCellView::separatorColor());
    EXPECT_NE(image.pixelColor(kDocRowTestWidth - 20, kRowHeight - 1),
              TqChatDocTableCellView::separatorColor());
    // 7 * kRowHeight - 1 is the last line of row 6, the first documents row; x = 620 lies past
    // 600, where a conversation's separator ends.
    EXPECT_EQ(image.pixelColor(kDocRowTestWidth - 20, 7 * kRowHeight - 1),
              TqChatDocTableCellView::separatorColor());
    // The row draws its second line (sender and detail) itself, in grey:
    // nothing in it is darker than the grey, which a glyph covering whole
    // pixels shows.
    for (const std::size_t index : {std::size_t{0}, std::size_t{6}}) {
        const TqChatDocTableCellView& row = *rows[index];
        int darkest = 255;
        // Starts below the name label and stops before the separator line, and the columns end at
        // 440, so neither the name nor the button is measured.
        for (int y = row.y() + row.lblDocName()->geometry().bottom() + 1;
             y < row.y() + kRowHeight - 1; ++y) {
            for (int x = kNameLeft; x < kDocRowTestWidth - 200; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                darkest = std::min({darkest, pixel.red(), pixel.green(), pixel.blue()});
            }
        }
        // Below 150 something darker than the grey was drawn; above 185 no solid text pixel was
        // found, as on a blank white line with 255.
        EXPECT_GE(darkest, 150) << "row " << index;
        EXPECT_LE(darkest, 185) << "row " << index;
    }
}
