/*
 * Runs the real card controller over a fake of its services and plays the user's part: open a
 * card, click, type, end the edit, then answer the request by hand. Each test reads the outcome
 * from the fake's journal, the card's models, its widgets and the toast. Since no request is
 * answered by itself, a test can look at the card while an answer is pending, let it fail, or
 * deliver it late. open() must come first, because it supplies the person's data and then empties
 * the journal, so that later entries stem from the test's own actions.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Controls/TqKitButton.h"
#include "UI/Cards/TqBizcardEditRules.h"
#include "UI/Cards/TqBizcardFakes.h"
#include "UI/Cards/TqBizcardWindowController.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace tq::cards;

namespace {

// The place of the avatar that the card is opened from; open() shifts it down a little on each
// call.
const QRect kEditingAvatar(20, 200, 40, 40);
// Must equal the default user of bizcard_test::account(), since that match makes a card the user's
// own.
const std::string kEditingMe = "me@beta.example";
const std::string kEditingAnn = "ann@beta.example";

// The card with the fake, over a parent window; its editing and its tools.
class TqBizcardEditingTest : public ::testing::Test {
protected:
    // The fake is shared with the card, so the test keeps its own pointer and can reach the
    // callbacks the card hands over.
    void SetUp() override {
        services = std::make_shared<TqFakeBizcardServices>();
        card = std::make_unique<TqBizcardWindowController>(services);
        card->setSvrOrg(bizcard_test::account());
        parent.setGeometry(100, 100, 800, 600);
        card->setParentWindow(&parent);
    }
    void TearDown() override {
        // The card goes first, while its parent window and the fake still exist, and the drain
        // follows with no card left.
        card.reset();
        tqUiDrain();
    }

    // The card of `id` answered with `detail` and, when given, a contact.
    void open(const std::string& id, TqModelBizcardDetail detail,
              std::optional<TqModelContact> contact = std::nullopt,
              const std::string& photo = std::string()) {
        // A new place each time: the same person at the same place would close it.
        card->showCardDetail(id, "", photo, kEditingAvatar.translated(0, 3 * opened++));
        // The contact is answered before the detail. back() picks the request of this opening, as
        // answered and unanswered ones both stay in the queue; the id is filled in here so that
        // callers need not repeat it.
        if (contact) {
            contact->contactUniId = id;
            services->contacts.back()(contact);
        }
        // Marked as the last answer, so the request leaves the queue and the next opening does not
        // find it in front.
        services->answerDetail(std::move(detail), true);
        // Drained before the journal is emptied, so entries that follow from the two answers are
        // dropped as well.
        tqUiDrain();
        services->journal.clear();
    }
    // Null when the tag currently belongs to a label or to nothing, which is how the tests tell
    // whether a field is being edited.
    QPlainTextEdit* editor(int tag) const {
        return qobject_cast<QPlainTextEdit*>(card->getButtonByTag(tag));
    }
    // The marker text makes a failed comparison show that the tag holds no label, instead of
    // looking like an empty one.
    QString shownText(int tag) const {
        auto* label = qobject_cast<QLabel*>(card->getButtonByTag(tag));
        return label != nullptr ? label->text() : QStringLiteral("(not a label)");
    }
    QString toast() const {
        // Where the card puts it: the active window, else the card.
        QWidget* target = QApplication::activeWindow();
        // Without a toast the result is a null string, which compares equal to QString(); a test
        // can therefore ask for no toast at all.
        auto* view =
            (target != nullptr ? target : card->window())->findChild<TqToastGeneralView*>();
        return view != nullptr ? view->text() : QString();
    }
    // A hidden button gives -1 instead of being left out, so the position in the list tells which
    // button it is. isVisibleTo asks about the button relative to the card, whether or not the
    // card itself is on screen.
    std::vector<int> toolXs() const {
        std::vector<int> xs;
        for (TqKitButton* button : card->toolButtons()) {
            xs.push_back(button->isVisibleTo(card->window()) ? button->x() : -1);
        }
        return xs;
    }
    // Writes a picture for a person to look at and compares nothing. The solid colour stands in
    // for a desktop behind the card, and the painter is ended before the image is saved.
    void screenshot(const QString& name) {
        QImage image(card->window()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(120, 130, 150));
        QPainter painter(&image);
        card->window()->render(&painter, QPoint(), QRegion(),
                               QWidget::DrawWindowBackground | QWidget::DrawChildren);
        painter.end();
        image.save(tqUiScreenshotPath(QStringLiteral("cards"), name));
    }

    QWidget parent;
    std::shared_ptr<TqFakeBizcardServices> services;
    std::unique_ptr<TqBizcardWindowController> card;
    // Counts the openings: the avatar is shifted by 0, 3, 6 and so on points, so a repeated person
    // never appears at the same place.
    int opened = 0;
};

// Follows one edit from the button to the confirmed change. The limit is applied as soon as the
// field's text changes, before the edit ends.
TEST_F(TqBizcardEditingTest, OwnSignatureEditedCutAtFiftyAndSaved) {
    auto own = bizcard_test::detail(kEditingMe, "Me");
    own.userCard->sign = "old";
    own.userCard->photoResId = "ph1";
    open(kEditingMe, own);
    card->onBtnEditClicked(kTagOwnSignatureEdit);
    QPlainTextEdit* field = editor(kTagSignatureField);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->width(), kEditFieldWidth);
    EXPECT_EQ(field->toPlainText(), "old");
    // The edit button is hidden while its field is open and must return after the answer, as
    // checked at the end.
    EXPECT_FALSE(card->getButtonByTag(kTagOwnSignatureEdit)->isVisibleTo(card->window()));
    screenshot(QStringLiteral("card-editing-signature"));

    // 60 typed, a character beyond the plane at the cut: 49 kept.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 49 letters, two units for the emoji and 9 more letters make 60; keeping 50 would split the
    // emoji, so 49 remain.
    field->setPlainText(QString(49, QLatin1Char('s')) + emoji + QString(9, QLatin1Char('t')));
    EXPECT_EQ(field->toPlainText(), QString(49, QLatin1Char('s')));
    field->setPlainText(QString(60, QLatin1Char('s')));
    EXPECT_EQ(field->toPlainText().size(), 50);

    card->controlTextDidEndEditing(field);
    card->controlTextDidEndEditing(field);  // a second end sends nothing
    const std::string sent(50, 's');
    // The photo id goes along unchanged, since the request carries signature and photo together.
    EXPECT_EQ(services->journal, (std::vector<std::string>{"modifyCard " + kEditingMe +
                                                           " sign=" + sent + " photo=ph1"}));
    services->answer(0);
    EXPECT_EQ(card->bizcard()->userCard->sign, sent);
    // Only the beginning is compared, so the check holds even if the label breaks or shortens the
    // long text further on.
    EXPECT_EQ(shownText(kTagSignatureField).left(10), QString::fromStdString(sent).left(10));
    EXPECT_TRUE(card->getButtonByTag(kTagOwnSignatureEdit)->isVisibleTo(card->window()));
    EXPECT_EQ(toast(), QStringLiteral("签名修改成功"));
}

// Ending an edit must put the label back even when there is nothing to send. The rows cover a
// value that is equal after trimming, and blank or placeholder text against a stored value that is
// absent or empty.
TEST_F(TqBizcardEditingTest, UnchangedOrPlaceholderOnlyRebuilds) {
    struct Case {
        std::optional<std::string> stored;
        QString typed;
    };
    const std::vector<Case> cases = {
        {std::string("same"), QStringLiteral("  same  ")},
        {std::nullopt, QString()},
        {std::string(), QString()},
        {std::nullopt, QStringLiteral("未填写")},
        {std::string(), QStringLiteral("未填写")},
    };
    for (const Case& c : cases) {
        auto own = bizcard_test::detail(kEditingMe, "Me");
        own.userCard->sign = c.stored;
        open(kEditingMe, own);
        card->onBtnEditClicked(kTagOwnSignatureEdit);
        QPlainTextEdit* field = editor(kTagSignatureField);
        ASSERT_NE(field, nullptr);
        field->setPlainText(c.typed);
        // A click on the card's background ends the edit.
        QTest::mouseClick(card->window(), Qt::LeftButton, {},
                          QPoint(card->window()->width() - 20, 12));
        // The click alone has to end the edit: controlTextDidEndEditing is not called by this
        // test.
        EXPECT_TRUE(services->journal.empty()) << c.typed.toStdString();
        EXPECT_EQ(editor(kTagSignatureField), nullptr) << "a label again";
        EXPECT_NE(card->getButtonByTag(kTagSignatureField), nullptr);
    }
}

// Blanks clear the remark, so an empty description is sent rather than nothing. The remark name
// travels in the same request and has to be passed on as it was.
TEST_F(TqBizcardEditingTest, RemarkClearedSendsEmptyWithTheNameAndFailureToasts) {
    auto ann = bizcard_test::detail(kEditingAnn, "Ann");
    ann.remarkName = "Annie";
    ann.remarkDescr = "met at the fair";
    open(kEditingAnn, ann);
    card->onBtnEditClicked(kTagRemarkEdit);
    QPlainTextEdit* field = editor(kTagRemarkField);
    ASSERT_NE(field, nullptr);
    field->setPlainText(QStringLiteral("   "));
    card->controlTextDidEndEditing(field);
    EXPECT_EQ(services->journal,
              (std::vector<std::string>{"remark " + kEditingAnn + " name=Annie descr="}));
    services->answer(5, "denied");
    EXPECT_EQ(toast(), QStringLiteral("备注修改失败,原因：denied"));
    // After a refusal the model and the label keep the former text; the typed one is gone.
    EXPECT_EQ(card->bizcard()->remarkDescr, "met at the fair");
    EXPECT_EQ(shownText(kTagRemarkField), QStringLiteral("met at the fair"));

    card->onBtnEditClicked(kTagRemarkEdit);
    editor(kTagRemarkField)->setPlainText(QStringLiteral("colleague"));
    // The editor is looked up again because the earlier field gave way to a label when the first
    // edit ended.
    card->controlTextDidEndEditing(editor(kTagRemarkField));
    services->answer(7);
    // A failure without a description shows the bare text, with no reason part.
    EXPECT_EQ(toast(), QStringLiteral("备注修改失败"));

    // An untouched placeholder against an absent remark: nothing sent.
    auto bo = bizcard_test::detail("bo@beta.example", "Bo");
    open("bo@beta.example", bo);
    card->onBtnEditClicked(kTagRemarkEdit);
    ASSERT_NE(editor(kTagRemarkField), nullptr);
    // The placeholder is the field's actual content here, so ending the edit has to recognise it
    // or it would be sent as a remark.
    EXPECT_EQ(editor(kTagRemarkField)->toPlainText(), QStringLiteral("暂无"));
    card->controlTextDidEndEditing(editor(kTagRemarkField));
    EXPECT_TRUE(services->journal.empty());
}

// The answer belongs to the own card, but Ann's card is shown by the time it arrives.
TEST_F(TqBizcardEditingTest, AnswerAfterTheCardMovedOnDroppedWithoutToast) {
    auto own = bizcard_test::detail(kEditingMe, "Me");
    open(kEditingMe, own);
    card->onBtnEditClicked(kTagOwnSignatureEdit);
    editor(kTagSignatureField)->setPlainText(QStringLiteral("new"));
    card->controlTextDidEndEditing(editor(kTagSignatureField));
    ASSERT_EQ(services->answers.size(), 1u);
    // Taken out of the queue so that it can be called after the next card is open, as a slow reply
    // would be.
    auto pending = std::move(services->answers.front());
    services->answers.clear();
    open(kEditingAnn, bizcard_test::detail(kEditingAnn, "Ann"));
    pending(0, "");
    EXPECT_EQ(toast(), QString());
    // Writing the late result into the current model would give Ann the user's new signature.
    EXPECT_EQ(card->bizcard()->userCard->sign, std::nullopt);
}

TEST_F(TqBizcardEditingTest, AvatarMaskOnlyOnTheOwnCardAndTheViewerForOthers) {
    auto ann = bizcard_test::detail(kEditingAnn, "Ann");
    ann.userCard->photoResId = "ph_96";
    open(kEditingAnn, ann, std::nullopt, "ph_96");
    card->onBtnHeaderMouseEntered();
    // On another person's card the mask is not even created, so the accessor returns null.
    EXPECT_EQ(card->avatarMask(), nullptr);
    card->onBtnHeaderClicked();
    ASSERT_EQ(services->viewed.size(), 1u);
    EXPECT_EQ(services->journal.back(), "view Ann的头像");
    // The viewer gets the id with its suffix, unlike the avatar request for the own card, which
    // uses the part before the underscore.
    EXPECT_EQ(services->viewed[0][0].resourceId, "ph_96");
    // Opening the viewer does not hold the card open, in contrast to the delete alert and the
    // avatar dialog.
    EXPECT_TRUE(card->resignKeyClose());

    // Without a photo a click only ends editing.
    open("bo@beta.example", bizcard_test::detail("bo@beta.example", "Bo"));
    card->onBtnHeaderClicked();
    EXPECT_TRUE(services->journal.empty());

    open(kEditingMe, bizcard_test::detail(kEditingMe, "Me"));
    card->onBtnHeaderMouseEntered();
    ASSERT_NE(card->avatarMask(), nullptr);
    EXPECT_TRUE(card->avatarMask()->isVisibleTo(card->window()));
    // The avatar is 60 wide and the icon 16, kept 6 from the right and top edges: x = 60 - 16 - 6
    // = 38.
    EXPECT_EQ(card->avatarEditIcon()->geometry(), QRect(60 - 16 - 6, 6, 16, 16));
    screenshot(QStringLiteral("card-avatar-mask"));
    // Leaving hides the mask and the icon but keeps both objects, which the next two lines
    // dereference.
    card->onBtnHeaderMouseExited();
    EXPECT_FALSE(card->avatarMask()->isVisibleTo(card->window()));
    EXPECT_FALSE(card->avatarEditIcon()->isVisibleTo(card->window()));
}

// Slots are compared with -1 for hidden buttons, so this shows both which buttons appear and that
// the rest close up around the centre.
TEST_F(TqBizcardEditingTest, ToolButtonsOfTheOwnCardAContactAndAStranger) {
    open(kEditingMe, bizcard_test::detail(kEditingMe, "Me"));
    EXPECT_EQ(toolXs(), (std::vector<int>{-1, -1, 114, 190}));
    screenshot(QStringLiteral("card-tools-two"));

    TqModelContact contact;
    contact.contactId = 42;
    contact.registered = 1;
    open(kEditingAnn, bizcard_test::detail(kEditingAnn, "Ann"), contact);
    EXPECT_EQ(toolXs(), (std::vector<int>{76, -1, 152, 228}));
    screenshot(QStringLiteral("card-tools-three"));

    // The helper gives the member entry the account's own domain; replacing it is what makes this
    // person a stranger.
    auto stranger = bizcard_test::detail("zed@other.example", "Zed");
    (*stranger.orgMemberList)[0].recordDomain = "other.example";
    open("zed@other.example", stranger);
    EXPECT_EQ(toolXs(), (std::vector<int>{-1, 152, -1, -1}));
    screenshot(QStringLiteral("card-tools-one"));
}

// The alert's callback takes 1000 for the confirming button and 1001 for cancelling. While it is
// open the card must refuse to close on losing focus; after the cancel it may close again.
TEST_F(TqBizcardEditingTest, DeleteConfirmedOrCancelled) {
    TqModelContact contact;
    contact.contactId = 42;
    contact.registered = 1;
    open(kEditingAnn, bizcard_test::detail(kEditingAnn, "Ann"), contact);
    card->onToolButtonClicked(kToolDelete);
    EXPECT_FALSE(card->resignKeyClose()) << "the card stays open behind the alert";
    ASSERT_EQ(services->confirmations.size(), 1u);
    services->confirmations.front()(1001);
    // The fake keeps a callback after it was called, so it is removed here; otherwise front()
    // would answer the old alert next time.
    services->confirmations.clear();
    EXPECT_TRUE(card->resignKeyClose());
    // The single entry is the question itself.
    EXPECT_EQ(services->journal.size(), 1u) << "cancelled: nothing sent";

    card->onToolButtonClicked(kToolDelete);
    services->confirmations.front()(1000);
    EXPECT_EQ(services->journal.back(), "deleteContact 42");
    services->answer(3, "busy");
    EXPECT_EQ(toast(), QStringLiteral("删除联系人失败,原因：busy"));
    // A refused deletion must leave the contact in place, or the buttons would change for a
    // contact that still exists.
    EXPECT_TRUE(card->contact().has_value());

    services->confirmations.clear();
    card->onToolButtonClicked(kToolDelete);
    services->confirmations.front()(1000);
    // Emptied before the answer, so what remains is exactly the reload that a success starts.
    services->journal.clear();
    services->answer(0);
    EXPECT_EQ(toast(), QStringLiteral("联系人删除成功"));
    // The contact is dropped at once, without waiting for the reload, whose requests are still
    // unanswered at this point.
    EXPECT_FALSE(card->contact().has_value());
    EXPECT_EQ(services->journal, (std::vector<std::string>{"contact " + kEditingAnn,
                                                           "detail " + kEditingAnn + " forced"}));
}

// Runs three tools on one open card. Sending comes last because it closes the card.
TEST_F(TqBizcardEditingTest, InviteForwardAndSend) {
    auto ann = bizcard_test::detail(kEditingAnn, "Ann");
    ann.userCard->photoResId = "ph1";
    open(kEditingAnn, ann, std::nullopt, "ph1");
    card->onToolButtonClicked(kToolAdd);
    EXPECT_EQ(services->journal.back(), "invite Ann ph1 " + kEditingAnn);
    // A failure code with an empty description gives the plain failure text.
    services->answer(1103, "");
    EXPECT_EQ(toast(), QStringLiteral("联系人邀请发送失败"));
    card->onToolButtonClicked(kToolAdd);
    services->answer(0);
    EXPECT_EQ(toast(), QStringLiteral("联系人邀请已经发送，等待对方验证中，可在新联系人中查看"));

    card->onToolButtonClicked(kToolForward);
    ASSERT_EQ(services->forwarded.size(), 1u);
    // A reference into the fake's vector; it holds only until another message is forwarded.
    const TqModelUserMessage& message = services->forwarded[0];
    EXPECT_EQ(message.contentType, 19);
    // The message text stays empty, as the card travels as JSON in the extra content.
    EXPECT_EQ(message.message, "");
    EXPECT_EQ(services->forwardParent, &parent);
    const auto record = nlohmann::json::parse(message.extraContent().value_or("{}"));
    EXPECT_EQ(record["userUniId"], kEditingAnn);
    EXPECT_EQ(record["name"], "Ann");

    // Makes sure the final check sees a change and not a window that was hidden from the start.
    ASSERT_TRUE(card->window()->isVisible());
    card->onToolButtonClicked(kToolSend);
    ASSERT_EQ(services->chats.size(), 1u);
    EXPECT_EQ(services->chats[0].dialogId, kEditingAnn);
    EXPECT_EQ(services->chats[0].dialogType, 2);
    EXPECT_EQ(services->chats[0].name, "Ann");
    EXPECT_EQ(services->chats[0].photoResId, "ph1");
    EXPECT_TRUE(services->chats[0].isNeedScrollToVisible);
    // The window has to be hidden once this returns; the test does not say whether it closes
    // earlier.
    tqUiDrain();
    EXPECT_FALSE(card->window()->isVisible());
}

// Walks the chain image, dialog, upload, card change. Each link is a separate request, and the
// next one starts when the test answers the one before.
TEST_F(TqBizcardEditingTest, OwnAvatarChangedThroughTheDialog) {
    auto own = bizcard_test::detail(kEditingMe, "Me");
    own.userCard->sign = "keep";
    own.userCard->photoResId = "old_96";
    open(kEditingMe, own, std::nullopt, "old_96");
    card->onBtnHeaderClicked();
    // The id "old_96" is cut at its underscore before the image is asked for.
    EXPECT_EQ(services->journal, (std::vector<std::string>{"avatar old"}));
    // A missing image does not stop the flow: the dialog opens with an empty picture.
    services->avatarImages.front()(QImage());
    EXPECT_EQ(services->journal.back(), "pick empty");
    // The card must stay open as long as the dialog has not answered.
    EXPECT_FALSE(card->resignKeyClose());

    // Cancelled: nothing written.
    services->picks.front()(0, QImage());
    services->picks.clear();
    EXPECT_TRUE(card->resignKeyClose());
    // The last entry is still the dialog's, so cancelling with code 0 started no upload.
    EXPECT_EQ(services->journal.back(), "pick empty");

    // A failed upload toasts and changes nothing.
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // Called directly, without the dialog, to deliver an accepted picture; code 1 leads on to the
    // upload, whose journal entry shows the picture's width.
    card->pictureTakerDidEnd(1, picture);
    EXPECT_EQ(services->journal.back(), "upload 64");
    services->uploads.front()(-13, "no route", "");
    services->uploads.clear();
    EXPECT_EQ(toast(), QStringLiteral("头像修改失败,原因：no route"));
    // The shown avatar may change only after the card change has succeeded, so a failed upload
    // leaves the old id.
    EXPECT_EQ(card->headerResId(), "old_96");

    // A successful one sends the current signature with the new id.
    card->pictureTakerDidEnd(1, picture);
    services->uploads.front()(0, "", "new1");
    // The signature goes along because the request carries both values; leaving it out would
    // replace "keep" with an empty text.
    EXPECT_EQ(services->journal.back(), "modifyCard " + kEditingMe + " sign=keep photo=new1");
    services->answer(0);
    EXPECT_EQ(card->bizcard()->userCard->photoResId, "new1");
    EXPECT_EQ(card->headerResId(), "new1");
    EXPECT_EQ(toast(), QStringLiteral("头像修改成功"));
}

}  // namespace
