// The favourites tab's page of all favourites at 1,000 text favourites
// (paged in from services that answer at once, as the page asks at its
// bottom), scrolled a page at a time: each frame moves the list, makes the
// bubbles of the rows that came into view and paints. Reports the median
// and worst frame, beside the bare list of MessageListBench (a QListView
// of as many rows of the same texts and heights) in the same run. Goal:
// median and worst at most 16 ms. Offscreen, with a main of its own.

#include <benchmark/benchmark.h>

#include <QtCore/QAbstractListModel>
#include <QtCore/QCoreApplication>
#include <QtWidgets/QListView>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "BenchQtMain.h"
#include "BenchQuietPane.h"
#include "BenchSmoke.h"
#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/ChatHistory/TqSubAllfavViewController.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

const int kAllfavCount = tqbench::smokeSize(1000, 60);
constexpr QSize kAllfavView(600, 640);

std::string allfavText(std::int64_t id) {
    return "收藏 " + std::to_string(id) + "：明天上午十点的会议改到三楼会议室";
}

// 1,000 favourites, newest (id kAllfavCount) first, paged at once.
class AllfavServices final : public tqbench::QuietMessageServices {
public:
    void getNewFavorites(std::int64_t id, std::int32_t count, const Org&,
                         PageCallback<TqFavoritePage> cb) override {
        // Only the first page: nothing is newer than the newest.
        cb(id == 0 ? page(kAllfavCount, count) : TqFavoritePage{});
    }
    void getHistoryFavorites(std::int64_t id, std::int32_t count, const Org&,
                             PageCallback<TqFavoritePage> cb) override {
        cb(page(id - 1, count));
    }

private:
    static TqFavoritePage page(std::int64_t newest, std::int32_t count) {
        TqFavoritePage out;
        for (std::int64_t id = newest; id > newest - count && id > 0; --id) {
            TqModelFavorite favorite;
            favorite.favId = id;
            favorite.createTime = 1'700'000'000'000 + 60'000 * id;
            favorite.sourceCreateTime = favorite.createTime;
            favorite.contentType = 0;
            favorite.content = allfavText(id);
            favorite.authorName = "王五";
            favorite.userId = 1001;
            out.items.push_back(favorite);
        }
        return out;
    }
};

// The ticked rows' actions, never asked here.
class AllfavQuietSelect final : public TqChatMultiSelectServices {
public:
    void showWindowMultiForward(std::vector<TqModelUserMessage>, const Org&) override {}
    void showWindowForwardMessage(TqModelUserMessage, const Org&) override {}
    void createFavorite(std::uint64_t, const std::string&, const Org&,
                        std::function<void(bool, std::optional<std::string>)>) override {}
    void ownCard(const Org&, std::function<void(std::optional<TqModelOrgCard>)>) override {}
    void confirmDelete(std::function<void(bool)> cb) override { cb(false); }
    void removeMessage(const TqModelUserMessage&, const Org&) override {}
    void markDialogBeenRead(const std::string&, const Org&) override {}
    void showToast(const QString&) override {}
};

// Runs the paint a scroll asked for, as the next frame would, and deletes
// the bubbles of rows that left.
void allfavNextFrame() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void BM_AllFavoritesScrollPage(benchmark::State& state) {
    TqSubAllfavViewController page(std::make_shared<AllfavServices>(),
                                   std::make_shared<AllfavQuietSelect>());
    page.setSvrOrg(
        std::make_shared<LocalOrganization>(TqOrganization::organizationWithDomain("fav.org")));
    QWidget* view = page.view();
    view->resize(kAllfavView);
    view->show();
    QCoreApplication::processEvents();
    // Every favourite paged in, as the list's bottom asks.
    for (int guard = 0; page.viewAllfav()->numberOfData() < kAllfavCount && guard < 200; ++guard) {
        page.scrollToBottom();
        QCoreApplication::processEvents();
    }
    if (page.viewAllfav()->numberOfData() != kAllfavCount) {
        state.SkipWithError("not every favourite came");
        return;
    }
    allfavNextFrame();
    tqbench::scrollPagesTimed(state, *page.tableViewAllfav(), allfavNextFrame);
    state.counters["rows"] = page.viewAllfav()->numberOfData();
}
BENCHMARK(BM_AllFavoritesScrollPage)->Iterations(300)->Unit(benchmark::kMillisecond);

class AllfavFloorModel final : public QAbstractListModel {
public:
    explicit AllfavFloorModel(std::vector<int> heights) : heights_(std::move(heights)) {}
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : kAllfavCount;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) {
            return QString::fromStdString(allfavText(kAllfavCount - index.row()));
        }
        if (role == Qt::SizeHintRole) {
            return QSize(kAllfavView.width(), heights_[static_cast<std::size_t>(index.row())]);
        }
        return {};
    }

private:
    std::vector<int> heights_;
};

// The bare list of MessageListBench at as many rows, with the heights the
// page's rows have.
void BM_FloorListViewScrollPage(benchmark::State& state) {
    std::vector<int> heights;
    {
        TqSubAllfavViewController page(std::make_shared<AllfavServices>(),
                                       std::make_shared<AllfavQuietSelect>());
        page.setSvrOrg(
            std::make_shared<LocalOrganization>(TqOrganization::organizationWithDomain("fav.org")));
        page.view()->resize(kAllfavView);
        page.view()->show();
        QCoreApplication::processEvents();
        for (int guard = 0; page.viewAllfav()->numberOfData() < kAllfavCount && guard < 200;
             ++guard) {
            page.scrollToBottom();
            QCoreApplication::processEvents();
        }
        for (int row = 0; row < kAllfavCount; ++row) {
            heights.push_back(std::max(1, page.tableViewAllfav()->rectOfRow(row).height()));
        }
    }
    AllfavFloorModel model(std::move(heights));
    QListView list;
    list.resize(kAllfavView);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.setModel(&model);
    list.show();
    QCoreApplication::processEvents();
    allfavNextFrame();
    tqbench::scrollPagesTimed(state, list, allfavNextFrame);
    state.counters["rows"] = kAllfavCount;
}
BENCHMARK(BM_FloorListViewScrollPage)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] {
        auto executor = TqQtMainExecutor::install();
        return std::shared_ptr<void>(nullptr, [executor](void*) { tq::endApplicationObjects(); });
    });
}
