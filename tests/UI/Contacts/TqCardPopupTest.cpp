/*
 * Sends a card request through each of the services that can show a card and checks that one
 * recording popup receives them all, in order. The journal gives the sequence of calls and `shown`
 * their arguments, so both routing and coordinates are covered. The recorder lives only inside the
 * inner block, and the last two calls run after it is gone.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include <string>
#include <vector>

#include "UI/Chat/Bubble/TqRecordBubbleServices.h"
#include "UI/Chat/Table/TqChatMessageServices.h"
#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Conversation/TqChatPaneServices.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/Main/TqMainWindowServices.h"
#include "uisupport/TqRecordingCardPopup.h"

namespace {

// The chat's three card requests and the directory pages reach the one
// popup the application installs, in window coordinates.
TEST(TqCardPopupTest, EveryCardRequestReachesTheOneInstalledPopup) {
    const auto org = contacts_test::organisation();
    QWidget window;
    window.resize(400, 300);
    auto* inner = new QWidget(&window);
    // The offset of 30, 40 is what the row's rectangle must gain on its way to the window.
    inner->setGeometry(30, 40, 200, 200);
    {
        TqRecordingCardPopup popup;
        TqRecordBubbleServices::shared().showCardDetail(org, &window, "bubble", "甲", "p1",
                                                        QRect(1, 2, 3, 4));
        TqChatMessageServices::standard()->showCard("row", "乙", "p2", QRect(5, 6, 7, 8), inner,
                                                    org);
        TqChatPaneServices::standard()->showCardDetail(org, &window, "pane", "丙", "p3",
                                                       QRect(9, 9, 9, 9));
        auto contacts = TqContactsServices::standard();
        contacts->showCardDetail(org, &window, "page", "丁", "p4", QRect(2, 2, 2, 2));
        contacts->hideCardDetail();
        EXPECT_EQ(popup.journal, (std::vector<std::string>{"show bubble", "show row", "show pane",
                                                           "show page", "hide"}));
        // Checked fatally because the lines below index into the list.
        ASSERT_EQ(popup.shown.size(), 4u);
        EXPECT_EQ(popup.shown[1].parentWindow, &window) << "a row's parent gives its window";
        // 5 + 30 gives 35 and 6 + 40 gives 46; the size 7 by 8 is unchanged. The other requests
        // pass the window itself, so their rectangles stay as given.
        EXPECT_EQ(popup.shown[1].rect, QRect(35, 46, 7, 8)) << "moved into the window";
        EXPECT_EQ(popup.shown[3].name, "丁");
        EXPECT_EQ(popup.shown[3].domain, contacts_test::kDomain);
        // The own picture in the module column: the organisation's own id.
        TqMainWindowServices::standard()->showOwnCard(tqMakeAccount("own.example", "me@own"),
                                                      &window, QRect(4, 4, 40, 40));
        ASSERT_EQ(popup.shown.size(), 5u);
        // The id is the account's second part, not its domain.
        EXPECT_EQ(popup.shown[4].userUniId, "me@own");
        EXPECT_EQ(popup.shown[4].rect, QRect(4, 4, 40, 40));
    }
    // Without one installed the stand-in takes the request.
    TqContactsServices::standard()->showCardDetail(org, &window, "nobody", "", "", QRect());
    // Nothing is expected afterwards: it is enough that both calls return with no recorder alive.
    TqContactsServices::standard()->hideCardDetail();
}

}  // namespace
