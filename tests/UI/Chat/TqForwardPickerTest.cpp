/*
 * Checks that forwards from different places of the chat end in one replaceable function, and that
 * pictures do likewise. Each test installs a lambda that notes its arguments, calls the code under
 * test, then installs an empty function and calls again to see that nothing more arrives. The
 * installed functions outlast a single call and capture locals of the test by reference, so they
 * are replaced before those locals end.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include <functional>
#include <string>
#include <vector>

#include "UI/Chat/Bubble/TqBubbleMenuActions.h"
#include "UI/Chat/Table/TqChatMessageServices.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"
#include "UI/Chat/Table/TqForwardPicker.h"

namespace {

struct Asked {
    std::vector<std::uint64_t> msgIds;
    bool oneByOne = false;
    QWidget* parent = nullptr;
};

// Only the id is set, as it is what the noted requests are compared by.
TqModelUserMessage messageWithId(std::uint64_t msgId) {
    TqModelUserMessage message;
    message.msgId = msgId;
    return message;
}

}  // namespace

// Every forward of the chat tables reaches the one installed picker, with
// the window it was asked over: the bubble menu's, the table's (avatar
// menu) and multi-select's, one by one or one combined record.
TEST(TqForwardPickerTest, EveryForwardOfTheTablesReachesTheInstalledPicker) {
    QWidget window;
    // A child of the window, which deletes it; it shows whether a forward passes on the widget
    // given or its window.
    QWidget* pane = new QWidget(&window);
    const auto multiSelect = TqChatMultiSelectServices::standard(pane);
    struct Case {
        const char* name;
        std::function<void()> forward;
        Asked expected;
    };
    // The expected parent differs: the table hands on the pane itself, while multi-select was
    // given the pane but reports the window around it.
    const std::vector<Case> cases = {
        {"bubble menu",
         [&] { TqBubbleMenuServices::shared().forwardMessage(messageWithId(1), nullptr, &window); },
         {{1}, false, &window}},
        {"table",
         [&] {
             TqChatMessageServices::standard()->forwardMessage(messageWithId(2), nullptr, pane);
         },
         {{2}, false, pane}},
        {"multi-select, one by one",
         [&] {
             multiSelect->showWindowMultiForward({messageWithId(3), messageWithId(4)}, nullptr);
         },
         {{3, 4}, true, &window}},
        {"multi-select, combined",
         [&] { multiSelect->showWindowForwardMessage(messageWithId(5), nullptr); },
         {{5}, false, &window}},
    };
    for (const auto& c : cases) {
        // A new list per case, so the count of one below belongs to this forward alone.
        std::vector<Asked> asked;
        tq::forwardPicker::install([&](std::vector<TqModelUserMessage> messages, bool oneByOne,
                                       const tq::forwardPicker::Org&, QWidget* parent) {
            Asked one{{}, oneByOne, parent};
            for (const auto& message : messages) {
                one.msgIds.push_back(message.msgId);
            }
            asked.push_back(one);
        });
        c.forward();
        // Stops here unless there is exactly one entry, since asked[0] is read next.
        ASSERT_EQ(asked.size(), 1U) << c.name;
        EXPECT_EQ(asked[0].msgIds, c.expected.msgIds) << c.name;
        EXPECT_EQ(asked[0].oneByOne, c.expected.oneByOne) << c.name;
        EXPECT_EQ(asked[0].parent, c.expected.parent) << c.name;

        // Without a picker the request is only noted.
        tq::forwardPicker::install({});
        // The same request again: were the lambda still installed, the count would be 2.
        c.forward();
        EXPECT_EQ(asked.size(), 1U) << c.name;
    }
}

// The picture viewer's forward and the tables' pictures reach what the
// application installed for them, and nothing without it.
TEST(TqForwardPickerTest, PicturesReachTheInstalledPictureForwardAndViewer) {
    QWidget window;
    std::vector<std::string> forwarded;
    tq::forwardPicker::installPictureForward(
        [&](TqModelAttachmentFile picture, const tq::forwardPicker::Org&, QWidget* parent) {
            EXPECT_EQ(parent, &window);
            // A picture without an id would show as an empty string and fail the comparison.
            forwarded.push_back(picture.resourceId.value_or(""));
        });
    const TqModelAttachmentFile picture("合影.png,1 KB", std::string("r1"), "image/png");
    tq::forwardPicker::showWindowPictureForward(picture, nullptr, &window);
    tq::forwardPicker::installPictureForward({});
    tq::forwardPicker::showWindowPictureForward(picture, nullptr, &window);
    EXPECT_EQ(forwarded, std::vector<std::string>{"r1"});

    std::vector<std::size_t> viewed;
    TqChatMessageServices::setImageViewer([&](const std::vector<TqModelAttachmentFile>& pictures,
                                              std::size_t index, const std::string& title,
                                              const TqChatMessageServices::Org&) {
        EXPECT_EQ(pictures.size(), 2U);
        EXPECT_EQ(title, "李娜");
        viewed.push_back(index);
    });
    // Index 1 goes to the viewer and index 0 follows after its removal, so {1} also tells which
    // call got through.
    TqChatMessageServices::standard()->showImages({picture, picture}, 1, "李娜", nullptr);
    TqChatMessageServices::setImageViewer({});
    TqChatMessageServices::standard()->showImages({picture, picture}, 0, "李娜", nullptr);
    EXPECT_EQ(viewed, std::vector<std::size_t>{1});
}
