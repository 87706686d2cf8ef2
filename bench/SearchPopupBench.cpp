// The global search popup over one organisation's store of 100,000 text
// messages (a planted word on every 20th), 2,000 groups and 10,000 single
// chats named as a directory's people: from the end of the debounce (the
// pass started at once) to the four sections answered, laid out and
// painted, with the keyword matching in all three stored sections (the
// contact section's local pass over the single chats, the groups by pinyin
// initials, the messages by the full-text index). Beside it the floor: the
// chat-record section's full-text statement alone, as a careful caller
// writes it against a bare keyed SQLCipher connection of the same file
// (the store's tokenizer and rank function installed, the first page of 3
// read into plain values). Goal: at most 2 times the floor. The popup's
// run also reports its longest stretch of the GUI thread between two turns
// of the event loop while the answers arrive (worst_turn_ms; goal: no
// frame over 16 ms). Offscreen, with a main of its own.

#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchDirectoryNames.h"
#include "BenchHome.h"
#include "BenchQtMain.h"
#include "BenchRawSQLCipher.h"
#include "BenchSearchStore.h"
#include "BenchSmoke.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Searcher/TqFTSBaseSearcher.h"
#include "Business/Searcher/TqSearcherFactories.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/TqStandardPaths.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Search/TqFTSAdapter.h"
#include "UI/Search/TqFTSResultViewController.h"

namespace {

constexpr const char* kSppMobile = "13800000002";
constexpr const char* kSppDomain = "spp.org";
// Pinyin initials of many names, and a word planted in the messages.
constexpr const char* kSppKeyword = "zw";
const std::size_t kSppMessages = tqbench::smokeSize<std::size_t>(100'000, 2'000);
const std::size_t kSppGroups = tqbench::smokeSize<std::size_t>(2'000, 200);
const std::size_t kSppSingles = tqbench::smokeSize<std::size_t>(10'000, 500);
constexpr std::size_t kSppConversations = 200;
constexpr std::size_t kSppPlantEvery = 20;

// Pictures that never come: the rows keep their default pictures.
class SppSilentImages final : public TqResImageSource {
public:
    void getImageByResId(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         ImageCallback) override {}
    void getResourceInfo(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback) override {}
    void getImageFromUrl(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         UrlImageCallback) override {}
};

struct SppStore : tqbench::SearchStore {
    SppStore() {
        open(kSppMobile, kSppDomain, "spp-user");
        addMessages({kSppMessages, kSppConversations, kSppPlantEvery, kSppKeyword}, kSppDomain);
        addGroupsAndSingles();
        finish();
    }

    void addGroupsAndSingles() {
        auto* groups = platform->dbWithClass<TqDBGroup>();
        const auto groupNames = tqbench::directoryNames(kSppGroups);
        groups->inTransactionCatchException([&](TqDBConnection& db) {
            for (std::size_t i = 0; i < groupNames.size(); ++i) {
                TqModelGroup group;
                group.dialogId = "Qun-" + std::to_string(i) + "@" + kSppDomain;
                group.name = groupNames[i];
                group.photoResId = "photo-" + std::to_string(i);
                group.mode = 3;
                (void)groups->addGroup(db, group);
            }
        });
        auto* conversations = platform->dbWithClass<TqDBConversation>();
        const auto names = tqbench::directoryNames(kSppSingles);
        conversations->inTransactionCatchException([&](TqDBConnection& db) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                TqModelUserDialog dialog;
                dialog.dialogId = "u" + std::to_string(100000 + i) + "@" + kSppDomain;
                dialog.dialogType = 2;
                dialog.name = names[i];
                dialog.photoResId = "photo-" + std::to_string(i);
                conversations->addConversationUserDialog(db, dialog);
            }
        });
    }
};

SppStore& sppStore() {
    static SppStore store;
    return store;
}

// Runs the loop until `done`, noting the longest turn.
void sppRunUntil(const std::function<bool()>& done, qint64& worstTurnNs) {
    QElapsedTimer turn;
    while (!done()) {
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        worstTurnNs = std::max(worstTurnNs, turn.nsecsElapsed());
    }
}

void BM_SearchPopupFourSectionsPainted(benchmark::State& state) {
    auto& store = sppStore();
    TqSearchServices services;
    services.platMgr = store.registry.get();
    SppSilentImages images;
    TqFTSResultViewController::Seams seams;
    seams.searchers = TqSearcherFactories::standard(services);
    seams.images = &images;
    auto popup = std::make_unique<TqFTSResultViewController>(std::move(seams));
    popup->setSvrOrg(std::make_shared<LocalOrganization>(store.organization));
    QWidget window;
    window.resize(250, 640);
    popup->view()->setParent(&window);
    popup->view()->setGeometry(window.rect());
    popup->view()->show();
    window.show();
    QCoreApplication::processEvents();
    TqFTSAdapter* adapter = popup->adapter();
    const int searchers = static_cast<int>(TqFTSAdapter::sections().size());
    qint64 worstTurnNs = 0;
    int rows = 0;
    for (auto _ : state) {
        popup->searchText(QString());
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        popup->searchText(QString::fromLatin1(kSppKeyword));
        adapter->performSearch();
        sppRunUntil([&] { return adapter->passAnswers() == searchers; }, worstTurnNs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        window.repaint();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        rows = popup->resultTableView()->numberOfRows();
        if (rows < 3 * 4) {
            state.SkipWithError("a section found nothing");
            break;
        }
    }
    state.counters["worst_turn_ms"] = static_cast<double>(worstTurnNs) / 1e6;
    state.SetLabel(std::to_string(rows) + " rows");
}
BENCHMARK(BM_SearchPopupFourSectionsPainted)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

// The chat-record section's statement, as a careful caller writes it with
// the bare API (the full-text table first, the message and its
// conversation by key), its first page of 3.
constexpr const char* kSppFloorSql =
    "select userMessage.*, FTS_userMessage.*, snippet(FTS_userMessage, char(1), char(1), "
    "'...', 0, 5) as snippet, conversation.* from FTS_userMessage cross join userMessage on "
    "FTS_userMessage.docid = userMessage.messageDocid cross join conversation on "
    "userMessage.dialogId = conversation.dialogId where FTS_userMessage match ?1 and "
    "userMessage.messageType in (1, 2) and userMessage.sendingState = 0 and "
    "userMessage.sender is not 'system' order by rank(matchinfo(FTS_userMessage), '', 1.0) "
    "desc, userMessage.sendTime desc, userMessage.id desc limit 3 offset 0";

void BM_FloorFullTextStatementRawSQLCipher(benchmark::State& state) {
    auto& store = sppStore();
    sqlite3* db = store.openRawReader();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, kSppFloorSql, -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    const std::string pattern = std::string("\"") + kSppKeyword + "*\"";
    const int columns = sqlite3_column_count(stmt);
    std::size_t hits = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        sqlite3_bind_text(stmt, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
        std::vector<tqbench::RawRow> found;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            found.push_back(tqbench::readRawRow(stmt, columns));
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(found.data());
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        hits = found.size();
        if (hits != 3) {
            state.SkipWithError("the floor found no full page");
            break;
        }
    }
    state.SetLabel(std::to_string(hits) + " hits");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_FloorFullTextStatementRawSQLCipher)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] {
        auto executor = TqQtMainExecutor::install();
        return std::shared_ptr<void>(nullptr, [executor](void*) { tq::endApplicationObjects(); });
    });
}
