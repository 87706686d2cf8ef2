/*
 * Drives the search fields of the chat and contacts tabs with key presses and follows the hits to
 * the windows they open. The single test is a chain: a message is posted in the colleague's name
 * first, and later steps search for a word from it, so their order matters. Each step refills a
 * field through retype, waits until the popup's adapter holds the expected hits, and only then
 * reads cells or sends keys, since hits come some time after the typing. The chat tab's steps
 * share one popup and adapter, so a wait has to tell new hits from those of the step before.
 */
#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>

#include <memory>
#include <string>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/ChatHistory/TqChatHistoryMessageTable.h"
#include "UI/ChatHistory/TqChatHistoryWindowController.h"
#include "UI/ChatHistory/TqSubAllfavViewController.h"
#include "UI/Contacts/TqContactsViewController.h"
#include "UI/Contacts/TqSearchView.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqTabView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/Search/TqFTSAdapter.h"
#include "UI/Search/TqFTSResultCellView.h"
#include "UI/Search/TqFTSResultViewController.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kSearchFlowDomain = "alpha.tuqora.test";
constexpr const char* kSearchFlowSelf = "u20001@alpha.tuqora.test";
constexpr const char* kSearchFlowPeer = "u20002@alpha.tuqora.test";

std::shared_ptr<LocalOrganization> searchFlowOrg() {
    return TqBuzManager::share().organizationMgr().getLocalOrganizaton(kSearchFlowDomain);
}

// Whether the section holds a hit of that title.
bool searchFlowHas(const TqFTSAdapter& adapter, const char* section, const std::string& title) {
    // The adapter gives null for a section it doesn't hold, which counts as no hit. Titles have to
    // match exactly, and a hit without a title is compared as an empty string.
    const auto* hits = adapter.hitsOf(QString::fromUtf8(section));
    if (hits == nullptr) {
        return false;
    }
    for (const auto& hit : *hits) {
        if (hit.title.value_or("") == title) {
            return true;
        }
    }
    return false;
}

}  // namespace

class SearchPopupFlowTest : public TqFlowTest {
protected:
    // Gives null when the panel holds some other kind of view, so callers check the result before
    // using it.
    static TqFTSResultViewController* popupOf(TqSearchView* panel) {
        return dynamic_cast<TqFTSResultViewController*>(panel->ftsResultView());
    }
    // Empties the field and types the text into it.
    static void retype(TqSearchView* panel, const QString& text, bool wide = false) {
        TqSearchInnerTextField* field = panel->searchField()->textField();
        // The old search is cancelled and the events drained before typing, as new keys would
        // otherwise add to the old text: "ln" followed by "yfb" would search for "lnyfb".
        panel->cancelSearch();
        tqUiDrain();
        // Chinese text goes through typeWide, after a click into the field; plain letters go
        // through type.
        if (wide) {
            click(field);
            typeWide(field, text);
        } else {
            type(field, text);
        }
    }
};

// The conversation list's field: a colleague's initials list the chat with
// her, the group appears by its name's pinyin, a word she sent appears
// under the chat records; Down and Return open her chat and clear the
// field; the chat record opens the history window searching for the word.
// The contacts tab's field shows the same popup, and the page of all
// favourites lists the server's favourites.
TEST_F(SearchPopupFlowTest, TheFieldsFindContactsGroupsAndRecordsAndOpenThem) {
    startServer("search-popup");
    launch();
    ASSERT_NE(waitShown("LoginWindow"), nullptr);
    // This number belongs to two organisations, so one has to be chosen before the password is
    // typed.
    ASSERT_EQ(typeNumber(QStringLiteral("13800000001")).size(), 2);
    chooseOrganisation(kAlphaName, QStringLiteral("organisations"));
    login(QStringLiteral("demo1234"));
    QListView* table = nullptr;
    // The table is fetched again on each try because it may be null at first. The last one found
    // is kept and used again when the chat is opened.
    ASSERT_TRUE(waitFor([&] {
        table = conversationTable();
        return table != nullptr && rowOf(table, kSearchFlowPeer) >= 0;
    })) << "the colleague's chat never listed";
    waitServerQuiet();
    // The message goes from the colleague to the demo user's id, so the demo user finds it in the
    // chat listed under kSearchFlowPeer. Its text is sent as Base64 and shows up decoded in the
    // result cell later.
    api("POST", "/messages",
        {{"domain", kSearchFlowDomain},
         {"from", 20002},
         {"userMessage",
          {{"dialogId", kSearchFlowSelf},
           {"messageType", 1},
           {"contentType", 0},
           {"message", QByteArray("蓝莓计划今天启动").toBase64().toStdString()},
           {"clientRecordId", "flow-search-1"}}}});
    waitServerQuiet();

    // Modules are kept by domain and tab; the cast gives null if the chat tab holds another type,
    // and the test stops there.
    auto* chat = dynamic_cast<TqConversionViewController*>(
        mainWindow()->moduleOf(kSearchFlowDomain, MainTabController::kChatTab));
    ASSERT_NE(chat, nullptr);
    TqSearchView* panel = chat->searchPanel();
    TqFTSResultViewController* popup = popupOf(panel);
    ASSERT_NE(popup, nullptr) << "the search field shows the stand-in";
    TqFTSAdapter* adapter = popup->adapter();

    // Her initials: her chat under the contacts.
    retype(panel, QStringLiteral("ln"));
    ASSERT_TRUE(waitFor([&] { return searchFlowHas(*adapter, "联系人", "李娜"); }))
        << "no contact for her initials";
    EXPECT_TRUE(popup->view()->isVisible());
    shoot(mainWindow()->window(), QStringLiteral("contacts"));

    // The group by pinyin.
    retype(panel, QStringLiteral("yfb"));
    ASSERT_TRUE(waitFor([&] { return searchFlowHas(*adapter, "群组", "研发部"); }))
        << "the group was not found by pinyin";
    shoot(mainWindow()->window(), QStringLiteral("groups"));

    // Her word under the chat records.
    retype(panel, QStringLiteral("蓝莓"), true);
    // The highlight has to be on row 1 as well, since that is the row whose cell is read next and
    // it must be a hit.
    ASSERT_TRUE(waitFor([&] {
        const auto* records = adapter->hitsOf(QStringLiteral("聊天记录"));
        return records != nullptr && !records->empty() && adapter->highlightIndex() == 1;
    })) << "her message was not found";
    shoot(mainWindow()->window(), QStringLiteral("records"));
    // The cast also proves that row 1 is a result cell and not a row of another kind.
    auto* record = dynamic_cast<TqFTSResultCellView*>(popup->resultTableView()->viewAt(1));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->extraInfo()->text(), QStringLiteral("蓝莓计划今天启动"));

    // Down and Return on her initials: her chat, the field cleared.
    retype(panel, QStringLiteral("ln"));
    // The highlight alone proves nothing, as the search before also left it on row 1. The contact
    // has to be listed too, or Return could act on the old chat record.
    ASSERT_TRUE(waitFor([&] {
        return searchFlowHas(*adapter, "联系人", "李娜") && adapter->highlightIndex() == 1;
    }));
    TqSearchInnerTextField* field = panel->searchField()->textField();
    // Keys are sent to the text field, not to the result table: the field keeps the typing while
    // the popup's highlight answers to it.
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(adapter->highlightIndex(), 1) << "a single hit keeps the highlight";
    QTest::keyClick(field, Qt::Key_Return);
    // The field must be empty, the conversation list visible again and her chat its current row.
    // Her row is looked up on each try, because its place in the list may change.
    ASSERT_TRUE(waitFor([&] {
        return panel->searchField()->stringValue().isEmpty() && table->isVisible() &&
               table->currentIndex().row() == rowOf(table, kSearchFlowPeer);
    })) << "Return did not open her chat";
    shoot(mainWindow()->window(), QStringLiteral("chat-opened"));

    // The chat record: the history window of her chat, searching.
    retype(panel, QStringLiteral("蓝莓"), true);
    // Return opens whatever is highlighted, so row 1 must be a hit and carry the highlight before
    // the key is sent.
    ASSERT_TRUE(waitFor([&] {
        return adapter->getRowTypeByRow(1) == TqFTSAdapter::kHitRow &&
               adapter->highlightIndex() == 1;
    }));
    QTest::keyClick(panel->searchField()->textField(), Qt::Key_Return);
    TqChatHistoryWindowController* window = nullptr;
    // The window is taken from current() on each try, as it is null until one is open. The dialog
    // id makes sure that it shows her chat and not another, and the search mode that the word was
    // carried over.
    ASSERT_TRUE(waitFor([&] {
        window = TqChatHistoryWindowController::current();
        return window != nullptr && window->window()->isVisible() &&
               window->cvsUIModel()->conversationModel.dialogId == kSearchFlowPeer &&
               window->isSearchMode();
    })) << "the chat record opened no history window searching";
    EXPECT_EQ(window->searchField()->stringValue(), QStringLiteral("蓝莓"));
    // The history window runs a search of its own, so its hits are awaited separately. EXPECT lets
    // the test go on to the screenshot even when nothing was found.
    EXPECT_TRUE(waitFor([&] {
        return window->searchResults() != nullptr && window->searchResults()->searchHitCount() > 0;
    })) << "the history window found nothing";
    shoot(window->window(), QStringLiteral("history-searching"));
    window->window()->close();

    // The contacts tab's field: the same popup.
    click(moduleButton(MainTabController::kContactTab));
    auto* contacts = dynamic_cast<TqContactsViewController*>(
        mainWindow()->moduleOf(kSearchFlowDomain, MainTabController::kContactTab));
    ASSERT_NE(contacts, nullptr);
    // The tab's view has to be visible before its field is typed into.
    ASSERT_TRUE(waitFor([&] { return contacts->view()->isVisible(); }));
    // The popup is taken from this tab's own search panel, so the hits are read from its adapter
    // and not from the chat tab's.
    TqFTSResultViewController* contactsPopup = popupOf(contacts->searchView());
    ASSERT_NE(contactsPopup, nullptr);
    retype(contacts->searchView(), QStringLiteral("ln"));
    ASSERT_TRUE(
        waitFor([&] { return searchFlowHas(*contactsPopup->adapter(), "联系人", "李娜"); }));
    EXPECT_TRUE(contactsPopup->view()->isVisible());
    shoot(mainWindow()->window(), QStringLiteral("contacts-tab"));
    contacts->searchView()->cancelSearch();

    // All favourites: the server's favourites as rows.
    TqSubAllfavViewController favourites;
    favourites.setSvrOrg(searchFlowOrg());
    favourites.view()->resize(600, 500);
    favourites.view()->show();
    // The inner view may be null at first. Rows alone are not enough: the notice for an empty
    // result must be hidden as well.
    ASSERT_TRUE(waitFor([&] {
        return favourites.viewAllfav() != nullptr && favourites.viewAllfav()->numberOfData() > 0 &&
               !favourites.isNoResultShown();
    })) << "no favourite listed";
    shoot(favourites.view(), QStringLiteral("all-favourites"));
}
