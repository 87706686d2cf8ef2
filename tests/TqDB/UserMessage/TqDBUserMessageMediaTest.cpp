/*
 * Checks the file listings kept in convGroupFiles: paging, rewriting, removal and search by file
 * name. Files are built in memory by file, stored with addMedia under a listing name, and read
 * back as pages whose server ids are compared in order. Because serverIds keeps the order of the
 * page, one comparison covers both which rows came back and how they were sorted.
 */
#include <gtest/gtest.h>

#include "TqDB/UserMessage/TqDBUserMessageFixture.h"

namespace {

class TqDBUserMessageMediaTest : public TqDBUserMessageFixture {
protected:
    // A file of the dialog's listing.
    static TqModelUserMessage file(const std::string& dialogId, std::uint64_t serverId,
                                   const std::string& resId, const std::string& name,
                                   std::uint64_t sendTime) {
        auto m = message(dialogId, serverId, std::nullopt, sendTime);
        m.contentType = TqModelUserMessage::kContentFile;
        m.attachmentResId = resId;
        m.attachmentName = name;
        return m;
    }

    static std::vector<std::uint64_t> serverIds(const std::vector<TqModelUserMessage>& messages) {
        std::vector<std::uint64_t> ids;
        for (const auto& m : messages) {
            ids.push_back(m.serverId);
        }
        return ids;
    }
};

TEST_F(TqDBUserMessageMediaTest, PagesOfAListingGoBothWaysByServerId) {
    for (std::uint64_t id = 1; id <= 6; ++id) {
        // Documents get server ids 1 to 6 and pictures 11 to 16 in the same dialog with the same
        // send times, so a page that ignored the listing name would show ids of both kinds.
        auto m = file("d", id, "res" + std::to_string(id), "f.txt, 1 KB", 100 + id);
        EXPECT_NE(table_->addMedia(m, "doc"), 0);
        auto picture = file("d", 10 + id, "pic" + std::to_string(id), "p.png, 1 KB", 100 + id);
        EXPECT_NE(table_->addMedia(picture, "image"), 0);
    }
    using Ids = std::vector<std::uint64_t>;
    // A bound of 0 starts at the oldest file here and at the newest in getHistoryMedia. Any other
    // bound is left out of the page: after 2 come 3, 4 and 5, and before 5 come 4, 3, 2 and 1.
    EXPECT_EQ(serverIds(table_->getNewMedia("d", 0, 2, "doc")), (Ids{1, 2}));
    EXPECT_EQ(serverIds(table_->getNewMedia("d", 2, 3, "doc")), (Ids{3, 4, 5}));
    EXPECT_EQ(serverIds(table_->getHistoryMedia("d", 0, 2, "doc")), (Ids{6, 5}));
    EXPECT_EQ(serverIds(table_->getHistoryMedia("d", 5, 10, "doc")), (Ids{4, 3, 2, 1}));
    EXPECT_EQ(serverIds(table_->getHistoryMedia("d", 0, 1, "image")), (Ids{16}));
    EXPECT_TRUE(table_->getNewMedia("other", 0, 10, "doc").empty());

    const auto row = table_->getNewMedia("d", 0, 1, "doc")[0];
    EXPECT_NE(row.msgId, 0u);
    EXPECT_EQ(row.attachmentName, "f.txt, 1 KB");
    EXPECT_EQ(row.contentType, TqModelUserMessage::kContentFile);
    EXPECT_EQ(row.sendTime, 101u);
}

TEST_F(TqDBUserMessageMediaTest, AListedFileIsRewrittenNotAddedAgain) {
    auto first = file("d", 1, "res", "old.txt, 1 KB", 0);
    const auto id = table_->addMedia(first, "doc");
    ASSERT_NE(id, 0);
    EXPECT_EQ(first.msgId, static_cast<std::uint64_t>(id));
    // A send time of 0 became the time of storing.
    EXPECT_NE(first.sendTime, 0u);

    auto again = file("d", 1, "res", "new.txt, 2 KB", 50);
    // The same server id and resource id lead back to the first row, so the old id is returned and
    // the page below still has one entry, now with the new name.
    EXPECT_EQ(table_->addMedia(again, "doc"), id);
    auto page = table_->getNewMedia("d", 0, 10, "doc");
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].attachmentName, "new.txt, 2 KB");

    page[0].attachmentName = "renamed.txt, 2 KB";
    EXPECT_TRUE(table_->updateMedia(page[0]));
    EXPECT_EQ(table_->getNewMedia("d", 0, 10, "doc")[0].attachmentName, "renamed.txt, 2 KB");

    auto elsewhere = file("e", 2, "res2", "x.txt, 1 KB", 60);
    table_->addMedia(elsewhere, "doc");
    EXPECT_TRUE(table_->removeMediabyServerId(1, kDomain));
    EXPECT_TRUE(table_->getNewMedia("d", 0, 10, "doc").empty());
    EXPECT_TRUE(table_->removeMediaByDialogId("e"));
    EXPECT_EQ(count("select count(*) from convGroupFiles"), 0);
}

TEST_F(TqDBUserMessageMediaTest, AFileSearchMatchesTheFileNameLiterally) {
    // The second and third names differ just where a pattern would not care. Taken as a wildcard,
    // "%" would match all four names and "0%_" also "1000 done.txt"; taken literally, both find
    // file 2 alone.
    const std::pair<std::uint64_t, const char*> files[] = {
        {1, "report.pdf, 1.2 MB"},
        {2, "100%_done.txt, 3 KB"},
        {3, "1000 done.txt, 3 KB"},
        {4, "back\\slash.txt, 1 KB"},
    };
    for (const auto& [id, name] : files) {
        auto m = file("d", id, "res" + std::to_string(id), name, 100 + id);
        table_->addMedia(m, TqDBUserMessage::kDocumentListing);
    }
    struct Case {
        const char* text;
        std::vector<std::uint64_t> ids;
    };
    const Case cases[] = {
        {"pdf", {1}},
        // The size stands after the comma: not part of the name.
        {"MB", {}},
        {"%", {2}},
        {"0%_", {2}},
        {"_", {2}},
        {"\\", {4}},
        {"done", {3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(serverIds(table_->searchMedia("d", c.text, 10, 0)), c.ids);
    }
    // All four names have a "t" before the comma, so the full answer is 4, 3, 2, 1. A limit of 2
    // after skipping 1 leaves 3 and 2.
    EXPECT_EQ(serverIds(table_->searchMedia("d", "t", 2, 1)), (std::vector<std::uint64_t>{3, 2}));
}

}  // namespace
