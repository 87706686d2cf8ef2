#pragma once

// One conversation's stored messages under the message bus, in a home of
// the benchmark's own, and the message table's page calls over that bus:
// what the chat pane's and the history window's benchmarks both open.

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSize>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchBusLayers.h"
#include "BenchMessageStore.h"
#include "BenchQuietPane.h"
#include "BenchSmoke.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqCore.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqChatPaneMessageTable.h"
#include "UI/Conversation/TqConversationItemUIModel.h"

namespace tqbench::oneconversation {

inline const std::uint64_t kStored = tqbench::smokeSize<std::uint64_t>(100'000, 2'000);
inline constexpr int kInsertBatch = 1'000;

inline std::shared_ptr<TqOrganization> organization(const char* domain) {
    auto org = TqOrganization::organizationWithDomain(domain);
    TqOrgSession session;
    session.userUniId = "me";
    org->setSession(session);
    return org;
}

// The process's objects, as a main makes them first: the pane's rows reach
// the business layer through the process's core.
struct ProcessCore {
    TqCore core;
};

// The layers under the message bus, in a home of this process, with the
// organisation's store opened and nothing in it yet.
struct OneOrganization : ProcessCore, tqbench::BusLayers {
    std::unique_ptr<TqUserMessageBus> bus;
    std::shared_ptr<TqPlatform> platform;
    std::shared_ptr<LocalOrganization> org;

    explicit OneOrganization(const char* domain) : BusLayers("13800000000", organization(domain)) {
        bus = std::make_unique<TqUserMessageBus>(*services, *registry, *organizations, *settings,
                                                 nullptr, TqUserMessageBus::Peers{});
        platform = registry->createPlatformWithOrg(organization(domain));
        platform->afterPlatformLogin();
        org = std::make_shared<LocalOrganization>(organization(domain));
    }
};

// That store holding the one conversation's 100,000 messages.
struct World : OneOrganization {
    World(const char* domain, const char* dialog)
        : OneOrganization(domain), domain_(domain), dialog_(dialog) {
        seed();
    }

    void seed() {
        auto* conversations = platform->dbWithClass<TqDBConversation>();
        TqModelUserDialog dialog;
        dialog.dialogId = dialog_;
        dialog.dialogType = 2;
        dialog.name = "王小明";
        conversations->inTransactionCatchException(
            [&](TqDBConnection& db) { conversations->addConversationUserDialog(db, dialog); });
        auto* messages = platform->dbWithClass<TqDBUserMessage>();
        for (std::uint64_t first = 0; first < kStored; first += kInsertBatch) {
            messages->inTransactionCatchException([&](TqDBConnection& db) {
                for (std::uint64_t i = first; i < first + kInsertBatch; ++i) {
                    auto message = messagestore::toModel(messagestore::makeMessage(i));
                    message.dialogId = dialog_;
                    message.messageType = 1;
                    message.recordDomain = domain_;
                    message.beenRead = 1;
                    (void)messages->insertMessageDB(db, message);
                }
            });
        }
    }

    const char* domain_;
    const char* dialog_;
};

// The message table's business calls over the bench's bus: pages only.
class BusPages final : public tqbench::QuietMessageServices {
public:
    explicit BusPages(TqUserMessageBus& bus) : bus_(bus) {}

    void getHistoryMsgs(const std::string& dialogId, std::int64_t sendTime, std::uint64_t serverId,
                        std::int32_t count, const Org& org,
                        PageCallback<TqMessagePage> cb) override {
        bus_.getHistoryMsgs(dialogId, sendTime, serverId, count, org,
                            [cb = std::move(cb)](std::shared_ptr<TqRespQueryHistoryMsgs> r, bool) {
                                TqMessagePage page;
                                page.stateCode = r ? r->stateCode : -1;
                                if (r) {
                                    page.items = std::move(r->userMessages);
                                }
                                cb(std::move(page));
                            });
    }

private:
    TqUserMessageBus& bus_;
};

inline TqConversationItem conversationItem(const char* dialog) {
    TqModelConversation model;
    model.dialogId = dialog;
    model.dialogType = 2;
    model.name = "王小明";
    return std::make_shared<TqConversationItemUIModel>(std::move(model));
}

template <class Done>
inline void runUntil(Done done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The chat pane of `entry` made in a window of `size` until its newest page
// is read from the store, laid out and painted: each iteration's time.
inline void paneToNewestPagePainted(benchmark::State& state, World& w,
                                    const TqConversationItem& entry, QSize size) {
    auto pane = std::make_shared<tqbench::QuietPaneServices>(std::make_shared<BusPages>(*w.bus));
    for (auto _ : state) {
        QWidget window;
        window.resize(size);
        QElapsedTimer timer;
        timer.start();
        TqChatDetailViewController body(entry, pane);
        body.setSvrOrg(w.org);
        body.view()->setParent(&window);
        body.view()->setGeometry(window.rect());
        window.show();
        runUntil([&] { return body.paneMessageTable()->model().numberOfData() > 0; });
        window.repaint();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (body.paneMessageTable()->model().numberOfData() != TqChatMessageView::kPageSize) {
            state.SkipWithError("the newest page did not come whole");
        }
    }
}

}  // namespace tqbench::oneconversation
