/*
 * Checks the picture catalogue: its names and accessors, the table that keeps each loaded picture,
 * the choice of display scale and the handling of bad files. Pictures are reached through a
 * generated accessor, through an entry's image function or by name, and the tests use the list of
 * loaded names to see that a picture is loaded once. That list and the display scale belong to the
 * whole process, so several tests depend on which pictures were loaded before them. One test also
 * draws the artwork on a sheet for viewing.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QPainter>

#include <algorithm>
#include <barrier>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqImages.h"
#include "support/TqLogCapture.h"
#include "support/TqTestHome.h"
#include "uisupport/TqUiPointer.h"

namespace {

// Searches the entries in order and answers null for an unknown name. The pointer is used after
// the loop has ended, so entries() has to refer to storage that lasts, not to a temporary list.
const tq::images::TqImageEntry* entryNamed(std::string_view name) {
    for (const auto& entry : tq::images::entries()) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// Gives 0 for a picture not asked for yet and 1 once it is loaded; a 2 would mean that the
// load-once rule was broken.
std::size_t timesLoaded(const std::string& name) {
    const auto names = tq::images::loadedNames();
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

// The pictures this batch's windows show: each must have artwork.
const char* const kDrawn[] = {
    "login_qrcode",
    "login_logo",
    "login_logo_anim_bg",
    "login_mobile_logo",
    "login_password_logo",
    "login_org_logo",
    "login_bottom_arrow_up",
    "login_bottom_arrow_down",
    "login_check",
    "login_uncheck",
    "login_qrcode_to_pwd",
    "login_qrcode_getting",
    "login_qrcode_error",
    "login_qrcode_success",
    "login_org_arrow",
    "statusbar_online",
    "chat_group",
    "chat_qunfa",
    "chat_persional",
    "chat_gonghao",
    "chat_notice",
    "chathistory_file_blank",
    "chathistory_image_blank",
    "chathistory_msg_blank",
    "chathistory_search_blank",
    "search_noResult",
    "org_org_none",
    "org_newcontact_none",
    "org_mygroups_none",
    "fav_all_favorite",
    "fav_my_document",
    "fav_work_document",
    "org_contact_none",
    "fav_no_favorite",
    "tab_setting",
    "org_change_tick",
    "org_change_tick_hover",
    "settings_clear_hotkey",
    "settings_toolbar_account",
    "settings_toolbar_general",
    "settings_toolbar_hotkey",
    "settings_toolbar_notice",
    "tab_worktool_normal",
    "tab_worktool_checked",
    "tab_fav_normal",
    "tab_fav_checked",
    "tab_org_normal",
    "tab_org_checked",
    "tab_chat_normal",
    "tab_chat_checked",
    "platform_switch_normal",
    "platform_switch_hover",
    "platform_tabarrow_left",
    "platform_tabarrow_right",
    "login_org_list_window_bg",
    "org_change_bg",
    "toast_normal",
    "toast_critical",
    "group_member_normal",
    "group_member_hover",
    "group_notice_normal",
    "group_notice_hover",
    "group_document_normal",
    "group_document_hover",
    "group_setting_normal",
    "group_setting_hover",
    "group_slient_on_normal",
    "group_slient_on_hover",
    "group_slient_off_normal",
    "group_slient_off_hover",
    "group_at_member_at",
    "org_add_contact_normal",
    "org_add_contact_hover",
    "chathistory_all_normal",
    "chathistory_all_hover",
};

}  // namespace

TEST(TqImageCatalogueTest, AccessorNamesFollowTheRuleAndNameTheirOwnPicture) {
    struct Case {
        const char* name;
        const char* accessor;
        const QImage& (*image)();
    };
    // Each part between underscores gets a capital first letter and keeps its inner capitals, so
    // oneToOne_normal becomes imgOneToOneNormal. Odd spellings such as nomal carry over unchanged.
    const Case cases[] = {
        {"login_qrcode", "imgLoginQrcode", &tq::images::imgLoginQrcode},
        {"login_qrcode_to_pwd", "imgLoginQrcodeToPwd", &tq::images::imgLoginQrcodeToPwd},
        {"search_clearActive", "imgSearchClearActive", &tq::images::imgSearchClearActive},
        {"oneToOne_normal", "imgOneToOneNormal", &tq::images::imgOneToOneNormal},
        {"group_forbidSms", "imgGroupForbidSms", &tq::images::imgGroupForbidSms},
        {"browser_refresh_nomal", "imgBrowserRefreshNomal", &tq::images::imgBrowserRefreshNomal},
        {"fitWindow_forbidden", "imgFitWindowForbidden", &tq::images::imgFitWindowForbidden},
        {"search_noResult", "imgSearchNoResult", &tq::images::imgSearchNoResult},
        {"chathistory_msg_blank", "imgChathistoryMsgBlank", &tq::images::imgChathistoryMsgBlank},
        {"tab_chat_checked", "imgTabChatChecked", &tq::images::imgTabChatChecked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* entry = entryNamed(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->accessor, c.accessor);
        // Compares the function addresses without calling them, so this test loads no picture.
        EXPECT_EQ(entry->image, c.image);
    }
}

TEST(TqImageCatalogueTest, TheCatalogueHoldsItsNamesOnceAndTheApplicationsPicturesApart) {
    std::set<std::string> names;
    std::size_t catalogue = 0;
    for (const auto& entry : tq::images::entries()) {
        // insert() reports false in second when the name is already in the set, which is how a
        // duplicate shows up.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        catalogue += entry.catalogue ? 1 : 0;
    }
    // A fixed count: adding or removing a catalogue picture means changing it, while entries with
    // catalogue false, such as toast_normal, do not count.
    EXPECT_EQ(catalogue, 205u);
    EXPECT_TRUE(entryNamed("login_qrcode")->catalogue);
    EXPECT_FALSE(entryNamed("toast_normal")->catalogue);
}

TEST(TqImageCatalogueTest, TwoThreadsCallingAnAccessorFirstGetTheOneImage) {
    // The race is only tested if neither thread finds the picture ready, so nothing in this
    // process may have loaded chat_group before.
    ASSERT_EQ(timesLoaded("chat_group"), 0u);
    std::barrier start(2);
    const QImage* seen[2] = {nullptr, nullptr};
    qint64 keys[2] = {0, 0};
    auto call = [&](int i) {
        // Holds each thread until both have arrived, so that the two first calls overlap as
        // closely as possible.
        start.arrive_and_wait();
        const QImage& image = tq::images::imgChatGroup();
        // Each thread writes only its own array element, and the elements are read after both
        // joins, so no lock is needed.
        seen[i] = &image;
        keys[i] = image.cacheKey();
    };
    std::thread first(call, 0);
    std::thread second(call, 1);
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_FALSE(seen[0]->isNull());
    EXPECT_EQ(timesLoaded("chat_group"), 1u);
    EXPECT_EQ(&tq::images::imgChatGroup(), seen[0]);
}

TEST(TqImageCatalogueTest, CallingOneAccessorLoadsOnlyItsOwnEntry) {
    const auto before = tq::images::loadedNames();
    const QImage& image = tq::images::imgLoginLogo();
    const auto after = tq::images::loadedNames();
    // Exactly one more name means that login_logo was not loaded before and that its load pulled
    // in no other picture. The new name is expected last, as the list is in load order.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), "login_logo");
    EXPECT_EQ(image.size(), QSize(90, 90));
    // A second call reads the slot only.
    EXPECT_EQ(&tq::images::imgLoginLogo(), &image);
    EXPECT_EQ(tq::images::loadedNames().size(), after.size());
}

TEST(TqImageCatalogueTest, LoadingByNameGoesThroughTheLoadOnceTable) {
    // Copies of a QImage share one cache key until one of them is changed, so equal keys show that
    // the hundred calls and the accessor hand out the same pixels instead of decoding the file
    // again.
    const QImage first = tq::images::loadNamed("doc_icon_pdf");
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(tq::images::loadNamed("doc_icon_pdf").cacheKey(), first.cacheKey());
    }
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(first.cacheKey(), tq::images::imgDocIconPdf().cacheKey());
    EXPECT_EQ(timesLoaded("doc_icon_pdf"), 1u);

    // A name in no list: empty, one log line, and nothing kept per call.
    TqLogCapture log;
    // Taken after the known picture was loaded, so any growth from here on would come from the
    // unknown name.
    const auto kept = tq::images::loadedNames().size();
    EXPECT_TRUE(tq::images::loadNamed("no_such_picture").isNull());
    EXPECT_TRUE(tq::images::loadNamed("no_such_picture").isNull());
    // Two calls but one line: the unknown name is reported the first time only, so a window that
    // keeps asking for it cannot flood the log.
    EXPECT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(tq::images::loadedNames().size(), kept);
}

TEST(TqImageCatalogueTest, ANameWithoutArtworkIsEmptyOnEveryCallAndLoadedOnce) {
    // Capturing starts before the search, because the search itself makes the first call for the
    // missing picture, and that call must not log an error either.
    TqLogCapture log;
    // Artwork keeps being drawn for the catalogue's names: take whichever
    // one still has none.
    const tq::images::TqImageEntry* missing = nullptr;
    for (const auto& entry : tq::images::entries()) {
        if (entry.image().isNull()) {
            missing = &entry;
            break;
        }
    }
    if (missing == nullptr) {
        GTEST_SKIP() << "every name has artwork";
    }
    EXPECT_TRUE(missing->image().isNull());
    EXPECT_TRUE(missing->image().isNull());
    // Three calls have been made by now, one in the search and two above. An empty result takes
    // its place in the table like a real picture, so it is not looked for again.
    EXPECT_EQ(timesLoaded(missing->name), 1u);
    EXPECT_TRUE(log.errors().empty()) << "a missing picture is not an error";
}

TEST(TqImageCatalogueTest, TheDisplayScaleChoosesTheTwiceSizedVariant) {
    // The scale counts at the moment of loading, so login_check must not have been loaded at scale
    // 1 earlier in the process. Going back to 1.0 before the checks also shows that the loaded
    // picture keeps its variant: 32 pixels at ratio 2 are 16 units wide.
    tq::images::setDisplayScale(2.0);
    const QImage& image = tq::images::imgLoginCheck();
    tq::images::setDisplayScale(1.0);
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(16, 16));
}

TEST(TqImageCatalogueTest, EveryPictureOfTheseWindowsHasArtworkAtBothScales) {
    // A contact sheet of the artwork at 2x, each picture scaled to its cell;
    // the module column's white pictures on the column's blue.
    constexpr int kCell = 150;
    QImage sheet(10 * kCell, 6 * kCell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(214, 218, 224));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    int slot = 0;
    for (const char* name : kDrawn) {
        SCOPED_TRACE(name);
        const auto* entry = entryNamed(name);
        ASSERT_NE(entry, nullptr);
        const QImage& image = entry->image();
        ASSERT_FALSE(image.isNull());
        const QString stem = QStringLiteral(":/images/") + QString::fromLatin1(name);
        const QImage twice = tq::images::loadFile(stem + QStringLiteral("@2x.png"));
        ASSERT_FALSE(twice.isNull());
        // size() counts pixels and ignores the device pixel ratio. The entry's picture must have
        // been loaded at scale 1 for this to hold: a 16 pixel picture needs a 32 pixel twin.
        EXPECT_EQ(twice.size(), image.size() * 2);
        const QRect cell((slot % 10) * kCell + 5, (slot / 10) * kCell + 5, kCell - 10, kCell - 10);
        if (std::string_view(name).starts_with("tab_")) {
            painter.fillRect(cell, QColor(52, 115, 214));
        }
        QSizeF size = twice.size();
        // Fits the picture into its cell without distorting it: in a cell of 140 by 140, one of 64
        // by 32 is drawn 140 by 70.
        size.scale(cell.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(cell.topLeft(), size), twice);
        ++slot;
    }
    // The painter must let go of the sheet before the image is saved.
    painter.end();
    sheet.save(tqUiScreenshotPath(QStringLiteral("uikit"), QStringLiteral("artwork")));
}

TEST(TqImageCatalogueTest, AFileThatDoesNotDecodeOrIsTooLargeGivesAnEmptyImageAndOneLogLine) {
    const auto folder = tqMakeTempDir("tq-images-");
    const QString garbage = QString::fromStdString((folder / "garbage.png").string());
    const QString huge = QString::fromStdString((folder / "huge.png").string());
    {
        // The block closes the file, and so flushes it to disk, before loadFile reads it.
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n\x1a\nthis is no picture at all");
    }
    {
        // A PNG header that claims 100000 x 100000 pixels.
        const unsigned char header[] = {
            0x89, 'P',  'N',  'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I',  'H',  'D',  'R', 0,
            0x01, 0x86, 0xA0, 0,   0x01, 0x86, 0xA0, 8,    6, 0, 0, 0,  0xA8, 0x52, 0x0B, 0xC8};
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is passed because the header contains zero bytes, and write() with a bare
        // character pointer would stop at the first one.
        file.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    for (const QString& path : {garbage, huge}) {
        SCOPED_TRACE(path.toStdString());
        // A fresh capture for each path, so that each of the two files has to produce its own
        // single line.
        TqLogCapture log;
        EXPECT_TRUE(tq::images::loadFile(path).isNull());
        EXPECT_EQ(log.errors().size(), 1u);
    }
    TqLogCapture log;
    EXPECT_TRUE(
        tq::images::loadFile(QString::fromStdString((folder / "none.png").string())).isNull());
    // A file that does not exist gives an empty image as well, but silently: only a file that is
    // there and cannot be used counts as an error.
    EXPECT_TRUE(log.errors().empty());
    std::filesystem::remove_all(folder);
}
