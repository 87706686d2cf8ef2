// The member picker's contacts and recent-conversations lists, each in a
// window of its own, over the real business layer of a logged-in demo user
// against the dev server (the picker window that hosts them comes later).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "UI/Contacts/TqGroupCreateContactCellView.h"
#include "UI/Contacts/TqGroupCreateContactViewController.h"
#include "UI/Contacts/TqGroupCreateForwardCellView.h"
#include "UI/Contacts/TqGroupCreateForwardViewController.h"
#include "UI/Conversation/TqConversationMgr.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kPickerAlpha = "alpha.tuqora.test";
constexpr const char* kPickerBeta = "beta.tuqora.test";

// Looks the organisation up afresh by its domain on each call, through the manager shared by the
// whole process.
std::shared_ptr<LocalOrganization> pickerFlowOrg(const char* domain) {
    return TqBuzManager::share().organizationMgr().getLocalOrganizaton(domain);
}

// The picker window as far as its lists see it: every report noted.
class PickerFlowWindow final : public TqGroupCreateContactDelegate,
                               public TqGroupCreateForwardDelegate {
public:
    // Journal entries are the verb, a space and the id, so both lists can report into one vector.
    // A contact without an id still leaves an entry, just "selected " with nothing after it.
    void contactSelected(const TqModelContact& card) override {
        journal.push_back("selected " + card.contactUniId.value_or(""));
    }
    void contactUnselected(const std::string& userUniId) override {
        journal.push_back("unselected " + userUniId);
    }
    // The answer is false for each id, so this window names no one as fixed in its choice.
    bool isMemberAllwaysSelected(const std::string&) override { return false; }
    void conversationSelected(const TqModelConversation& conversation) override {
        journal.push_back("selected " + conversation.dialogId.value_or(""));
    }
    void conversationUnselected(const std::string& dialogId) override {
        journal.push_back("unselected " + dialogId);
    }
    // Reports from both lists land here in order of arrival. The test clears it before the second
    // list's click, as the contact's entry would otherwise make the count two.
    std::vector<std::string> journal;
};

struct PickerListWindow {
    QWidget window;
    // The view becomes a Qt child of the window, which then shows it and would delete it if it
    // were still attached at the end. Parenting and geometry come before show(), because setParent
    // hides a widget and showing the window brings its children up with it. The geometry is set
    // once, with no layout to follow a later resize.
    PickerListWindow(QWidget* view, const char* name) {
        window.setObjectName(QString::fromLatin1(name));
        window.resize(340, 520);
        view->setParent(&window);
        view->setGeometry(window.rect());
        window.show();
    }
};

}  // namespace

class PickerFlowTest : public TqFlowTest {};

TEST_F(PickerFlowTest, TheContactsAndRecentConversationsOfADemoUserTick) {
    startServer("picker-lists");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    waitServerQuiet();
    PickerFlowWindow picker;

    // Beta's personal contacts in the contact bus's order; 李娜 of alpha
    // carries the flag.
    auto contacts = std::make_unique<TqGroupCreateContactViewController>();
    contacts->setSvrOrg(pickerFlowOrg(kPickerBeta));
    contacts->setDelegate(&picker);
    PickerListWindow contactsShown(contacts->view(), "pickerContactsWindow");
    // The list must reach exactly six contacts; on a timeout the message gives the count it had.
    ASSERT_TRUE(waitFor([&] { return contacts->contactArray().size() == 6; }))
        << contacts->contactArray().size() << " contacts";
    // The row is searched for by name, so the test doesn't depend on where the contact sorts. -1
    // stays if she is missing and stops the test at the check below.
    int li = -1;
    for (std::size_t i = 0; i < contacts->contactArray().size(); ++i) {
        if (contacts->contactArray()[i].baseCard.name == "李娜") {
            li = static_cast<int>(i);
        }
    }
    ASSERT_GE(li, 0);
    TqTableView* table = contacts->contactTableView();
    // Scrolling and draining come before viewAt and the click: the click point is in viewport
    // coordinates, so the row has to lie within the visible part.
    table->scrollRowToVisible(li);
    tqUiDrain();
    auto* cell = dynamic_cast<TqGroupCreateContactCellView*>(table->viewAt(li));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->outFlagView()->isVisible());
    click(table->viewport(), table->rectOfRow(li).center());
    ASSERT_EQ(picker.journal.size(), 1u);
    // rfind with position 0 is a test for the prefix. "unselected x" contains "selected " at index
    // 2, but only index 0 is tried, so it does not match.
    EXPECT_EQ(picker.journal.front().rfind("selected ", 0), 0u);
    EXPECT_EQ(contacts->contactArray()[static_cast<std::size_t>(li)].selectType, 1);
    shoot(&contactsShown.window, QStringLiteral("picker-contacts"));
    contacts.reset();

    // Alpha's recent conversations: the chat tab's list, in its order.
    const auto holder = TqConversationMgr::forDomain(kPickerAlpha);
    ASSERT_NE(holder, nullptr);
    // The chat tab's list is awaited first because the picker's rows are compared with it after a
    // mere drain, without a wait of their own. It also makes sure that there is a row 0 to click.
    ASSERT_TRUE(waitFor([&] { return !holder->getConversation().empty(); }))
        << "the chat tab never listed alpha's conversations";
    auto conversations = std::make_unique<TqGroupCreateForwardViewController>();
    conversations->setSvrOrg(pickerFlowOrg(kPickerAlpha));
    conversations->setDelegate(&picker);
    PickerListWindow conversationsShown(conversations->view(), "pickerConversationsWindow");
    tqUiDrain();
    const auto& rows = conversations->contactArray();
    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(rows.size(), holder->getConversation().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].cvs.dialogId, holder->getConversation()[i]->conversationModel.dialogId)
            << i;
    }
    picker.journal.clear();
    TqTableView* list = conversations->contactTableView();
    click(list->viewport(), list->rectOfRow(0).center());
    ASSERT_EQ(picker.journal.size(), 1u);
    EXPECT_EQ(picker.journal.front(), "selected " + rows[0].cvs.dialogId.value_or(""));
    shoot(&conversationsShown.window, QStringLiteral("picker-conversations"));
    conversations.reset();
}
