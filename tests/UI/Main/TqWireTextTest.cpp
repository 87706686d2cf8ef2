// Texts from a server or a peer (names, reasons, descriptions, times) reach
// labels, tool tips and alerts all over the windows: each of them shows the
// text as written, never as markup, and no link in it opens.

#include <gtest/gtest.h>

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controls/TqKit.h"
#include "Controls/TqKitLabel.h"
#include "Platform/TqClock.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "UI/Contacts/TqGroupCreateContactCellView.h"
#include "UI/Contacts/TqGroupCreateForwardCellView.h"
#include "UI/Contacts/TqGroupCreateRightMemberCellView.h"
#include "UI/Conversation/TqConversationFakes.h"
#include "UI/Conversation/TqImageSendWindowController.h"
#include "UI/Conversation/TqSingleChatViewController.h"
#include "UI/LoginView/TqComboBoxView.h"
#include "UI/LoginView/TqLoginErrorStrip.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/Main/TqPlatformSwitchWindowController.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqToastView.h"
#include "UI/Settings/TqFakeSettingsServices.h"
#include "UI/Settings/TqSettingsPages.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiShownText.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

// A link of a scheme the desktop would open, a picture read from a local
// file, and a tag: each shows as written.
const QString kWireLink = QStringLiteral("<a href=\"file:///etc\">x</a>");
const QString kWirePicture = QStringLiteral("<img src=\"file:///etc/hosts\">");
const QString kWireBold = QStringLiteral("<b>粗</b>");

// Records the links the desktop was asked to open, for the schemes of the
// texts above, while it lives.
class WireUrlRecorder : public QObject {
    Q_OBJECT

public:
    // Makes this object the handler of four schemes, so that QDesktopServices::openUrl() with one
    // of them calls open() below and starts no program. Handlers count for the whole application,
    // so a test needs just one recorder, made before its first widget.
    WireUrlRecorder() {
        // A link of a scheme missing here would pass by the recorder unseen. A new wire text with
        // another scheme needs it added both here and in the destructor.
        for (const char* scheme : {"file", "http", "https", "smb"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    // Gives the schemes back to the platform, so that a later test in the same process does not
    // have its links routed to an object that is gone.
    ~WireUrlRecorder() override {
        for (const char* scheme : {"file", "http", "https", "smb"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    // Links in the order they were asked for. Both tests expect it to be empty at their end.
    std::vector<QUrl> opened;

public slots:
    // Qt calls this by the name given to setUrlHandler(), so it has to stay a slot of that name
    // taking one QUrl.
    void open(const QUrl& url) { opened.push_back(url); }
};

// One place a wire text was seen: what a user reads there.
struct WireSight {
    QString where;
    QString shown;
    // Mostly the wire text itself. Where the window puts words around it, this is the whole
    // sentence, so the comparison also covers the words.
    QString expected;
};

// Reads the label through tqShownLabelText(), because QLabel::text() returns the string that was
// set even when the label renders it as markup. A null label gives "(none)", so a missing label
// fails the comparison with a readable message and does not crash the run.
WireSight labelSight(const char* where, const QLabel* label, const QString& expected) {
    return {QString::fromUtf8(where), label ? tqShownLabelText(*label) : QStringLiteral("(none)"),
            expected};
}

// Works like labelSight() for a tool tip. toolTip() too is only the stored string, and Qt decides
// when showing it whether it looks like rich text.
WireSight tipSight(const char* where, const QWidget* widget, const QString& expected) {
    return {QString::fromUtf8(where),
            widget ? tqShownToolTip(widget->toolTip()) : QStringLiteral("(none)"), expected};
}

// Clicks every few points over a label as a user would, links or not.
void clickAllOver(QLabel& label) {
    // The grid comes from the label's current size: a height of 10 gives rows 1, 4 and 7. A label
    // not laid out yet could have no points to click, so show the window first.
    for (int y = 1; y < label.height(); y += 3) {
        for (int x = 1; x < label.width(); x += 3) {
            QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        }
    }
}

using WireSink = std::function<std::vector<WireSight>(const QString& text)>;

// One row of the table: show() builds a widget, feeds it the text and returns what is readable.
// The sights hold strings and no widgets, so they stay valid after the widget is destroyed.
struct WireSinkCase {
    const char* name;
    WireSink show;
};

// Each call of a sink builds its widgets anew, so nothing carries over from one text to the next.
// A new place that shows wire text is covered by adding an entry here; the test needs no change.
std::vector<WireSinkCase> wireSinks() {
    return {
        {"an alert's message and informative text",
         [](const QString& text) {
             auto alert = TqAlert::alertInfoWithMessage(text, text);
             alert->addOKButton();
             alert->show();
             tqUiDrain();
             // These are the object names QMessageBox gives its own labels. If a name were not
             // found, findChild() would return null and the sight would read "(none)".
             return std::vector<WireSight>{
                 labelSight("message", alert->findChild<QLabel*>("qt_msgbox_label"), text),
                 labelSight("informative", alert->findChild<QLabel*>("qt_msgbox_informativelabel"),
                            text)};
         }},
        {"a kit label (login errors, the QR code's hint, the registration's organisation)",
         [](const QString& text) {
             TqKitLabel label(text);
             return std::vector<WireSight>{labelSight("label", &label, text)};
         }},
        {"the login pane's error strip",
         [](const QString& text) {
             QWidget pane;
             pane.resize(600, 400);
             // The pane is declared before the strip, so the strip is destroyed first, while the
             // widget it was built on still exists.
             TqLoginErrorStrip strip(&pane);
             strip.showError(text.toStdString());
             return std::vector<WireSight>{labelSight("strip", strip.label(), text)};
         }},
        {"a table's toast bar",
         [](const QString& text) {
             TqToastView toast;
             toast.resize(600, 30);
             toast.showStableText(text);
             return std::vector<WireSight>{labelSight("toast", toast.findChild<QLabel*>(), text)};
         }},
        {"a blank list's tip",
         [](const QString& text) {
             TqChatHistoryBlankViewController blank;
             blank.lblWelcomeTip()->setText(text);
             return std::vector<WireSight>{labelSight("tip", blank.lblWelcomeTip(), text)};
         }},
        {"a member row of the read window and the picker",
         [](const QString& text) {
             TqGroupCreateContactCellView cell(nullptr);
             cell.ensureSetUp();
             cell.resize(600, 54);
             TqModelGroupMember member;
             // Name and department path both carry the text, so that one load checks both labels
             // of the row.
             member.name = text.toStdString();
             member.branchPath = text.toStdString();
             cell.loadContact(member, 2, nullptr);
             return std::vector<WireSight>{labelSight("name", cell.lblName(), text),
                                           labelSight("department", cell.lblPosition(), text)};
         }},
        {"a conversation row of the picker",
         [](const QString& text) {
             TqGroupCreateForwardCellView cell(nullptr);
             cell.ensureSetUp();
             cell.resize(600, 54);
             TqModelConversation conversation;
             conversation.name = text.toStdString();
             cell.loadConversation(conversation, 0, nullptr);
             return std::vector<WireSight>{labelSight("name", cell.lblName(), text)};
         }},
        {"a chosen row of the picker",
         [](const QString& text) {
             TqGroupCreateRightMemberCellView cell(nullptr);
             cell.ensureSetUp();
             cell.resize(600, 48);
             TqPickerCard card;
             card.name = text.toStdString();
             cell.loadRightMember(card, nullptr);
             return std::vector<WireSight>{labelSight("name", cell.lblName(), text)};
         }},
        {"an organisation of the switch window",
         [](const QString& text) {
             OrgListTableCellView cell(nullptr);
             cell.resize(600, 36);
             cell.showData(text, "a.example", true);
             return std::vector<WireSight>{labelSight("name", cell.orgName(), text),
                                           tipSight("tip", &cell, text)};
         }},
        {"an organisation of the login pane's list",
         [](const QString& text) {
             TqComboBoxTableViewNormalCell cell;
             cell.resize(600, TqComboBoxTableViewNormalCell::kHeight);
             cell.loadData(TqComboBoxTableViewDelegate::Row{{"orgName", text.toStdString()}});
             return std::vector<WireSight>{labelSight("name", cell.textField(), text)};
         }},
        {"the send window's title",
         [](const QString& text) {
             auto* window = TqImageSendWindowController::confirmSendFiles(
                 {}, false, text.toStdString(), nullptr);
             // The title wraps the name in other words, so the expected string is built with
             // titleText() from the same two parts and not from the name alone.
             std::vector<WireSight> seen{labelSight(
                 "title", window->lblTitle(),
                 TqImageSendWindowController::titleText("发送文件给", text.toStdString()))};
             // A window title is read directly, without a helper for markup. It is compared with
             // the label's text, so the two titles also have to agree.
             seen.push_back({QStringLiteral("window title"), window->dialog()->windowTitle(),
                             window->lblTitle()->text()});
             // The strings are already copied into the sights. Closing the dialog and draining the
             // loop ends this window before the next text opens another.
             window->dialog()->close();
             tqUiDrain();
             return seen;
         }},
        {"the settings' account page",
         [](const QString& text) {
             auto services = std::make_shared<TqFakeSettingsServices>();
             TqSettingsAccountViewController page(services);
             page.view();
             TqModelBizcardDetail detail;
             TqModelOrgCard card;
             card.name = text.toStdString();
             detail.userCard = card;
             TqModelOrgMember member;
             member.path = text.toStdString();
             detail.orgMemberList = std::vector<TqModelOrgMember>{member};
             // The fake has to hold the card before showAccountSettings() runs, since the labels
             // are read right after that call.
             services->card = detail;
             page.showAccountSettings();
             return std::vector<WireSight>{labelSight("name", page.lblName(), text),
                                           labelSight("position", page.lblPosition(), text)};
         }},
        {"a person's last-online time in the chat header",
         [](const QString& text) {
             // Virtual time lets the second below pass without a real wait. Being declared first,
             // the clock is destroyed last, after the pane that runs under it.
             TqScopedVirtualClock clock;
             auto services = std::make_shared<TqFakeChatPaneServices>();
             auto model = tqConversation("u2@a.example", 0, 100, 0, 2);
             model.name = "王小明";
             auto entry = std::make_shared<TqConversationItemUIModel>(model);
             QWidget window;
             window.resize(560, 520);
             TqSingleChatViewController pane(entry, services);
             pane.setSvrOrg(tqMakeAccount("a.example", "me"));
             // The view sits in a window on the stack. The pane is declared later and so is
             // destroyed before that window.
             pane.view()->setParent(&window);
             pane.view()->setGeometry(window.rect());
             window.show();
             pane.setCurrentChat();
             // Moves the time on and then handles the events that fell due, before the test looks
             // for the online query.
             clock->advance(1s);
             tqUiDrain();
             std::vector<WireSight> seen;
             // Without a query there is nothing to answer. The "(not asked)" sight then fails the
             // comparison and names the cause, where an empty list of sights would pass unnoticed.
             if (services->onlineQueries.empty()) {
                 seen.push_back({QStringLiteral("query"), QStringLiteral("(not asked)"), text});
             } else {
                 services->answer({0, {}, text.toStdString()});
                 // The tip puts fixed words and a space before the server's text, so the expected
                 // string joins the same three parts.
                 seen.push_back(tipSight("state's tip", pane.btnOnlineState(),
                                         tq::uiText("最后在线时间") + QLatin1Char(' ') + text));
             }
             // Ends the chat while window, services and clock still exist. The sight was taken
             // before this.
             pane.killCurrentChat(nullptr);
             return seen;
         }},
    };
}

}  // namespace

// Crosses the sinks with the texts and compares each sight with its expected string. One recorder
// spans the whole run, so a link opened by any sink is still found at the end.
TEST(WireText, EverySinkShowsTheTextAsWritten) {
    WireUrlRecorder desktop;
    for (const WireSinkCase& sink : wireSinks()) {
        // All four start with a tag that Qt's automatic text format takes for rich text, so a
        // label left at that default would be caught. The last adds a line break, for labels that
        // treat several lines differently.
        for (const QString& text :
             {kWireLink, kWirePicture, kWireBold, kWireLink + QLatin1Char('\n') + kWireBold}) {
            // All combinations fail at the same line below, so the trace is what tells which sink
            // and which text it was.
            SCOPED_TRACE(std::string(sink.name) + ": " + text.toStdString());
            for (const WireSight& sight : sink.show(text)) {
                // A non-fatal check, so one run reports every sink that fails and not only the
                // first.
                EXPECT_TRUE(tqShowsLiterally(sight.shown, sight.expected))
                    << sight.where.toStdString() << " shows \"" << sight.shown.toStdString()
                    << "\"";
            }
        }
    }
    EXPECT_TRUE(desktop.opened.empty());
}

// The alert is the one sink whose labels open links through the desktop by
// default: clicked all over, at once and after its informative text came
// later, it opens none.
TEST(WireText, AnAlertOpensNoLinkOfItsText) {
    WireUrlRecorder desktop;
    auto alert = TqAlert::alertInfoWithMessage(kWireLink, kWireLink);
    alert->addOKButton();
    alert->show();
    // The clicks below need labels that are laid out, so the test stops here if the alert does not
    // come up.
    ASSERT_TRUE(tqUiRunUntil([&] { return alert->isVisible(); }));
    // Replaces the text of an alert already on screen, so a format or link setting that does not
    // survive a later text would show here.
    alert->setInformativeText(kWireLink + QStringLiteral(" ") + kWireLink);
    tqUiDrain();
    const auto labels = alert->findChildren<QLabel*>();
    // The message and the informative text make two. QMessageBox can have more, such as the label
    // of its icon.
    ASSERT_GE(labels.size(), 2);
    for (QLabel* label : labels) {
        SCOPED_TRACE(label->objectName().toStdString());
        // A label without text, like the icon's, keeps its default format and has nothing to
        // render, so only the others must be plain.
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        EXPECT_FALSE(label->openExternalLinks());
        // The properties above say how the label is set up; real clicks also show that no link
        // reaches the desktop by another way.
        clickAllOver(*label);
    }
    tqUiDrain();
    // The message is evaluated only when the check fails, and then the list has an entry, so
    // front() is valid there.
    EXPECT_TRUE(desktop.opened.empty()) << desktop.opened.front().toString().toStdString();
}

#include "TqWireTextTest.moc"
