// The documents search of a group whose store lists 20,000 file messages
// (their listings written as the media pages store them): from a search
// step's start to its first 50 hits painted in the chat-history window's
// documents tab (the search task, the files searcher on the service queue,
// the store's media statement on the read queue, the keyword matcher on
// each name, the hits listed as document rows on the main thread, the tab
// painted), beside the floor: the same media statement prepared once on a
// bare keyed SQLCipher connection of the same file, its 50 rows read into
// plain values, their names shown in a bare QListView of the tab's size and
// painted. A common word (one file in six) is searched, so that the
// statement sorts thousands of matches for its newest 50.
//
// Both step in turn every iteration (the order alternating), each timed on
// the wall clock: ours reads the store off the main thread, which the main
// thread's processor time would leave out. Counters: the medians `ours_ms`
// and `floor_ms`, their `ratio`, and ours's worst (`ours_worst_ms`). Goal:
// a ratio of at most 1.5, and ours under 100 ms. Each side runs once
// before the timed steps (the rows' cells made, the statement's pages
// read), as a second keyword finds them. Offscreen, with a main of its own.

#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QStringListModel>
#include <QtWidgets/QListView>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BenchDocServices.h"
#include "BenchHistoryServices.h"
#include "BenchOneConversation.h"
#include "BenchQtMain.h"
#include "BenchRawSQLCipher.h"
#include "BenchSmoke.h"
#include "Business/Searcher/TqFTSAttachment.h"
#include "Business/Searcher/TqFTSBaseSearcher.h"
#include "Business/Searcher/TqSearcherFactories.h"
#include "Controls/TqKitActivityIndicator.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "UI/ChatHistory/TqChatDocViewController.h"
#include "UI/ChatHistory/TqChatHistorySearchViewController.h"
#include "UI/ChatHistory/TqChatHistoryWindowController.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqQtMainThread.h"

using tqbench::oneconversation::BusPages;
using tqbench::oneconversation::OneOrganization;

namespace {

constexpr const char* kDocSearchDomain = "docsearch.example";
constexpr const char* kDocSearchGroup = "Qun-20000@docsearch.example";
constexpr const char* kDocSearchWord = "报告";
constexpr int kDocSearchHits = 50;
const int kDocSearchFiles = tqbench::smokeSize(20'000, 600);

// The search's statement, as the store runs it.
constexpr const char* kDocSearchFloorSql =
    "select * from convGroupFiles where dialogId = ? and attachmentType=? and attachmentName "
    "like ? escape '\\' order by sendTime DESC LIMIT ? OFFSET ?";

struct DocSearchKind {
    const char* name;
    const char* extension;
    const char* mime;
};
constexpr DocSearchKind kDocSearchKinds[] = {
    {"季度报告", "pdf", "application/pdf"},
    {"设计稿 v3", "docx", "application/msword"},
    {"预算终版", "xlsx", "application/vnd.ms-excel"},
    {"release-notes", "txt", "text/plain"},
    {"架构图", "png", "image/png"},
    {"会议纪要", "zip", "application/zip"},
};

// The group's file listings in the opened store, then folded into the
// main file so that the floor's bare connection reads every row.
struct DocSearchWorld : OneOrganization {
    DocSearchWorld() : OneOrganization(kDocSearchDomain) {
        auto* messages = platform->dbWithClass<TqDBUserMessage>();
        constexpr int kBatch = 5'000;
        for (int first = 0; first < kDocSearchFiles; first += kBatch) {
            messages->inTransactionCatchException([&](TqDBConnection& db) {
                for (int i = first; i < std::min(first + kBatch, kDocSearchFiles); ++i) {
                    insertListing(db, i);
                }
            });
        }
        platform->dbQueue()->updateDatabase([](TqDBConnection& db) {
            auto rows = db.executeQuery("PRAGMA wal_checkpoint(TRUNCATE)");
            while (rows.next()) {
            }
        });
    }

    // The row a stored media page writes for a file message (without the
    // look-up of an earlier row: every one is new here).
    static void insertListing(TqDBConnection& db, int i) {
        const DocSearchKind& kind =
            kDocSearchKinds[static_cast<std::size_t>(i) % std::size(kDocSearchKinds)];
        const std::string name = std::string(kind.name) + "-" + std::to_string(i) + "." +
                                 kind.extension + ", " + std::to_string(1 + i % 900) + "KB";
        const std::string resource = "doc-res-" + std::to_string(i);
        const std::string sender = "u" + std::to_string(100'000 + i % 40);
        (void)db.executeUpdate(
            "insert into convGroupFiles (serverId, messageType, contentType, direction, "
            "category, dialogId, sender, mimeType, attachmentResId, attachmentName, refId, "
            "sendingState, sendTime, attachmentType, recordDomain) values "
            "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            std::uint64_t{7'000'000'000} + static_cast<std::uint64_t>(i),
            std::int32_t{TqModelUserMessage::kMessageGroup},
            std::int32_t{TqModelUserMessage::kContentFile}, 2, 0, kDocSearchGroup, sender,
            kind.mime, resource, name, 0, 0,
            std::uint64_t{1'700'000'000'000} + static_cast<std::uint64_t>(i) * 60'000,
            TqDBUserMessage::kDocumentListing, kDocSearchDomain);
    }
};

DocSearchWorld& docSearchWorld() {
    static DocSearchWorld made;
    return made;
}

TqConversationItem docSearchGroup() {
    TqModelConversation model;
    model.dialogId = kDocSearchGroup;
    model.dialogType = 0;
    model.name = "产品研发群";
    return std::make_shared<TqConversationItemUIModel>(std::move(model));
}

double docSearchMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double docSearchMedian(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

// The floor: the statement on a bare connection, the names in a bare list.
class DocSearchFloor {
public:
    DocSearchFloor(DocSearchWorld& w, QSize size) {
        db_ = tqbench::openRawSQLCipher(w.platform->databasePath(), w.platform->getDBCryptKey(),
                                        SQLITE_OPEN_READONLY, /*wal=*/false);
        if (sqlite3_prepare_v2(db_, kDocSearchFloorSql, -1, &stmt_, nullptr) != SQLITE_OK) {
            error_ = sqlite3_errmsg(db_);
        }
        for (int c = 0; stmt_ != nullptr && c < sqlite3_column_count(stmt_); ++c) {
            if (std::strcmp(sqlite3_column_name(stmt_, c), "attachmentName") == 0) {
                nameColumn_ = c;
            }
        }
        host_.resize(size);
        list_ = new QListView(&host_);
        list_->setGeometry(host_.rect());
        list_->setUniformItemSizes(true);
        list_->setModel(&model_);
        host_.show();
        QCoreApplication::processEvents();
    }
    ~DocSearchFloor() {
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }

    const std::string& error() const { return error_; }

    // One step: the page read, shown and painted; the rows shown.
    int step() {
        const std::string pattern = std::string("%") + kDocSearchWord + "%,%";
        sqlite3_bind_text(stmt_, 1, kDocSearchGroup, -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt_, 2, TqDBUserMessage::kDocumentListing, -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt_, 3, pattern.data(), static_cast<int>(pattern.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int(stmt_, 4, kDocSearchHits);
        sqlite3_bind_int(stmt_, 5, 0);
        const int columns = sqlite3_column_count(stmt_);
        std::vector<tqbench::RawRow> rows;
        QStringList names;
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            rows.push_back(tqbench::readRawRow(stmt_, columns));
            names.push_back(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt_, nameColumn_)),
                sqlite3_column_bytes(stmt_, nameColumn_)));
        }
        sqlite3_reset(stmt_);
        benchmark::DoNotOptimize(rows.data());
        model_.setStringList(names);
        // What the list's own delayed layout would do next, done now.
        list_->doItemsLayout();
        host_.repaint();
        return model_.rowCount();
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    int nameColumn_ = 0;
    std::string error_;
    QStringListModel model_;
    QWidget host_;
    QListView* list_ = nullptr;
};

void BM_DocumentSearchStepBesideFloor(benchmark::State& state) {
    DocSearchWorld& w = docSearchWorld();
    tqbench::BenchDocServices documents;
    TqChatHistoryWindowController::Seams seams;
    seams.services =
        std::make_shared<tqbench::QuietHistoryServices>(std::make_shared<BusPages>(*w.bus));
    seams.documents = &documents;
    TqSearcherFactories factories;
    factories.set(FTSProtocol::kAttachments, [&w] {
        TqSearchServices services;
        services.platMgr = w.registry.get();
        return std::make_shared<TqFTSAttachment>(services);
    });
    seams.searchers = factories;
    TqChatHistoryWindowController::setSeams(seams);
    auto* window = TqChatHistoryWindowController::showHistoryWindow(docSearchGroup(), w.org);
    window->onBtnDocClicked();
    TqChatDocViewController* tab = window->docViewController();
    tab->searchDoc(QString::fromUtf8(kDocSearchWord));
    TqChatHistorySearchViewController* search = tab->allSearchViewController();
    QWidget* painted = tab->view();
    QCoreApplication::processEvents();

    int oursShown = 0;
    const auto ours = [&] {
        // A new search of the word; its step is run at once rather than
        // after the typing pause.
        search->searchText(QString::fromUtf8(kDocSearchWord));
        const auto start = std::chrono::steady_clock::now();
        search->dealSearch();
        // Waits for the answer's event rather than spinning: on a busy
        // machine a spinning main thread takes the processor from the
        // queues that read the store.
        while (search->getMessageView()->searchHitCount() < kDocSearchHits ||
               search->progressIndicator() != nullptr) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        painted->repaint();
        const double ms = docSearchMs(start);
        oursShown = search->getMessageView()->searchHitCount();
        return ms;
    };
    DocSearchFloor floor(w, painted->size());
    if (!floor.error().empty()) {
        state.SkipWithError(floor.error().c_str());
    }
    int floorShown = 0;
    const auto floorStep = [&] {
        const auto start = std::chrono::steady_clock::now();
        floorShown = floor.step();
        return docSearchMs(start);
    };

    if (!floor.error().empty()) {
        return;
    }
    ours();
    floorStep();
    std::vector<double> oursMs;
    std::vector<double> floorMs;
    bool oursFirst = true;
    for (auto _ : state) {
        if (oursFirst) {
            oursMs.push_back(ours());
            floorMs.push_back(floorStep());
        } else {
            floorMs.push_back(floorStep());
            oursMs.push_back(ours());
        }
        oursFirst = !oursFirst;
        if (oursShown != kDocSearchHits || floorShown != kDocSearchHits) {
            state.SkipWithError("a side did not show 50 hits");
            break;
        }
    }
    if (!oursMs.empty() && !floorMs.empty()) {
        state.counters["ours_ms"] = docSearchMedian(oursMs);
        state.counters["floor_ms"] = docSearchMedian(floorMs);
        state.counters["ratio"] = docSearchMedian(oursMs) / docSearchMedian(floorMs);
        state.counters["ours_worst_ms"] = *std::max_element(oursMs.begin(), oursMs.end());
    }
    state.counters["files"] = kDocSearchFiles;
    window->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TqChatHistoryWindowController::setSeams(std::nullopt);
}

}  // namespace

BENCHMARK(BM_DocumentSearchStepBesideFloor)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The history window's holder ends before the application object.
    return tqbench::qtBenchMain(argc, argv, [] {
        auto executor = TqQtMainExecutor::install();
        return std::shared_ptr<void>(nullptr, [executor](void*) { tq::endApplicationObjects(); });
    });
}
