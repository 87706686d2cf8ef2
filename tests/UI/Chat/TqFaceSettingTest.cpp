/*
 * Checks how a list of words becomes faces: bracketed codes in order, indexes from 0, and pictures
 * found by code or index. The first test builds a TqFaceData directly with a loader that gives no
 * picture, so only the numbering counts. The next two go through TqFakeFaces, whose `loaded`
 * counter shows how often a picture was asked for. The last two use the shared TqFaceSetting with
 * the application's own words and pictures, so they also fail when a resource is missing.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <thread>

#include "TqChatTextFakes.h"
#include "UI/Chat/Face/TqFaceSetting.h"
#include "UI/Chat/Face/TqFaceWords.h"

namespace {

TEST(TqFaceSetting, WordListsGiveTheFacesInFirstPositions) {
    struct Case {
        const char* words;
        QStringList codes;
    };
    const Case cases[] = {
        // A repeated name keeps its first position; the later faces keep
        // consecutive indices.
        {"a\nb\na\nc", {"[a]", "[b]", "[c]"}},
        // Empty lines and a trailing line feed give no face.
        {"\na\n\n\nb\n", {"[a]", "[b]"}},
        // Windows line ends stay in the names.
        {"a\r\nb\r\n", {"[a\r]", "[b\r]"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        TqFaceData group(c.words, [](const QString&) { return QImage(); });
        ASSERT_EQ(group.numberOfFace(), c.codes.size());
        for (int i = 0; i < group.numberOfFace(); ++i) {
            EXPECT_EQ(group.getTextFromIndex(i), c.codes[i]);
            // File names follow the index among the kept names, not the line: in "a\nb\na\nc" the
            // c on the fourth line is em_2.
            EXPECT_EQ(group.getFileNameFromText(c.codes[i]), QStringLiteral("em_%1").arg(i));
        }
    }
}

TEST(TqFaceSetting, LookupsAnswerOnlyKnownCodesAndIndexes) {
    TqFakeFaces faces("微笑\n大哭\n微笑\nOK\r\n");
    const TqFaceData* group = faces.setting->getFaceDataAtIndex(0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(faces.setting->getFaceDataAtIndex(1), nullptr);
    EXPECT_EQ(faces.setting->getFaceDataAtIndex(-1), nullptr);
    // Four lines hold three names, as 微笑 comes twice, so 0 to 2 are valid and 3 is the first index
    // outside.
    ASSERT_EQ(group->numberOfFace(), 3);
    for (const int outside : {-1, 3}) {
        EXPECT_TRUE(group->getTextFromIndex(outside).isEmpty());
        EXPECT_TRUE(group->getImageFromIndex(outside).isNull());
    }
    EXPECT_FALSE(faces.setting->getImageFromText(QStringLiteral("[微笑]")).isNull());
    // em_1 has no picture: its code finds none, and is asked again later.
    EXPECT_TRUE(faces.setting->getImageFromText(QStringLiteral("[大哭]")).isNull());
    EXPECT_TRUE(faces.setting->getImageFromText(QStringLiteral("[大哭]")).isNull());
    // One load for 微笑 and two for 大哭, since a load without a picture is not remembered. The
    // indexes outside the group asked for nothing.
    EXPECT_EQ(faces.loaded->load(), 3);
    // Exact codes only: the carriage return is part of the name.
    for (const char* code : {"[OK]", "微笑", "[微笑 ]", "[ok\r]"}) {
        EXPECT_TRUE(faces.setting->getImageFromText(QString::fromUtf8(code)).isNull()) << code;
    }
    EXPECT_TRUE(faces.setting->containsFaceText(QStringLiteral("[OK\r]")));
    EXPECT_FALSE(faces.setting->containsFaceText(QStringLiteral("[OK]")));
}

TEST(TqFaceSetting, APictureIsLoadedOnceWhateverThreadsAsk) {
    TqFakeFaces faces;
    std::vector<std::thread> threads;
    // Atomic because the eight threads count at once; the checks wait until they have joined.
    std::atomic<int> found = 0;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            if (!faces.setting->getImageFromText(QStringLiteral("[OK]")).isNull()) {
                ++found;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(found.load(), 8);
    // One load for eight askers: looking up and storing the picture must be one step for other
    // threads, or two of them could both find it absent and load it.
    EXPECT_EQ(faces.loaded->load(), 1);
}

TEST(TqFaceSetting, TheApplicationsFacesEachHaveAPicture) {
    const QStringList names = TqFaceData::emojiWord(0);
    ASSERT_GE(names.size(), 40);
    EXPECT_TRUE(TqFaceData::emojiWord(1).isEmpty());
    const TqFaceSetting& shared = TqFaceSetting::instance();
    ASSERT_EQ(shared.faceDataCount(), 1);
    const TqFaceData* group = shared.getFaceDataAtIndex(0);
    ASSERT_EQ(group->numberOfFace(), names.size());
    for (int i = 0; i < group->numberOfFace(); ++i) {
        const QImage image = group->getImageFromIndex(i);
        ASSERT_FALSE(image.isNull()) << qPrintable(names[i]);
        // Large enough for 22 points on a 2x screen, and not blank.
        EXPECT_GE(image.width(), 44);
        EXPECT_EQ(image.width(), image.height());
        // The size in points is the pixel width divided by the picture's ratio, so a picture of 44
        // pixels would have a ratio of 2.75.
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(16, 16));
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
            }
        }
        // More than an eighth must be fully opaque: for 44 by 44 pixels, over 242 of 1936. Pixels
        // of partial alpha do not count.
        EXPECT_GT(opaque, image.width() * image.height() / 8) << qPrintable(names[i]);
    }
    EXPECT_EQ(group->getTextFromIndex(0), QStringLiteral("[微笑]"));
    QFile licence(QStringLiteral(":/faces/LICENSE-emoji.txt"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().contains("OFL"));
}

TEST(TqFaceSetting, TheGroupButtonPictureHasTheAskedSize) {
    const TqFaceData* group = TqFaceSetting::instance().getFaceDataAtIndex(0);
    const QImage button = group->getButtonImageByIndex(0, QSize(22, 22));
    EXPECT_EQ(button.deviceIndependentSize(), QSizeF(22, 22));
    // pixel() takes pixels, not points, so the middle comes from the picture's own width and
    // height and holds for any ratio.
    EXPECT_EQ(qAlpha(button.pixel(button.width() / 2, button.height() / 2)), 255);
    // A face that does not exist gives a transparent picture.
    const QImage none = group->getButtonImageByIndex(-1, QSize(22, 22));
    EXPECT_EQ(none.deviceIndependentSize(), QSizeF(22, 22));
    EXPECT_EQ(qAlpha(none.pixel(10, 10)), 0);
}

}  // namespace
