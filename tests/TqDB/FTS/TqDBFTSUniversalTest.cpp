/*
 * Tests a full-text engine that keeps text in a table of its own, while an origin table holds the
 * docid that leads to it. The database tests write through beginInsert, beginUpdate and
 * beginDelete, whose callbacks do the origin's part on the same connection, and then read both
 * tables to see that they agree. Others need no database: they feed the static helpers hand-made
 * snippets, offsets and matchinfo blobs and check the ranges, scores and order that result. The
 * last tests run rank(), match patterns and snippets through real queries.
 */
#include "TqDB/FTS/TqDBFTSUniversal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "TqDB/Base/TqDBQueue.h"
#include "support/TqTestHome.h"

namespace {

// An origin table `note` whose column `textId` points at the text of each
// row in the full-text table `F`.
class TqDBFTSUniversalTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        queue_ = TqDBQueue::databaseQueueWithPath(home() / "fts.db", "key");
        queue_->updateDatabase([&](TqDBConnection& db) {
            ASSERT_TRUE(fts_.createTableWithDatabase(&db, "F", "body"));
            ASSERT_TRUE(
                db.executeUpdate("create table note (id integer PRIMARY KEY, textId "
                                 "integer)"));
        });
    }

    // A note and its text; the note's id, or 0 when the insert failed.
    std::int64_t addNote(const std::optional<std::string>& text) {
        std::int64_t id = 0;
        queue_->updateDatabase([&](TqDBConnection& db) {
            fts_.beginInsert(
                db,
                [&](TqDBConnection& inner, std::int64_t docid) {
                    if (!inner.executeUpdate("insert into note (textId) values (?)", docid)) {
                        return false;
                    }
                    // Read straight after the insert, because the connection's last row id changes
                    // with the next insert, one into F included.
                    id = inner.lastInsertRowId();
                    return true;
                },
                text);
        });
        return id;
    }

    std::optional<std::string> noteText(std::int64_t id) {
        std::optional<std::string> text;
        queue_->queryInDatabase([&](TqDBConnection& db) {
            // The left join keeps a note that has no text row and gives it a null body, so an
            // empty result means either no such note or a note without text.
            auto rows = db.executeQuery(
                fts_.transFormOriQuerySQL("select * from note where id=?", "textId", "note"), id);
            if (rows.next()) {
                text = rows.stringForColumn("body");
            }
        });
        return text;
    }

    std::int64_t textRows() {
        // -1 marks a count that could not be read, so a failed query can't pass for an empty
        // table.
        std::int64_t rows = -1;
        queue_->queryInDatabase([&](TqDBConnection& db) {
            rows = db.longForQuery("select count(*) from F").value_or(-1);
        });
        return rows;
    }

    std::shared_ptr<TqDBQueue> queue_;
    TqDBFTSUniversal fts_;
};

TEST_F(TqDBFTSUniversalTest, TheStatementsNameTheBoundTable) {
    EXPECT_EQ(fts_.mTableName(), "F");
    EXPECT_EQ(fts_.mColumnNames(), std::vector<std::string>{"body"});
    EXPECT_EQ(fts_.getInsertFormatSQL(), "insert into F (body) values(?)");
    EXPECT_EQ(fts_.getUpdateSQL(), "update F set body=? where docid=?");
    // The join goes in right after the table's name, so the where clause and its bound id stay as
    // they were. The unqualified textId and docid work as long as each name belongs to just one of
    // the two tables.
    EXPECT_EQ(fts_.transFormOriQuerySQL("select * from note where id=?", "textId", "note"),
              "select * from note left join F on textId=docid where id=?");
    // A statement without the name stays as it is.
    EXPECT_EQ(fts_.transFormOriQuerySQL("select 1", "textId", "note"), "select 1");

    TqDBFTSUniversal unbound;
    EXPECT_FALSE(unbound.mTableName());
    queue_->updateDatabase([&](TqDBConnection& db) {
        EXPECT_FALSE(unbound.createTableWithDatabase(nullptr, "G", "body"));
        EXPECT_FALSE(unbound.createTableWithDatabase(&db, "", "body"));
        EXPECT_FALSE(unbound.createTableWithDatabase(&db, "G", ""));
        // A table that exists binds the engine without a second create.
        EXPECT_TRUE(unbound.createTableWithDatabase(&db, "F", "body"));
    });
    EXPECT_EQ(unbound.mTableName(), "F");
}

TEST_F(TqDBFTSUniversalTest, ARowAndItsTextAreWrittenAndReadTogether) {
    const auto withText = addNote("Hello World");
    const auto empty = addNote("");
    const auto none = addNote(std::nullopt);
    ASSERT_NE(withText, 0);
    EXPECT_EQ(noteText(withText), "Hello World");
    EXPECT_EQ(noteText(empty), std::nullopt);
    EXPECT_EQ(noteText(none), std::nullopt);
    // Three calls but one text row: empty and null text leave nothing in F, which is why the empty
    // text reads back as null and not as an empty string.
    EXPECT_EQ(textRows(), 1);

    // The highest docid, once deleted with its note, is given again: the
    // new note points at its own text.
    const auto second = addNote("second text");
    queue_->updateDatabase([&](TqDBConnection& db) {
        // The docid has to be read before the delete, since the note that holds it goes in the
        // callback.
        const auto docid = db.longForQuery("select textId from note where id=?", second);
        EXPECT_EQ(docid, db.longForQuery("select max(docid) from F"));
        EXPECT_TRUE(fts_.beginDelete(
            db,
            [&](TqDBConnection& inner) {
                return inner.executeUpdate("delete from note where id=?", second);
            },
            docid.value_or(0)));
    });
    const auto third = addNote("third text");
    EXPECT_EQ(noteText(third), "third text");
    EXPECT_EQ(noteText(withText), "Hello World");
    // These are the first and the third text; a second text that outlived its note would make it
    // 3.
    EXPECT_EQ(textRows(), 2);
}

TEST_F(TqDBFTSUniversalTest, ATextThatCannotBeWrittenStoresNoRow) {
    // The text rows' own table refuses this one text.
    queue_->updateDatabase([](TqDBConnection& db) {
        // F_content is where SQLite's full-text module keeps the text, and c0body is its name
        // there for column 0, body. Refusing the row makes the text insert fail while note stays
        // writable.
        ASSERT_TRUE(db.executeUpdate(
            "create trigger refuse before insert on F_content when new.c0body = 'refused' "
            "begin select raise(abort, 'refused'); end"));
    });
    bool originRan = false;
    bool stored = true;
    queue_->updateDatabase([&](TqDBConnection& db) {
        stored = fts_.beginInsert(
            db,
            [&](TqDBConnection&, std::int64_t) {
                originRan = true;
                return true;
            },
            std::string("refused"));
    });
    EXPECT_FALSE(stored);
    // The text goes first: if it can't be written the callback must not run, or a note would point
    // at a docid that doesn't exist.
    EXPECT_FALSE(originRan);

    // An origin row that fails takes its text row with it.
    queue_->updateDatabase([&](TqDBConnection& db) {
        EXPECT_FALSE(fts_.beginInsert(
            db, [](TqDBConnection&, std::int64_t) { return false; }, std::string("orphan")));
    });
    EXPECT_EQ(textRows(), 0);
}

TEST_F(TqDBFTSUniversalTest, AnUpdateActsOnTheCodeItsOriginAnswers) {
    const auto id = addNote("seven");
    std::int64_t docid = 0;
    queue_->queryInDatabase([&](TqDBConnection& db) {
        docid = db.longForQuery("select textId from note where id=?", id).value_or(0);
    });
    ASSERT_NE(docid, 0);
    struct Case {
        const char* name;
        std::int64_t code;
        bool result;
        std::optional<std::string> textAfter;
    };
    // The callback's answer picks the action: a docid rewrites that row, its negative deletes it,
    // 0 means failure, and kKeepText succeeds and leaves the text alone. The cases share one note,
    // so their order counts: those that leave "seven" come first, and the delete, after which
    // there is nothing to rewrite, comes last.
    const Case cases[] = {
        {"keep the text", TqDBFTSUniversal::kKeepText, true, "seven"},
        {"failure", 0, false, "seven"},
        {"rewrite", docid, true, "eight"},
        {"delete", -docid, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected result, so a block that did not run can't pass.
        bool result = !c.result;
        queue_->updateDatabase([&](TqDBConnection& db) {
            result = fts_.beginUpdate(
                db, [&](TqDBConnection&) { return c.code; }, std::string("eight"));
        });
        EXPECT_EQ(result, c.result);
        // After the delete case the note still exists with its old docid; the join finds no text
        // for it and gives null.
        EXPECT_EQ(noteText(id), c.textAfter);
    }
}

TEST_F(TqDBFTSUniversalTest, ADeleteRunsItsOriginWhateverTheTextGave) {
    const auto id = addNote("gone");
    int originRuns = 0;
    bool result = false;
    queue_->updateDatabase([&](TqDBConnection& db) {
        // A failed lookup would give docid 0 and leave the text in place, which the row count at
        // the end would show.
        const auto docid = db.longForQuery("select textId from note where id=?", id).value_or(0);
        result = fts_.beginDelete(
            db,
            [&](TqDBConnection& inner) {
                ++originRuns;
                return inner.executeUpdate("delete from note where id=?", id);
            },
            docid);
        // Docid 0: only the origin.
        EXPECT_TRUE(fts_.beginDelete(
            db,
            [&](TqDBConnection&) {
                ++originRuns;
                return true;
            },
            0));
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(originRuns, 2);
    EXPECT_EQ(textRows(), 0);
}

TEST(TqDBFTSRanges, MarkersPairIntoHighlightRangesInUtf16Units) {
    const std::string m(1, TqDBFTSUniversal::kMarker);
    // Eleven characters: two letters, M, two letters, M, a space, M, two
    // letters, M.
    const std::string snippet = "ab" + m + "cd" + m + " " + m + "ef" + m;
    // The opening marker counts and the closing one does not: markers at 2 and 5 give location 2
    // and length 3 (marker, c, d), and those at 7 and 10 give {7, 3}.
    EXPECT_EQ(TqDBFTSUniversal::getHighLightRanges(snippet),
              (std::vector<TqTextRange>{{2, 3}, {7, 3}}));
    EXPECT_TRUE(TqDBFTSUniversal::getHighLightRanges("").empty());
    // A last marker without a partner adds nothing; characters beyond
    // U+FFFF count two units.
    EXPECT_EQ(TqDBFTSUniversal::getHighLightRanges("😀" + m + "你好" + m + "x" + m),
              (std::vector<TqTextRange>{{2, 3}}));
}

TEST(TqDBFTSRanges, AnOffsetBecomesTheTermsRangeInTheSnippet) {
    // Offsets count UTF-8 bytes in the text, ranges count UTF-16 units in the snippet. In the text
    // the first hello starts at byte 4, 世界 at byte 10, and the end is at 22. In the snippet, after
    // three dots, hello is at 3 and 世界 at 9.
    const std::string text = "说 hello 世界 hello";
    const std::optional<std::string> snippet = "...hello 世界";
    struct Case {
        const char* name;
        std::int64_t start;
        std::int64_t bytes;
        std::optional<TqTextRange> range;
    };
    // The term is cut out of the text by bytes and then looked for in the snippet: bytes 10 to 15
    // are 世界, two units at 9. A whole term that the snippet lacks gives kNotFound, whereas a span
    // that ends inside a character, runs past byte 22 (20 + 10) or starts below 0 gives no range.
    const Case cases[] = {
        {"ascii term", 4, 5, TqTextRange{3, 5}},
        {"CJK term", 10, 6, TqTextRange{9, 2}},
        {"missing from the snippet", 0, 3, TqTextRange{TqDBFTSUniversal::kNotFound, 0}},
        {"cuts a character", 10, 2, std::nullopt},
        {"beyond the text", 20, 10, std::nullopt},
        {"negative", -1, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqDBFTSUniversal::rangeByStartBytes(c.start, c.bytes, text, snippet), c.range);
    }
    EXPECT_EQ(TqDBFTSUniversal::rangeByStartBytes(4, 5, text, std::nullopt), std::nullopt);

    // Terms the snippet does not show give no range at all.
    OriFTSResultModel model;
    model.hitString = text;
    model.snippetString = snippet;
    // The entries are column, term number, first byte and byte count. The middle one is 说, which
    // the snippet lacks, so three offsets yield two ranges.
    model.sparseOffsets = std::vector<TqFTSOffset>{{0, 0, 4, 5}, {0, 1, 0, 3}, {0, 2, 10, 6}};
    EXPECT_EQ(TqDBFTSUniversal::convertOffsetsToRange(model),
              (std::vector<TqTextRange>{{3, 5}, {9, 2}}));
}

TEST(TqDBFTSRanking, MatchinfoAndOffsetsDecode) {
    const auto words = [](std::vector<std::uint32_t> values) {
        tq::Bytes bytes;
        for (const auto value : values) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<std::uint8_t>(value >> shift));
            }
        }
        return bytes;
    };
    // 2 phrases and 1 column call for 3 × 2 × 1 = 6 hit counts and then one value for the column;
    // the 99 after them is ignored.
    const auto decoded =
        TqDBFTSUniversal::convertMatchInfoDataToArray(words({2, 1, 3, 5, 2, 1, 4, 1, 2, 99}));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (TqFTSMatchInfo{2, 1, {3, 5, 2, 1, 4, 1}, {2}}));
    EXPECT_FALSE(TqDBFTSUniversal::convertMatchInfoDataToArray(std::nullopt));
    EXPECT_FALSE(TqDBFTSUniversal::convertMatchInfoDataToArray(tq::Bytes{}));
    // A header promising more than the blob holds reads what is there.
    const auto shortBlob =
        TqDBFTSUniversal::convertMatchInfoDataToArray(words({0xFFFFFFFF, 0xFFFFFFFF, 7}));
    ASSERT_TRUE(shortBlob);
    // Both counts are the largest 32-bit value, so 3 × p × c overflows even 64 bits. The blob's
    // own length has to bound the read, which leaves the one word 7.
    EXPECT_EQ(shortBlob->x, std::vector<std::uint32_t>{7});

    EXPECT_EQ(TqDBFTSUniversal::convertOffsetsStringToArray("0 0 6 5 0 1 20 3"),
              (std::vector<TqFTSOffset>{{0, 0, 6, 5}, {0, 1, 20, 3}}));
    // Three numbers don't fill a group of four, so the string gives no value.
    EXPECT_EQ(TqDBFTSUniversal::convertOffsetsStringToArray("0 0 6"), std::nullopt);
    EXPECT_EQ(TqDBFTSUniversal::convertOffsetsStringToArray(std::nullopt), std::nullopt);
}

TEST(TqDBFTSRanking, TheScoreWeighsEvenHitsAndPhrasesInOrder) {
    struct Case {
        const char* name;
        TqFTSMatchInfo info;
        double score;
    };
    // Half the score is the smallest hit count over the mean count, half is the column's last
    // value over the number of phrases. One phrase with 2 hits gives 0.5 × 2 / 2 + 0.5 × 1 / 1 =
    // 1. With no hits, no phrases or too few counts the score is 0, where plain arithmetic would
    // divide by zero or read past the end.
    const Case cases[] = {
        // Hits 3 and 1: sum 4, min 1; 0.5 × 1 / 2 + 0.5 × 2 / 2.
        {"two phrases", {2, 1, {3, 5, 2, 1, 4, 1}, {2}}, 0.75},
        {"one phrase", {1, 1, {2, 2, 1}, {1}}, 1.0},
        {"no hits in column 0", {2, 1, {0, 5, 2, 0, 4, 1}, {0}}, 0.0},
        {"no phrase", {0, 1, {}, {0}}, 0.0},
        {"phrases the blob lacks", {3, 1, {2, 2, 1}, {}}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OriFTSResultModel model;
        model.sparseMatchinfos = c.info;
        EXPECT_DOUBLE_EQ(TqDBFTSUniversal::caculateLastRankingScore(model), c.score);
    }
}

TEST(TqDBFTSRanking, ModelsWithoutMatchinfoOrOffsetsComeLast) {
    const auto model = [](std::optional<tq::Bytes> matchinfo, std::optional<std::string> offsets,
                          std::string name) {
        OriFTSResultModel m;
        m.matchinfos = std::move(matchinfo);
        m.offsets = std::move(offsets);
        m.hitString = name;
        m.snippetString = name;
        return m;
    };
    // p 1, c 1: the one phrase's hits, then s.
    const tq::Bytes weak = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // The two blobs differ only in their last word, the column's value: weak scores 0.5 × 1 / 1 +
    // 0.5 × 0 / 1 = 0.5, strong 0.5 + 0.5 = 1.
    const tq::Bytes strong = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                              9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::vector<OriFTSResultModel> models;
    models.push_back(model(std::nullopt, "0 0 0 1", "no matchinfo"));
    models.push_back(model(weak, "0 0 0 4", "weak"));
    models.push_back(model(strong, std::nullopt, "no offsets"));
    models.push_back(model(strong, "0 0 0 6", "strong"));
    const auto ranked = TqDBFTSUniversal::rankingByData(models);
    std::vector<std::string> order;
    for (const auto& m : ranked) {
        order.push_back(m.hitString);
    }
    // The model without offsets has the strong blob and still ends behind the weak one, so a
    // missing part outweighs the score. The two incomplete models keep their input order.
    EXPECT_EQ(order, (std::vector<std::string>{"strong", "weak", "no matchinfo", "no offsets"}));
    EXPECT_DOUBLE_EQ(ranked[0].lastRankingScore, 1.0);
    EXPECT_DOUBLE_EQ(ranked[1].lastRankingScore, 0.5);
    EXPECT_EQ(ranked[0].highLightRanges, (std::vector<TqTextRange>{{0, 6}}));

    // One model alone gets its derived fields; ranges a search set stay
    // when there are no offsets to replace them.
    auto alone = model(weak, std::nullopt, "alone");
    alone.highLightRanges = {{1, 2}};
    const auto single = TqDBFTSUniversal::rankingByData({alone});
    ASSERT_EQ(single.size(), 1u);
    // Sorting one model needs no comparison, so filling in these fields can't be left to the
    // comparison.
    EXPECT_TRUE(single[0].sparseMatchinfos);
    EXPECT_EQ(single[0].highLightRanges, (std::vector<TqTextRange>{{1, 2}}));

    auto a = model(strong, "0 0 0 6", "a");
    auto b = model(weak, "0 0 0 4", "b");
    // Both models hold just the raw blobs here, not the decoded fields. Negative means the first
    // goes before the second, and a null pointer goes last on either side.
    EXPECT_EQ(TqDBFTSUniversal::compareResultModelA(&a, &b), -1);
    EXPECT_EQ(TqDBFTSUniversal::compareResultModelA(&b, &a), 1);
    EXPECT_EQ(TqDBFTSUniversal::compareResultModelA(&a, &a), 0);
    EXPECT_EQ(TqDBFTSUniversal::compareResultModelA(&a, nullptr), -1);
    EXPECT_EQ(TqDBFTSUniversal::compareResultModelA(nullptr, &a), 1);
}

// The rows "alpha beta", "alpha alpha", "beta gamma" and "delta" searched
// for "alpha OR beta": rank() orders them by the sum, over the query's
// phrases, of this row's hits over all rows' hits.
TEST_F(TqDBFTSUniversalTest, RankOrdersHitsByTheirShareOfEachPhrasesHits) {
    const std::vector<std::string> rows = {"alpha beta", "alpha alpha", "beta gamma", "delta"};
    std::map<std::int64_t, std::string> byDocid;
    queue_->updateDatabase([&](TqDBConnection& db) {
        for (const auto& text : rows) {
            ASSERT_TRUE(db.executeUpdate("insert into F (body) values (?)", text));
            byDocid[db.lastInsertRowId()] = text;
        }
    });

    // Worked out apart from the engine: count each phrase's words.
    const auto hits = [](const std::string& text, const std::string& word) {
        std::istringstream in(text);
        std::string token;
        int n = 0;
        while (in >> token) {
            n += token == word ? 1 : 0;
        }
        return n;
    };
    std::map<std::string, double> expected;
    for (const std::string phrase : {"alpha", "beta"}) {
        int all = 0;
        for (const auto& text : rows) {
            all += hits(text, phrase);
        }
        for (const auto& text : rows) {
            if (hits(text, phrase) > 0) {
                // A new entry starts at 0, and a text without hits gets no entry, so "delta" stays
                // out. alpha occurs 3 times and beta twice: "alpha beta" gets 1/3 + 1/2, "alpha
                // alpha" 2/3 and "beta gamma" 1/2.
                expected[text] += static_cast<double>(hits(text, phrase)) / all;
            }
        }
    }
    std::vector<std::pair<std::string, double>> expectedOrder(expected.begin(), expected.end());
    std::sort(expectedOrder.begin(), expectedOrder.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    ASSERT_EQ(expectedOrder.size(), 3u);
    EXPECT_DOUBLE_EQ(expectedOrder[0].second, 1.0 / 3 + 1.0 / 2);

    std::vector<std::pair<std::string, double>> ranked;
    queue_->queryInDatabase([&](TqDBConnection& db) {
        auto found = db.executeQuery(
            "select docid, rank(matchinfo(F), offsets(F), 1.0) as r, matchinfo(F) as m from F "
            "where F match ? order by r desc",
            "alpha OR beta");
        while (found.next()) {
            const double score = std::stod(found.stringForColumn("r").value_or("0"));
            ranked.emplace_back(byDocid[found.longLongIntForColumn("docid")], score);
            // The same arithmetic on the engine's own matchinfo words.
            const auto info =
                TqDBFTSUniversal::convertMatchInfoDataToArray(found.dataForColumn("m"));
            ASSERT_TRUE(info);
            double fromMatchinfo = 0;
            for (std::uint32_t phrase = 0; phrase < info->p; ++phrase) {
                // A phrase has three words per column and F has one column, so phrase 1 starts at
                // word 3. The first word is this row's hits, the second all rows' hits; a second
                // column would change the step.
                const auto inRow = info->x[3 * phrase];
                if (inRow > 0) {
                    fromMatchinfo += static_cast<double>(inRow) / info->x[3 * phrase + 1];
                }
            }
            // The score comes back as text: 15 digits.
            EXPECT_NEAR(score, fromMatchinfo, 1e-12);
        }
    });
    // Fatal on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(ranked.size(), expectedOrder.size());
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        EXPECT_EQ(ranked[i].first, expectedOrder[i].first);
        EXPECT_NEAR(ranked[i].second, expectedOrder[i].second, 1e-12);
    }
}

TEST_F(TqDBFTSUniversalTest, TheMatchPatternQuotesWhatTheUserTyped) {
    for (const char* text : {"Alpha beta", "alpha OR gamma", "NEAR alpha", "-beta alpha",
                             "al\"pha (beta", "你好世界", "alphabet soup"}) {
        addNote(text);
    }
    // Words are lowercased and quoted, so OR is no longer an operator, and the last one gets its
    // star inside the quotes to match as a prefix.
    EXPECT_EQ(TqDBFTSUniversal::matchPattern("Alpha OR be"), "\"alpha\" \"or\" \"be*\"");
    // Input without a word gives an empty pattern, which the loop below counts as 0 hits without
    // running a query.
    EXPECT_EQ(TqDBFTSUniversal::matchPattern(" \" * ( "), "");

    struct Case {
        const char* typed;
        std::int64_t hits;
    };
    // Every word required, the last as a prefix; none of it is syntax.
    const Case cases[] = {
        {"alpha", 5},     {"alpha be", 2},  {"alpha OR", 1}, {"OR gamma", 1}, {"-beta", 3},
        {"near alph", 1}, {"al\"pha (", 1}, {"你好", 1},     {"(beta", 3},    {"\"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::int64_t hits = -1;
        const auto pattern = TqDBFTSUniversal::matchPattern(c.typed);
        queue_->queryInDatabase([&](TqDBConnection& db) {
            hits = pattern.empty()
                       ? 0
                       : db.longForQuery("select count(*) from F where F match ?", pattern)
                             .value_or(-1);
            EXPECT_FALSE(db.hadError()) << db.lastErrorMessage();
        });
        EXPECT_EQ(hits, c.hits);
    }
}

TEST_F(TqDBFTSUniversalTest, TheSnippetMarksTheMatchedWords) {
    addNote("the quick brown fox jumps over the lazy dog");
    std::optional<std::string> snippet;
    queue_->queryInDatabase([&](TqDBConnection& db) {
        snippet = db.stringForQuery("select " + fts_.snippetSql() + " from F where F match ?",
                                    TqDBFTSUniversal::matchPattern("fox"));
    });
    ASSERT_TRUE(snippet);
    const auto ranges = TqDBFTSUniversal::getHighLightRanges(*snippet);
    ASSERT_EQ(ranges.size(), 1u);
    // The location counts UTF-16 units and substr counts bytes; they agree here because the
    // sentence is ASCII. The added 1 skips the opening marker, which the length includes.
    EXPECT_EQ(snippet->substr(ranges[0].location + 1, ranges[0].length - 1), "fox");
    EXPECT_NE(snippet->find("..."), std::string::npos);
}

}  // namespace
