/*
 * Runs the tabbed history window through one session, from opening to closing, with fake picture
 * and document services behind it. Selecting a tab creates its page and sends that page's first
 * request, which the fakes only record. Text set in the search field reaches the pages already
 * made and is also handed to a page made later. The window is then looked up again by its
 * conversation and closed, after which it must have deleted itself.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "TqChatDocFakes.h"
#include "UI/ChatHistory/TqChatDocViewController.h"
#include "UI/ChatHistory/TqChatHistorySearchViewController.h"
#include "UI/ChatHistory/TqChatHistoryTabsWindow.h"
#include "UI/ChatHistory/TqChatImageServices.h"
#include "UI/ChatHistory/TqChatImageViewController.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqTableView.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Picture pages noted and left unanswered.
class TabsWindowImageServices final : public TqChatImageServices {
public:
    void getHistoryMedia(const std::string& dialogId, const std::string& type, std::int64_t,
                         std::int32_t, const Org&, PageCallback) override {
        asked.push_back(dialogId + " " + type);
    }
    void getNewMedia(const std::string&, const std::string&, std::int64_t, std::int32_t, const Org&,
                     PageCallback) override {}
    void chooseSavePath(const std::string&, QWidget*, std::function<void(std::string)>) override {}
    void downloadResource(const std::string&, const std::string&, const Org&,
                          std::function<void(bool)>) override {}
    void viewBigImages(std::vector<TqModelAttachmentFile>, std::size_t, const std::string&,
                       const Org&) override {}
    void forwardPicture(const TqModelAttachmentFile&, const Org&, QWidget*) override {}

    std::vector<std::string> asked;
};

TEST(TqChatHistoryTabsWindow, EachTabIsMadeAtItsFirstSelectionAndHearsTheSearchText) {
    TabsWindowImageServices images;
    TqFakeChatDocServices documents;
    TqModelConversation model;
    model.dialogId = "Qun-g1@tuqora.test";
    model.dialogType = 0;
    model.name = "研发部";
    TqChatHistoryTabsWindow::Seams seams;
    // The seams hold plain pointers to locals of the test, so both fakes must outlive the window;
    // closing it at the end of the body ensures that.
    seams.images = &images;
    seams.documents = &documents;
    seams.searchers = TqSearcherFactories();
    auto* window = new TqChatHistoryTabsWindow(
        std::make_shared<TqConversationItemUIModel>(std::move(model)), nullptr, seams);
    // Nothing here deletes the window, since it frees itself on closing. The QPointer turns null
    // at that moment and so shows whether it happened.
    QPointer<TqChatHistoryTabsWindow> alive(window);
    window->show();
    EXPECT_FALSE(window->pictures());
    EXPECT_FALSE(window->documents());

    window->selectTab(TqChatHistoryTabsWindow::kPictures);
    tqUiDrain();
    ASSERT_TRUE(window->pictures());
    // Exactly one entry: making the page asks for one page of pictures, and showing it sends no
    // second request.
    EXPECT_EQ(images.asked, std::vector<std::string>{"Qun-g1@tuqora.test image"});
    EXPECT_TRUE(window->tabButton(TqChatHistoryTabsWindow::kPictures)->isChecked());
    EXPECT_EQ(window->pictures()->view()->geometry().top(), 0);
    EXPECT_EQ(window->pictures()->view()->height(),
              window->height() - TqChatHistoryTabsWindow::kBarHeight);

    // The text reaches the tab made; the documents tab, made later, opens on it.
    window->searchField()->setStringValue(QStringLiteral("周报"));
    tqUiDrain();
    // For this text the pictures page puts up its no-result view, while the documents page below
    // opens a real search.
    ASSERT_TRUE(window->pictures()->noSearchResultViewCtrl());
    EXPECT_TRUE(window->pictures()->noSearchResultViewCtrl()->view()->isVisible());
    window->tabButton(TqChatHistoryTabsWindow::kDocuments)->click();
    tqUiDrain();
    ASSERT_TRUE(window->documents());
    EXPECT_FALSE(window->pictures()->view()->isVisible());
    ASSERT_TRUE(window->documents()->allSearchViewController());
    EXPECT_TRUE(window->documents()->allSearchViewController()->view()->isVisible());
    // The documents page loads its plain list even though it opens on a search, so clearing the
    // text has a table to return to.
    ASSERT_EQ(documents.pages.size(), 1u);
    EXPECT_EQ(documents.pages[0].type, "doc");
    tqSaveScreenshot(*window, QStringLiteral("chathistory"), QStringLiteral("tabs-window"));

    window->searchField()->setStringValue(QString());
    tqUiDrain();
    EXPECT_FALSE(window->documents()->allSearchViewController()->view()->isVisible());
    EXPECT_TRUE(window->documents()->groupTableView()->isVisible());

    // One window per conversation.
    EXPECT_EQ(TqChatHistoryTabsWindow::showForConversation(window->conversation(), nullptr,
                                                           TqChatHistoryTabsWindow::kPictures),
              window);
    EXPECT_EQ(window->selectedTab(), TqChatHistoryTabsWindow::kPictures);
    window->close();
    // The deletion is completed by the event loop, so the pointer is checked only after the drain.
    tqUiDrain();
    EXPECT_FALSE(alive);
}

}  // namespace
