#include <gtest/gtest.h>

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDrag>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Chat/Bubble/TqBubbleMenuActions.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Bubble/TqDocumentBubble.h"
#include "UI/Chat/TqChatMessageFakes.h"
#include "UI/Chat/TqFileBubbleFakes.h"
#include "UI/Conversation/TqBaseChatViewController.h"
#include "UI/Conversation/TqChatPaneMessageTable.h"
#include "UI/Conversation/TqConversationFakes.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqGroupChatFakes.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "uisupport/TqUiTestLoop.h"

// A conversation removed (from the server, from another window) while its
// pane runs a loop of its own: the pane, its view and its bubbles stay
// until that loop has returned into them, and go right after.
namespace {

constexpr const char* kRemovedDialog = "u2@a.example";

// The menu's business calls, never answered.
class SilentMenuServices final : public TqBubbleMenuServices {
public:
    void isGroupManager(const std::string&, const Org&, std::function<void(bool)>) override {}
    void loadImage(const std::string&, const Org&, std::function<void(QImage)>) override {}
    void downloadResource(const std::string&, const std::string&, const Org&,
                          StateCallback) override {}
    void markDialogBeenRead(const std::string&, const Org&) override {}
    void removeMessage(const TqModelUserMessage&, const Org&) override {}
    void deleteQunMessages(std::vector<TqModelUserMessage>, const Org&, StateCallback) override {}
    void createFavorite(std::int64_t, const std::string&, const Org&, StateCallback) override {}
    void createDocument(const Org&, const std::string&, const std::string&, const std::string&,
                        StateCallback) override {}
    void forwardMessage(const TqModelUserMessage&, const Org&, QWidget*) override {}
    void confirm(const QString&, const QString&, QWidget*, std::function<void(bool)>) override {}
    void chooseSavePath(const std::string&, QWidget*, std::function<void(std::string)>) override {}
    void toast(const QString&, QWidget*) override {}
};

// The chat tab of one conversation, its pane open over a first page of a
// text (row 0) and a document (row 1).
struct RemovalTab {
    RemovalTab() {
        TqBubbleMenuServices::install(menuServices);
        paneServices->messages = messages;
        holderFake.stored = {tqConversation(kRemovedDialog, 0, 200)};
        controller = std::make_unique<TqConversionViewController>(
            services, holderFake.make(), paneServices, std::make_shared<TqFakeGroupChatServices>());
        controller->setSvrOrg(tqMakeAccount("a.example", "me"));
        window.resize(800, 560);
        controller->view()->setParent(&window);
        controller->view()->setGeometry(window.rect());
        tqUiShowWindow(window);
        tqUiDrain();
        controller->selection()->selectTableRow(0);
        pane = controller->currChatWidget();
        if (pane == nullptr || pane->detailViewController() == nullptr) {
            return;
        }
        table = pane->detailViewController()->paneMessageTable();
        TqMessagePage page;
        auto document = tqChatMessage(2, 1'700'000'002'000, 1002);
        document.contentType = TqModelUserMessage::kContentFile;
        document.mimeType = "application/pdf";
        document.message.reset();
        document.attachmentName = "报告.pdf,1.2 MB";
        document.attachmentResId = "doc-1";
        page.items.push_back(document);
        page.items.push_back(tqChatMessage(1, 1'700'000'001'000, 1001));
        messages->answer(std::move(page));
        tqUiDrain();
    }

    ~RemovalTab() {
        controller.reset();
        TqBubbleMenuServices::install(nullptr);
    }
    RemovalTab(const RemovalTab&) = delete;
    RemovalTab& operator=(const RemovalTab&) = delete;

    TqBubbleView* bubble(int row) const {
        return table != nullptr ? qobject_cast<TqBubbleView*>(table->listView()->viewAt(row))
                                : nullptr;
    }
    // The store removed the conversation.
    static void removeConversation() {
        TqNotification::post("a.example", TqRemoveConversationEvent{{kRemovedDialog}});
    }
    // Deletions waiting for the loop's turn.
    static void deleteLaterOnes() {
        tqUiDrain();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TqFileBubbleRig rig;
    std::shared_ptr<SilentMenuServices> menuServices = std::make_shared<SilentMenuServices>();
    std::shared_ptr<TqFakeConversationServices> services =
        std::make_shared<TqFakeConversationServices>();
    std::shared_ptr<TqFakeChatPaneServices> paneServices =
        std::make_shared<TqFakeChatPaneServices>();
    std::shared_ptr<TqFakeChatMessageServices> messages =
        std::make_shared<TqFakeChatMessageServices>();
    TqFakeHolder holderFake;
    QWidget window;
    std::unique_ptr<TqConversionViewController> controller;
    QPointer<TqBaseChatViewController> pane;
    TqChatPaneMessageTable* table = nullptr;
};

TEST(PaneRemovalUnderAMenu, ThePaneEndsOnceTheBubblesMenuClosed) {
    RemovalTab tab;
    ASSERT_NE(tab.table, nullptr);
    TqBubbleView* text = tab.bubble(0);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->bkImageView(), nullptr);
    const QPointer<TqBubbleView> bubble = text;

    bool menuShown = false;
    bool keptWhileOpen = false;
    QTimer::singleShot(0, [&] {
        menuShown = QApplication::activePopupWidget() != nullptr;
        RemovalTab::removeConversation();
        // A turn of the menu's loop later, the pane is still there.
        QTimer::singleShot(0, [&] {
            keptWhileOpen = tab.pane && bubble;
            if (QWidget* menu = QApplication::activePopupWidget()) {
                menu->close();
            }
        });
    });
    const QPoint at = text->bkImageView()->geometry().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, text->mapToGlobal(at));
    QApplication::sendEvent(text, &event);

    EXPECT_TRUE(menuShown);
    EXPECT_TRUE(keptWhileOpen);
    EXPECT_EQ(tab.controller->currChatWidget(), nullptr);
    RemovalTab::deleteLaterOnes();
    EXPECT_TRUE(tab.pane.isNull());
    EXPECT_TRUE(bubble.isNull());
}

// A suite of its own, so that ctest runs it in a process of its own: with
// the menu's case before it in one process, the leak checker of this
// toolchain (clang 14 on glibc 2.36) trips over the main thread's dynamic
// TLS records at exit ("Tracer caught signal 11" in ScanRangeForPointers)
// after every case has passed.
TEST(PaneRemovalUnderADrag, ThePaneEndsOnceTheDragEnded) {
    RemovalTab tab;
    ASSERT_NE(tab.table, nullptr);
    auto* document = dynamic_cast<TqDocumentBubble*>(tab.bubble(1));
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->docTypeImage(), nullptr);

    // The window system's drag runs a loop of its own until the drop.
    bool keptWhileDragging = false;
    int drags = 0;
    tab.table->binding().dragOut().setDragRunner([&](QDrag&) {
        ++drags;
        QEventLoop dragging;
        QTimer::singleShot(0, [&] {
            RemovalTab::removeConversation();
            QTimer::singleShot(0, [&] {
                keptWhileDragging = !tab.pane.isNull();
                dragging.quit();
            });
        });
        dragging.exec();
        return Qt::IgnoreAction;
    });
    TqMessageListView* list = tab.table->listView();
    const QLabel* icon = document->docTypeImage();
    emit list->dragStarted(1, icon->mapTo(list->viewport(), icon->rect().center()));

    EXPECT_EQ(drags, 1);
    EXPECT_TRUE(keptWhileDragging);
    RemovalTab::deleteLaterOnes();
    EXPECT_TRUE(tab.pane.isNull());
}

}  // namespace
