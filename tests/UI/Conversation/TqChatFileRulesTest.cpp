/*
 * Checks the rules that sort pasted and dropped data into kinds, turn a dragged attachment back
 * into a message, pick which files get a row and store pictures as PNG files. The two
 * classification tests build a QMimeData from a FileRulesFixture, pass it to classifyPaste or
 * classifyDrop and compare the kind with a table, so a new rule mostly needs a new row. The row
 * and picture tests work on real files in a temporary folder which they create and remove
 * themselves.
 */
#include "UI/Conversation/TqChatFileRules.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>

#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "Controls/TqDraggingView.h"
#include "support/TqTestHome.h"

namespace chatfiles = tq::chatfiles;

// Each fixture names only the parts it holds.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// One plain colour is enough to recognise the picture after a trip through a PNG file, since PNG
// keeps pixels exactly and the pixel at (0, 0) can be compared.
QImage picture() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// One clipboard or drop fixture, built from its parts.
struct FileRulesFixture {
    std::vector<std::string> files;  // local paths as a uri-list
    std::vector<std::string> links;  // other URLs in the same list
    bool image = false;
    // Null leaves the format out of the data, while an empty string would still be set as text.
    // The same goes for html.
    const char* text = nullptr;
    const char* html = nullptr;
    std::vector<const char*> formats;  // extra formats with empty data
    bool ownAttachment = false;
    bool foreignAttachment = false;

    // Builds a fresh object on every call and hands it to the caller, so a fixture can stay const
    // inside a table. Local files come before links in the one URL list.
    std::unique_ptr<QMimeData> make() const {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto& path : files) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        }
        for (const auto& link : links) {
            urls.push_back(QUrl(QString::fromStdString(link)));
        }
        // Without this test a fixture that has no URLs would still have a URL list set on it.
        if (!urls.isEmpty()) {
            data->setUrls(urls);
        }
        if (image) {
            data->setImageData(picture());
        }
        if (text) {
            data->setText(QString::fromUtf8(text));
        }
        if (html) {
            data->setHtml(QString::fromUtf8(html));
        }
        for (const char* format : formats) {
            // The data is the single byte "1" and no real spreadsheet, so a row that uses this
            // differs from its neighbours just by the name of the format.
            data->setData(QString::fromLatin1(format), "1");
        }
        if (ownAttachment) {
            tq::setAttachmentDragData(
                *data, TqModelAttachmentFile(std::string("报告.pdf"), std::string("res-1"),
                                             std::string("application/pdf")));
        }
        if (foreignAttachment) {
            // Valid JSON with a file name and a resource id, so when the drop test expects Nothing
            // for it, unreadable data is not the reason.
            data->setData(QString::fromLatin1(tq::kAttachmentMimeType),
                          R"([{"fileName":"x.pdf","resourceId":"res-9"},"feedface"])");
        }
        return data;
    }
};

}  // namespace

// Local files decide first: several need one confirmation, a single one is split into picture or
// other file. Without files, a picture wins over text if something marks the text as a table, as
// spreadsheets offer a copied range both ways. Otherwise the text is pasted.
TEST(TqChatFileRulesTest, APasteIsClassifiedByWhatTheClipboardHolds) {
    struct Case {
        const char* what;
        FileRulesFixture fixture;
        chatfiles::PasteKind kind;
        // Counts local paths, not URLs: a file beside a web link gives 1, a link alone gives 0.
        std::size_t paths;
    };
    using K = chatfiles::PasteKind;
    // The test creates none of these paths, so the file kind has to come from the name: /tmp/A.GIF
    // counts as a picture by its suffix, upper case included. The HTML row likewise writes TABLE
    // in capitals to show that the tag is found in either case.
    const Case cases[] = {
        {"two files", {.files = {"/tmp/a.pdf", "/tmp/b.txt"}}, K::ConfirmFiles, 2},
        {"a folder among files", {.files = {"/tmp/a.pdf", "/tmp/dir"}}, K::ConfirmFiles, 2},
        {"one PDF file", {.files = {"/tmp/a.pdf"}}, K::ConfirmFile, 1},
        {"one PNG file", {.files = {"/tmp/a.png"}}, K::PictureFile, 1},
        {"one GIF file", {.files = {"/tmp/A.GIF"}}, K::PictureFile, 1},
        {"a web link is no file",
         {.links = {"https://a.example/x.png"}, .text = "x"},
         K::PlainText,
         0},
        {"a link beside one file",
         {.files = {"/tmp/a.pdf"}, .links = {"https://a.example/"}},
         K::ConfirmFile,
         1},
        {"a picture alone", {.image = true}, K::Picture, 0},
        {"a picture with text", {.image = true, .text = "表格"}, K::PlainText, 0},
        {"with text and a spreadsheet marker",
         {.image = true, .text = "1\t2", .formats = {"com.microsoft.excel.xls"}},
         K::Picture,
         0},
        {"with text and the other table marker",
         {.image = true, .text = "1", .formats = {"com.apple.iWork.pasteboardState.hasTables"}},
         K::Picture,
         0},
        {"with text and an office suite's range",
         {.image = true,
          .text = "1\t2",
          .formats = {"application/x-openoffice-embed-source-xml;windows_formatname=\"Star Embed "
                      "Source (XML)\""}},
         K::Picture,
         0},
        {"with text and HTML holding a table",
         {.image = true, .text = "1", .html = "<html><TABLE><tr><td>1</td></tr></TABLE>"},
         K::Picture,
         0},
        {"with text and HTML without a table",
         {.image = true, .text = "1", .html = "<p>1</p>"},
         K::PlainText,
         0},
        {"text alone", {.text = "你好"}, K::PlainText, 0},
        {"a table marker without a picture",
         {.text = "1", .formats = {"com.microsoft.excel.xls"}},
         K::PlainText,
         0},
        {"nothing", {}, K::PlainText, 0},
    };
    for (const Case& c : cases) {
        const auto data = c.fixture.make();
        const auto action = chatfiles::classifyPaste(*data);
        EXPECT_EQ(action.kind, c.kind) << c.what;
        EXPECT_EQ(action.paths.size(), c.paths) << c.what;
        // The image must be set exactly when the kind is Picture. For a picture with ordinary text
        // the clipboard does hold an image, yet the action must come back without one.
        EXPECT_EQ(!action.image.isNull(), c.kind == K::Picture) << c.what;
    }
}

// Local files win over our own attachment type, which in turn counts only when it was set in this
// process. The type from elsewhere is passed over, so text beside it is still used. Unlike a
// paste, a picture without a file gives Nothing, even with text next to it.
TEST(TqChatFileRulesTest, ADropIsClassifiedByWhatItCarries) {
    struct Case {
        const char* what;
        FileRulesFixture fixture;
        chatfiles::DropKind kind;
    };
    using K = chatfiles::DropKind;
    const Case cases[] = {
        {"three files", {.files = {"/tmp/a", "/tmp/b", "/tmp/c"}}, K::SendFiles},
        {"our attachment with its local file",
         {.files = {"/tmp/a.pdf"}, .ownAttachment = true},
         K::SendFiles},
        {"our type from this process", {.ownAttachment = true}, K::Attachment},
        {"our type from elsewhere", {.foreignAttachment = true}, K::Nothing},
        {"our type from elsewhere with text", {.text = "t", .foreignAttachment = true}, K::Text},
        {"text", {.text = "你好"}, K::Text},
        {"a picture without a file", {.image = true}, K::Nothing},
        {"a picture with text", {.image = true, .text = "x"}, K::Nothing},
        {"nothing", {}, K::Nothing},
    };
    for (const Case& c : cases) {
        const auto data = c.fixture.make();
        EXPECT_EQ(chatfiles::classifyDrop(*data).kind, c.kind) << c.what;
    }
    // The table compares kinds alone, so the payloads are checked here: paths keep the order of
    // the URL list, and the text arrives unchanged.
    const auto files = FileRulesFixture{.files = {"/tmp/a", "/tmp/b", "/tmp/c"}}.make();
    EXPECT_EQ(chatfiles::classifyDrop(*files).paths,
              (std::vector<std::string>{"/tmp/a", "/tmp/b", "/tmp/c"}));
    const auto text = FileRulesFixture{.text = "你好"}.make();
    EXPECT_EQ(chatfiles::classifyDrop(*text).text, QStringLiteral("你好"));
}

// Builds a message from an attachment that already has a resource id, so the id must be carried
// over both to the message and to the single entry of its file list.
TEST(TqChatFileRulesTest, ARedraggedAttachmentKeepsItsResourceIdAndName) {
    struct Case {
        const char* mime;
        std::int32_t contentType;
    };
    // Of these types just image/gif becomes an animated face. A PNG stays a plain file here,
    // although a paste treats both as pictures.
    for (const Case& c : {Case{"application/pdf", TqModelUserMessage::kContentFile},
                          Case{"image/gif", TqModelUserMessage::kContentAnimatedFace},
                          Case{"image/png", TqModelUserMessage::kContentFile}}) {
        const TqModelAttachmentFile attachment(std::string("季度报告.pdf"), std::string("res-7"),
                                               std::string(c.mime));
        const auto message = chatfiles::dragMessage("u2@a.example", 2, attachment);
        // Stops the test here if there is no message, because the lines below dereference it.
        ASSERT_TRUE(message.has_value()) << c.mime;
        EXPECT_EQ(message->attachmentResId, "res-7");
        EXPECT_EQ(message->attachmentName, "季度报告.pdf") << "no size part";
        EXPECT_EQ(message->mimeType, c.mime);
        EXPECT_EQ(message->contentType, c.contentType) << c.mime;
        EXPECT_EQ(message->dialogId, "u2@a.example");
        const auto list = message->attachmentFileList();
        ASSERT_TRUE(list && list->size() == 1U);
        EXPECT_EQ(list->front().resourceId, "res-7");
    }
    // Without a resource id the message would have nothing to point to, so none is made.
    EXPECT_FALSE(chatfiles::dragMessage(
        "u2@a.example", 2,
        TqModelAttachmentFile(std::string("a.pdf"), std::nullopt, std::string("application/pdf"))));
}

// A folder is left out of the rows but raises hasDirectory, so a caller can still tell the user
// about it. A path that does not exist keeps its row.
TEST(TqChatFileRulesTest, FoldersGetNoRowButAreNoted) {
    const auto dir = tqMakeTempDir("tq-file-rows-");
    std::filesystem::create_directory(dir / "folder");
    // The unnamed stream closes at the end of this statement, so the byte is on disk before
    // fileRows looks.
    std::ofstream(dir / "a.txt") << "a";
    const auto rows = chatfiles::fileRows(
        {(dir / "a.txt").string(), (dir / "folder").string(), (dir / "missing.pdf").string()});
    EXPECT_TRUE(rows.hasDirectory);
    ASSERT_EQ(rows.rows.size(), 2U);
    EXPECT_EQ(rows.rows[0].fileName, (dir / "a.txt").string());
    EXPECT_EQ(rows.rows[1].fileName, (dir / "missing.pdf").string());
    EXPECT_FALSE(chatfiles::fileRows({(dir / "a.txt").string()}).hasDirectory);
    std::filesystem::remove_all(dir);
}

TEST(TqChatFileRulesTest, PicturesOfOneSecondGetNamesOfTheirOwn) {
    const auto dir = tqMakeTempDir("tq-picture-names-");
    // A fixed time makes both writes below compete for the same name: 2026-03-04 05:06:07 becomes
    // 20260304050607.
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Counter 0 adds no suffix, other counters are appended after an underscore.
    EXPECT_EQ(chatfiles::pictureFileName(time, 0), QStringLiteral("sc_20260304050607.png"));
    EXPECT_EQ(chatfiles::pictureFileName(time, 2), QStringLiteral("sc_20260304050607_2.png"));

    const QByteArray first = chatfiles::pngBytes(picture());
    QImage other = picture();
    other.fill(Qt::blue);
    const QByteArray second = chatfiles::pngBytes(other);
    // The folder as the store gives it, with its closing separator.
    const auto a = chatfiles::writePictureFile(dir.string() + "/", first, time);
    // Same folder and same second, so the plain name is already taken and the writer moves on to
    // _1 instead of overwriting.
    const auto b = chatfiles::writePictureFile(dir, second, time);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, (dir / "sc_20260304050607.png").string());
    EXPECT_EQ(*b, (dir / "sc_20260304050607_1.png").string());
    EXPECT_EQ(QImage(QString::fromStdString(*a)).pixelColor(0, 0), QColor(Qt::red))
        << "the first picture is not replaced";
    EXPECT_EQ(QImage(QString::fromStdString(*b)).pixelColor(0, 0), QColor(Qt::blue));
    // Nothing but the two pictures is left behind.
    EXPECT_EQ(QDir(QString::fromStdString(dir.string()))
                  .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                  .size(),
              2);
    // A missing folder is reported as a failure and not created. Empty bytes, as in the next
    // check, give no file either.
    EXPECT_FALSE(chatfiles::writePictureFile(dir / "missing-folder", first, time));
    EXPECT_FALSE(chatfiles::writePictureFile(dir, QByteArray(), time));
    std::filesystem::remove_all(dir);
}
