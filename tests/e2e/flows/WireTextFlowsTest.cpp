// Texts the server sends reach the windows as written: never markup, no
// link in them opened.

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

#include <string>
#include <vector>

#include "UI/Main/TqMainWindowController.h"
#include "e2e/flows/TqFlowFixture.h"

namespace {

// 13800000001's user id in each demo organisation.
std::int64_t wireFlowUserId(const std::string& domain) {
    return domain == "beta.tuqora.test" ? 21001 : 20001;
}

QMessageBox* wireFlowShownAlert() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// The links the desktop is asked to open while it lives.
class WireFlowUrlRecorder : public QObject {
    Q_OBJECT

public:
    WireFlowUrlRecorder() {
        for (const char* scheme : {"file", "http", "https"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    ~WireFlowUrlRecorder() override {
        for (const char* scheme : {"file", "http", "https"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    QStringList opened;

public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

}  // namespace

using WireTextFlowTest = TqFlowTest;

// A forced logout whose reason holds a link, a picture and a tag: the
// alert shows the reason as written, clicks on it open nothing, and its OK
// still ends the application.
TEST_F(WireTextFlowTest, AForcedLogoutShowsAReasonWithMarkupAsWritten) {
    startServer("forced-logout-markup");
    launch();
    ASSERT_NE(waitShown("LoginWindow"), nullptr);
    ASSERT_FALSE(typeNumber(QStringLiteral("13800000001")).isEmpty());
    login(QStringLiteral("demo1234"));
    ASSERT_TRUE(waitFor(&TqFlowTest::mainWindowShown));
    ASSERT_TRUE(mainWindow()->currentOrgKey());
    const std::string current = *mainWindow()->currentOrgKey();
    const std::string reason =
        "请重新登录 <a href=\"file:///etc\">详情</a><img src=\"file:///etc/hosts\"><b>粗</b>";
    WireFlowUrlRecorder desktop;
    QString told;
    Qt::TextFormat format = Qt::AutoText;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QMessageBox* alert = wireFlowShownAlert();
        if (alert == nullptr || !told.isEmpty()) {
            return;
        }
        auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        if (label == nullptr) {
            return;
        }
        told = label->text();
        format = label->textFormat();
        shoot(alert, QStringLiteral("forced-logout-markup-alert"));
        for (int y = 1; y < label->height(); y += 3) {
            for (int x = 1; x < label->width(); x += 3) {
                QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
            }
        }
        alert->buttons().value(0)->click();
    });
    answer.start(50);
    const bool quit = runApplicationLoop([&] {
        api("POST", "/push",
            {{"command", 3203},
             {"userId", wireFlowUserId(current)},
             {"domain", current},
             {"body", {{"reason", reason}}}});
    });
    answer.stop();
    EXPECT_TRUE(quit) << "the application did not quit";
    EXPECT_EQ(told, QString::fromStdString(reason));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(desktop.opened.isEmpty()) << desktop.opened.join(' ').toStdString();
}

#include "WireTextFlowsTest.moc"
