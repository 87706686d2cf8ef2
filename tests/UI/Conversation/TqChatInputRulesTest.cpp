/*
 * Checks the rules behind a chat input: what a key press does, when text is too long, which files
 * may be sent, how text and files become one message, and how unfinished input is kept as a draft.
 * Keys are tested through a table of facts and expected actions. The file tests run checkFiles on
 * real files, and one passes its result on to buildMessage. The draft tests take content through
 * makeDraft, draftUnchanged and readDraft and expect the same content back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "UI/Conversation/TqChatInputRules.h"
#include "support/TqTestHome.h"

namespace ci = tq::chatinput;

namespace {

using Key = ci::InputKey;
using Action = ci::KeyAction;

struct KeyCase {
    const char* what;
    ci::KeyFacts facts;
    Action expected;
};

// Leaves preedit, atPickerShown and inputEmpty at their defaults, which the table relies on as
// false: a bare Up counts as Up with text in the input. Tests set those three by hand.
ci::KeyFacts facts(Key key, bool enterSend, bool shift = false, bool control = false) {
    ci::KeyFacts f;
    f.key = key;
    f.enterSend = enterSend;
    f.shift = shift;
    f.control = control;
    return f;
}

}  // namespace

// The order of precedence is an open preedit, then the picker, then the rules for sending and for
// an empty input. A change to routeKey that swaps two of these shows up in the rows that set two
// facts at once.
TEST(ChatInputRules, KeysFollowTheSendSettingAndTheOpenPicker) {
    auto preedit = facts(Key::Return, true);
    preedit.preedit = true;
    auto picker = facts(Key::Return, true);
    picker.atPickerShown = true;
    auto pickerUp = facts(Key::Up, true);
    pickerUp.atPickerShown = true;
    // Also empty, so this case proves that the picker takes Up before it can switch to the
    // previous conversation.
    pickerUp.inputEmpty = true;
    auto pickerDown = facts(Key::Down, true);
    pickerDown.atPickerShown = true;
    auto emptyUp = facts(Key::Up, true);
    emptyUp.inputEmpty = true;
    auto emptyDown = facts(Key::Down, true);
    emptyDown.inputEmpty = true;
    // Differs from picker just by the preedit, which turns the expected AtEnter into Pass: Return
    // must first finish the text being composed.
    auto pickerWhilePreedit = picker;
    pickerWhilePreedit.preedit = true;
    // The send setting swaps Return and Ctrl+Return, while Shift+Return breaks the line under both
    // settings.
    const KeyCase cases[] = {
        {"Return sends", facts(Key::Return, true), Action::Send},
        {"Shift+Return breaks", facts(Key::Return, true, true), Action::LineBreak},
        {"Ctrl+Return breaks", facts(Key::Return, true, false, true), Action::LineBreak},
        {"Return breaks without enter-send", facts(Key::Return, false), Action::LineBreak},
        {"Ctrl+Return sends without enter-send", facts(Key::Return, false, false, true),
         Action::Send},
        {"Shift+Return breaks without enter-send", facts(Key::Return, false, true),
         Action::LineBreak},
        {"preedit open", preedit, Action::Pass},
        {"picker takes Return", picker, Action::AtEnter},
        {"preedit before the picker", pickerWhilePreedit, Action::Pass},
        {"picker takes Up", pickerUp, Action::AtUp},
        {"picker takes Down", pickerDown, Action::AtDown},
        {"Up in an empty input", emptyUp, Action::PreviousConversation},
        {"Down in an empty input", emptyDown, Action::NextConversation},
        {"Up with text moves the cursor", facts(Key::Up, true), Action::Pass},
        {"Down with text moves the cursor", facts(Key::Down, true), Action::Pass},
        {"other keys", facts(Key::Other, true), Action::Pass},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ci::routeKey(c.facts), c.expected) << c.what;
    }
}

// The limit is 2000 units, inclusive. The samples are chosen so that counting bytes or whole
// characters instead would fail one of the checks.
TEST(ChatInputRules, TextLengthIsCountedInUtf16Units) {
    EXPECT_FALSE(ci::isTooLong(std::string(2000, 'a')));
    EXPECT_TRUE(ci::isTooLong(std::string(2001, 'a')));
    std::string han;
    for (int i = 0; i < 2000; ++i) {
        han += "字";  // three UTF-8 bytes, one unit
    }
    // 6000 bytes but 2000 units, so still allowed.
    EXPECT_FALSE(ci::isTooLong(han));
    std::string faces;
    for (int i = 0; i < 1001; ++i) {
        faces += "\U0001F600";  // two units each
    }
    // 1001 characters but 2002 units, so too long.
    EXPECT_TRUE(ci::isTooLong(faces));
    // Just the pair \r\n is replaced. The lone \r between c and d stays.
    EXPECT_EQ(ci::normalizeLineEnds("a\r\nb\r\n\r\nc\rd\n"), "a\nb\n\nc\rd\n");
}

// Googletest builds a new fixture object for each test, so every test starts with a folder of its
// own. TearDown also runs after a failed ASSERT, which returns early from the test body.
class ChatInputFiles : public ::testing::Test {
protected:
    // Writes a file of exactly this many bytes and returns its full path. A second call with the
    // same name replaces the file.
    std::string file(const std::string& name, std::size_t bytes) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path.string();
    }
    std::filesystem::path dir = tqMakeTempDir("tq-chat-files-");
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(ChatInputFiles, EachRefusedFileHasItsToastAndTheOthersStillGo) {
    std::filesystem::create_directory(dir / "folder");
    const std::string folder = (dir / "folder").string();
    const std::string empty = file("empty.txt", 0);
    // Does not exist on disk, and is expected to share the toast for empty files.
    const std::string missing = (dir / "missing.txt").string();
    const std::string atLimit = file("at-limit.pdf", 2048);
    const std::string overLimit = file("over-limit.pdf", 2049);
    // 96 letters plus the four of ".txt" make 100, the longest name allowed. The next one has 101.
    const std::string name100 = file(std::string(96, 'n') + ".txt", 1);
    const std::string name101 = file(std::string(97, 'n') + ".txt", 1);
    // The limit is 2048 bytes: at-limit.pdf fits exactly, over-limit.pdf is one byte more. Good
    // and bad files alternate to show that a refusal does not stop the files after it.
    const auto checked =
        ci::checkFiles({folder, atLimit, empty, missing, overLimit, name100, name101}, 2048);
    ASSERT_EQ(checked.attachments.size(), 2u);
    EXPECT_EQ(checked.attachments[0].fileName, atLimit);
    // The file holds nothing but x characters, so the type comes from the suffix and not from the
    // content.
    EXPECT_EQ(checked.attachments[0].mimeType, "application/pdf");
    EXPECT_EQ(checked.attachments[1].fileName, name100);
    EXPECT_NE(checked.attachments[0].resourceId, checked.attachments[1].resourceId);
    // The size of the first accepted file, not of the first path given, which is a folder.
    EXPECT_EQ(checked.firstLength, 2048u);
    // One toast per refused file, in the order of the input: folder, empty, missing, over-limit
    // and name101. The limit of 2048 bytes is shown as 2KB.
    const std::vector<std::string> expected{"暂不支持发送文件夹", "无法发送空文件",
                                            "无法发送空文件", "无法发送超过最大2KB限制的文件",
                                            "因文件名过长，请缩短文件名至100字符内再上传"};
    EXPECT_EQ(checked.refusals, expected);
}

// Zero and negative limits both mean that no size is too large, so 5000 bytes pass, but an empty
// file is still refused.
TEST_F(ChatInputFiles, AnUnknownLimitSkipsOnlyTheSizeTest) {
    const std::string big = file("big.zip", 5000);
    for (const std::int64_t limit : {0LL, -1LL}) {
        const auto checked = ci::checkFiles({big, file("empty", 0)}, limit);
        EXPECT_EQ(checked.attachments.size(), 1u) << limit;
        EXPECT_EQ(checked.refusals, std::vector<std::string>{"无法发送空文件"}) << limit;
    }
}

TEST_F(ChatInputFiles, OneMessageCarriesTheTextAndEveryPictureInOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::int32_t contentType;
    };
    // The first picture alone sets the content type of the whole message, though both rows mix
    // PNG, GIF and JPG.
    const Case cases[] = {
        {"first a PNG", {"a.png", "b.gif", "c.jpg"}, 1},
        {"first a GIF", {"a.gif", "b.png", "c.jpg"}, 10},
    };
    for (const auto& c : cases) {
        std::vector<std::string> paths;
        for (const auto& name : c.names) {
            paths.push_back(file(name, 1500));
        }
        const auto checked = ci::checkFiles(paths, 0);
        const auto message = ci::buildMessage("u2@a.example", 2, std::string("看图"), checked);
        ASSERT_TRUE(message) << c.what;
        EXPECT_EQ(message->contentType, c.contentType) << c.what;
        EXPECT_EQ(message->message, "看图");
        EXPECT_EQ(message->dialogId, "u2@a.example");
        EXPECT_EQ(message->direction, 1);
        EXPECT_EQ(message->sendingState, 1);
        EXPECT_EQ(message->messageType, 1);
        // The message's own attachment fields repeat the first file. The others are found just in
        // the list.
        EXPECT_EQ(message->attachmentResId, checked.attachments[0].resourceId);
        EXPECT_EQ(message->mimeType, checked.attachments[0].mimeType);
        // 1500 / 1024 = 1.4648, shown with two decimals as 1.46KB.
        EXPECT_EQ(message->attachmentName, c.names[0] + ", 1.46KB");
        const auto list = message->attachmentFileList();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ((*list)[i].fileName, paths[i]) << c.what;
        }
    }
}

// Null and empty text count the same: without attachments neither makes a message, so callers must
// expect an empty result.
TEST(ChatInputRules, TextAloneIsOneTextMessageAndNothingMakesNone) {
    const auto text = ci::buildMessage("Qun-7@a.example", 0, std::string("你好"), {});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->contentType, 0);
    EXPECT_EQ(text->messageType, 2);
    // No attachments means no list at all, not an empty one.
    EXPECT_FALSE(text->attachmentFileList());
    EXPECT_FALSE(ci::buildMessage("u2", 2, std::nullopt, {}));
    EXPECT_FALSE(ci::buildMessage("u2", 2, std::string(), {}));
}

TEST(ChatInputRules, DraftsCompareEmptyAndAbsentAlike) {
    using Text = std::optional<std::string>;
    EXPECT_TRUE(ci::sameText(std::nullopt, std::string()));
    EXPECT_TRUE(ci::sameText(Text("a"), Text("a")));
    EXPECT_FALSE(ci::sameText(Text("a"), std::nullopt));
    EXPECT_FALSE(ci::sameText(Text("a"), Text("b")));

    const ci::InputContent input{std::string("未写完"), {"/p/1.png", "/p/2.png"}};
    auto draft = ci::makeDraft("u2", 2, input);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->message, "未写完");
    // Compares parsed JSON, so spacing in the stored string does not matter, but the order of the
    // pictures does.
    EXPECT_EQ(nlohmann::json::parse(draft->extraContent().value()),
              nlohmann::json::parse(R"(["/p/1.png","/p/2.png"])"));
    EXPECT_TRUE(ci::draftUnchanged(&*draft, input));
    // The text is the same and one picture is gone, which is enough to count as changed.
    EXPECT_FALSE(ci::draftUnchanged(&*draft, {std::string("未写完"), {"/p/1.png"}}));
    EXPECT_FALSE(ci::draftUnchanged(nullptr, input));
    // No stored draft matches an empty input, in line with makeDraft below, which returns nothing
    // for one.
    EXPECT_TRUE(ci::draftUnchanged(nullptr, {}));
    EXPECT_FALSE(ci::makeDraft("u2", 2, {}));

    // Reading the draft back must give the content it was made from, or a draft would change just
    // by being opened.
    const auto back = ci::readDraft(*draft);
    EXPECT_EQ(back.text, input.text);
    EXPECT_EQ(back.pictures, input.pictures);
}

// Bad extra content must not cost the user the text: it is restored in all three cases, and
// pictures are dropped as far as they cannot be read.
TEST(ChatInputRules, AMalformedPictureListRestoresTheTextOnly) {
    // The first is no JSON, the second is an object and not a list. In the third, the number, the
    // empty string and null are skipped and the one usable path remains.
    for (const char* extra : {"not json", R"({"a":1})", R"([1, "", "/p/ok.png", null])"}) {
        TqModelUserMessage draft;
        draft.message = "字";
        draft.setExtraContent(std::string(extra));
        const auto back = ci::readDraft(draft);
        EXPECT_EQ(back.text, "字") << extra;
        const bool listed = std::string(extra).find("ok.png") != std::string::npos;
        EXPECT_EQ(back.pictures.size(), listed ? 1u : 0u) << extra;
    }
}
