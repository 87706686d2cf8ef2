// A conversation of 100,000 stored messages: from its chat pane being made
// and shown to the newest page read from the store, laid out and painted
// (the pane body's message table over the real message bus and store),
// beside the same page read through the message bus alone in the same run.
// Also the memory the message table holds per 1,000 rows loaded by paging
// (row models with what their bubbles measured) and per 1,000 bubble
// widgets built. Offscreen, with a main of its own.

#include <malloc.h>

#include <cstddef>
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count (its allocator stands in for malloc's).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QWidget>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BenchBusLayers.h"
#include "BenchMessageStore.h"
#include "BenchOneConversation.h"
#include "BenchQtMain.h"
#include "BenchQuietPane.h"
#include "BenchSmoke.h"
#include "BenchTransport.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqCore.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Business/UserMessage/TqUserMessageBus.h"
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
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqChatPaneMessageTable.h"
#include "UI/Platform/TqQtMainThread.h"

using namespace tqbench::messagestore;
using tqbench::oneconversation::BusPages;
using tqbench::oneconversation::runUntil;
using tqbench::oneconversation::World;
namespace oneconversation = tqbench::oneconversation;

namespace {

constexpr const char* kBenchDomain = "table.example";
constexpr const char* kDialog = "u300001@table.example";
World& world() {
    static World made(kBenchDomain, kDialog);
    return made;
}

TqConversationItem conversationItem() { return oneconversation::conversationItem(kDialog); }

void BM_PaneToNewestPagePainted(benchmark::State& state) {
    oneconversation::paneToNewestPagePainted(state, world(), conversationItem(), QSize(720, 640));
}

void BM_FloorBusNewestPage(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool answered = false;
        w.bus->getHistoryMsgs(
            kDialog, 0, 0, TqChatMessageView::kPageSize, w.org,
            [&](std::shared_ptr<TqRespQueryHistoryMsgs>, bool) { answered = true; });
        runUntil([&] { return answered; });
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

// The heap in use: the C library's count, or the address sanitizer's when
// it stands in for the allocator.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// 1,000 rows of the conversation loaded page by page into a shown table
// (each row measured by its bubble class as it comes in).
void BM_MemoryPer1000PagedRows(benchmark::State& state) {
    World& w = world();
    auto pages = std::make_shared<BusPages>(*w.bus);
    const auto entry = conversationItem();
    struct Owner final : TqChatMessageDelegate {
        std::shared_ptr<LocalOrganization> org;
        TqConversationItem item;
        std::shared_ptr<LocalOrganization> serverOrg() override { return org; }
        TqConversationItem conversationModel() override { return item; }
    } owner;
    owner.org = w.org;
    owner.item = entry;
    double perThousand = 0;
    for (auto _ : state) {
        TqMessageListView list;
        list.resize(720, 480);
        list.show();
        TqChatMessageListBinding binding(&list);
        const std::size_t before = heapInUse();
        {
            TqChatMessageView model(&binding, entry, kMessageSourceChat, &owner, pages);
            binding.setModel(&model);
            while (model.numberOfData() < 1005) {
                model.fetchHistoryMsg();
                runUntil([&] { return !model.isHistoryMsgFetching(); });
            }
            const std::size_t after = heapInUse();
            perThousand = static_cast<double>(after - before) * 1000.0 / model.numberOfData();
            binding.setModel(nullptr);
        }
    }
    state.counters["bytes_per_1000_rows"] = perThousand;
}

// 1,000 bubbles built for rows of the conversation.
void BM_MemoryPer1000Bubbles(benchmark::State& state) {
    World& w = world();
    std::vector<TqBubbleView::Row> rows;
    for (std::uint64_t i = 0; i < 1000; ++i) {
        auto row = std::make_shared<TqUserMsgUIModel>();
        auto message = toModel(makeMessage(i));
        message.dialogId = kDialog;
        row->userMsg = std::make_shared<TqModelUserMessage>(std::move(message));
        rows.push_back(std::move(row));
    }
    TqBubbleDelegate* none = nullptr;
    double perThousand = 0;
    for (auto _ : state) {
        auto parent = std::make_unique<QWidget>();
        const std::size_t before = heapInUse();
        int built = 0;
        for (const auto& row : rows) {
            if (auto* bubble =
                    TqBubbleView::bubbleViewWithTableView(row, conversationItem(), w.org, none)) {
                bubble->setParent(parent.get());
                ++built;
            }
        }
        perThousand = static_cast<double>(heapInUse() - before) * 1000.0 / std::max(built, 1);
        parent.reset();
    }
    state.counters["bytes_per_1000_bubbles"] = perThousand;
}

}  // namespace

BENCHMARK(BM_PaneToNewestPagePainted)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorBusNewestPage)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPer1000PagedRows)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPer1000Bubbles)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] { return TqQtMainExecutor::install(); });
}
