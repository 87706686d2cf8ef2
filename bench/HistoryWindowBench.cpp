// A conversation of 100,000 stored messages: from the chat-history window
// being asked for (showHistoryWindow with none open, so each run makes the
// window anew) to its all-messages tab's first page read
// from the store, laid out and painted, beside the chat pane's message
// table to its newest page over the same store in the same run (the
// floor: the same table model, binding and bubbles a careful caller
// already has). And a search step of the window: 50 stored hits of a word
// listed as bubbles and painted, beside the message searcher's page of 50
// alone (the store's full-text read handed to the main thread). Offscreen,
// with a main of its own.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BenchBusLayers.h"
#include "BenchHistoryServices.h"
#include "BenchMessageStore.h"
#include "BenchOneConversation.h"
#include "BenchQtMain.h"
#include "BenchQuietPane.h"
#include "BenchSmoke.h"
#include "BenchTransport.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/Searcher/MessageFTS.h"
#include "Business/Searcher/TqFTSBaseSearcher.h"
#include "Business/Searcher/TqSearcherFactories.h"
#include "Business/TqCore.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Controls/TqKitActivityIndicator.h"
#include "Platform/TqCredentialStore.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/TqStandardPaths.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"
#include "UI/ChatHistory/TqChatHistoryMessageTable.h"
#include "UI/ChatHistory/TqChatHistorySearchViewController.h"
#include "UI/ChatHistory/TqChatHistoryWindowController.h"
#include "UI/ChatHistory/TqChatHistoryWindowServices.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqChatPaneMessageTable.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqQtMainThread.h"

using namespace tqbench::messagestore;
using tqbench::QuietHistoryServices;
using tqbench::oneconversation::BusPages;
using tqbench::oneconversation::runUntil;
using tqbench::oneconversation::World;
namespace oneconversation = tqbench::oneconversation;

namespace {

constexpr const char* kBenchDomain = "history.example";
constexpr const char* kDialog = "u300001@history.example";
World& world() {
    static World made(kBenchDomain, kDialog);
    return made;
}

TqConversationItem conversationItem() { return oneconversation::conversationItem(kDialog); }

void BM_HistoryWindowToFirstPagePainted(benchmark::State& state) {
    World& w = world();
    TqChatHistoryWindowController::Seams seams;
    seams.services = std::make_shared<QuietHistoryServices>(std::make_shared<BusPages>(*w.bus));
    TqChatHistoryWindowController::setSeams(seams);
    for (auto _ : state) {
        const auto entry = conversationItem();
        QElapsedTimer timer;
        timer.start();
        auto* window = TqChatHistoryWindowController::showHistoryWindow(entry, w.org);
        runUntil([&] { return window->allMessageView()->numberOfData() > 0; });
        window->window()->repaint();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (window->allMessageView()->numberOfData() != TqChatMessageView::kPageSize) {
            state.SkipWithError("the first page did not come whole");
        }
        // Closed by its user before the next opening, as the pane's window
        // ends with its scope on the floor's side: neither is timed.
        window->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TqChatHistoryWindowController::setSeams(std::nullopt);
}

void BM_FloorPaneToNewestPagePainted(benchmark::State& state) {
    oneconversation::paneToNewestPagePainted(state, world(), conversationItem(), QSize(720, 520));
}

constexpr const char* kSearchWord = "meeting";

TqSearchServices storeSearch(World& w) {
    TqSearchServices services;
    services.platMgr = w.registry.get();
    return services;
}

void BM_HistorySearchStepPainted(benchmark::State& state) {
    World& w = world();
    TqChatHistoryWindowController::Seams seams;
    seams.services = std::make_shared<QuietHistoryServices>(std::make_shared<BusPages>(*w.bus));
    TqSearcherFactories factories;
    factories.set(FTSProtocol::kMessages,
                  [&w] { return std::make_shared<MessageFTS>(storeSearch(w)); });
    seams.searchers = factories;
    TqChatHistoryWindowController::setSeams(seams);
    auto* window = TqChatHistoryWindowController::showHistoryWindow(conversationItem(), w.org);
    runUntil([&] { return window->allMessageView()->numberOfData() > 0; });
    window->searchHistory(QString::fromLatin1(kSearchWord));
    TqChatHistorySearchViewController* results = window->allSearchViewController();
    for (auto _ : state) {
        // A new search of the word; its step is run at once rather than
        // after the typing pause.
        results->searchText(QString::fromLatin1(kSearchWord));
        QElapsedTimer timer;
        timer.start();
        results->dealSearch();
        runUntil([&] {
            return window->searchResults()->searchHitCount() >= 50 &&
                   results->progressIndicator() == nullptr;
        });
        window->window()->repaint();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    window->window()->close();
    QCoreApplication::processEvents();
    TqChatHistoryWindowController::setSeams(std::nullopt);
}

void BM_FloorSearcherPage(benchmark::State& state) {
    World& w = world();
    auto searcher = std::make_shared<MessageFTS>(storeSearch(w));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::size_t hits = 0;
        bool answered = false;
        searcher->search(kSearchWord, 0, 50, std::string(kDialog), kBenchDomain,
                         [&](TqFTSAnswer answer) {
                             hits = answer.hits.size();
                             answered = true;
                         });
        runUntil([&] { return answered; });
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (hits != 50) {
            state.SkipWithError("no page of 50 hits");
        }
    }
}

}  // namespace

BENCHMARK(BM_HistorySearchStepPainted)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorSearcherPage)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryWindowToFirstPagePainted)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorPaneToNewestPagePainted)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The history window's holder ends before the application object.
    return tqbench::qtBenchMain(argc, argv, [] {
        auto executor = TqQtMainExecutor::install();
        return std::shared_ptr<void>(nullptr, [executor](void*) { tq::endApplicationObjects(); });
    });
}
