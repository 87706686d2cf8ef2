// The pictures tab of the history window, from its first page (25 pictures
// from the store, over five days) to the painted rows: the controller made
// over a fake bus, its view placed in a shown host, the page answered, the
// host painted; then the controller deleted. The thumbnails come from a
// picture source that answers at once with one JPEG, so after the first step
// they are in the thumbnail cache, as the pictures of a reopened tab are.
// Floor: a bare QListView in icon mode over 25 ready 110 x 110 icons on the
// same grid, made, filled and painted in the same host. Goal: under 50 ms a
// step; the ratio is reported beside it.
//
// And the tab at 2,000 days of one to nine pictures (a page of older days
// answered at once each time the tab asks, until the history ends),
// scrolled a page a frame with every thumbnail in the thumbnail cache (240
// distinct pictures cycled through the days, shown once page by page
// before the timed frames and their decodes waited for): the median and
// worst frame (BM_PicturesTabScrollPage), the floor's
// (BM_FloorPicturesListScrollPage: a bare QListView with rows of the same
// heights whose delegate paints the date and the same cached thumbnails),
// and both stepped in turn for the `ratio`
// (BM_PicturesTabScrollPageBesideFloor). Goal: at most 1.5 times the floor
// and a frame under 16 ms. The cache of these runs decodes through a
// counting decoder: a decode on the GUI thread fails the run, and the
// decodes while scrolling are reported (none, with everything cached).
// Offscreen, with a main of its own.
#include <benchmark/benchmark.h>

#include <QtCore/QAbstractListModel>
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QThread>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "BenchQtMain.h"
#include "BenchSideBySide.h"
#include "BenchSmoke.h"
#include "Controls/TqKit.h"
#include "UI/ChatHistory/TqChatImageServices.h"
#include "UI/ChatHistory/TqChatImageTableCellView.h"
#include "UI/ChatHistory/TqChatImageViewController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqThumbnailCache.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

constexpr int kPicturesPage = 25;
constexpr int kPicturesDays = 5;

// The first page: 25 picture messages, five a day, newest first.
std::vector<TqModelUserMessage> picturesFirstPage() {
    std::vector<TqModelUserMessage> page;
    const QDateTime newest(QDate(2026, 6, 20), QTime(18, 0), Qt::LocalTime);
    for (int i = 0; i < kPicturesPage; ++i) {
        TqModelUserMessage message;
        message.serverId = static_cast<std::uint64_t>(1000 - i);
        message.dialogId = "Qun-1@bench.example";
        message.sendTime =
            static_cast<std::uint64_t>(newest.addDays(-(i / (kPicturesPage / kPicturesDays)))
                                           .addSecs(-60 * (i % (kPicturesPage / kPicturesDays)))
                                           .toMSecsSinceEpoch());
        message.contentType = TqModelUserMessage::kContentRichMedia;
        const std::string id = "picture-" + std::to_string(i);
        message.setAttachmentFileList({TqModelAttachmentFile(id + ".jpg, 40KB", id, "image/jpeg")});
        page.push_back(std::move(message));
    }
    return page;
}

// The bus: the first older page answered when the test says so; or, with
// pictures held (newest first), each older page answered at once from them.
class PicturesBenchServices final : public TqChatImageServices {
public:
    void getHistoryMedia(const std::string&, const std::string&, std::int64_t serverId,
                         std::int32_t count, const Org&, PageCallback cb) override {
        if (held.empty()) {
            pending = std::move(cb);
            return;
        }
        TqChatMediaPage page;
        for (const TqModelUserMessage& message : held) {
            if (static_cast<std::int32_t>(page.messages.size()) == count) {
                break;
            }
            if (serverId == 0 || message.serverId < static_cast<std::uint64_t>(serverId)) {
                page.messages.push_back(message);
            }
        }
        cb(std::move(page));
    }
    void getNewMedia(const std::string&, const std::string&, std::int64_t, std::int32_t, const Org&,
                     PageCallback cb) override {
        TqChatMediaPage nothing;
        cb(std::move(nothing));
    }
    void chooseSavePath(const std::string&, QWidget*, std::function<void(std::string)>) override {}
    void downloadResource(const std::string&, const std::string&, const Org&,
                          std::function<void(bool)>) override {}
    void viewBigImages(std::vector<TqModelAttachmentFile>, std::size_t, const std::string&,
                       const Org&) override {}
    void forwardPicture(const TqModelAttachmentFile&, const Org&, QWidget*) override {}

    PageCallback pending;
    std::vector<TqModelUserMessage> held;
};

// One JPEG for every picture, answered at once.
class PicturesBenchSource final : public TqResImageSource {
public:
    PicturesBenchSource() {
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(QColor(120, 170, 210));
        QPainter painter(&image);
        painter.fillRect(40, 40, 220, 120, QColor(240, 200, 90));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        jpeg_ = std::make_shared<const tq::Bytes>(bytes.begin(), bytes.end());
    }
    void getImageByResId(const std::string& key, bool, const std::shared_ptr<LocalOrganization>&,
                         ImageCallback cb) override {
        TqResourceImage picture;
        picture.path = "/bench/" + key;
        picture.bytes = jpeg_;
        cb(std::move(picture));
    }
    void getResourceInfo(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback cb) override {
        cb(std::nullopt, false);
    }
    void getImageFromUrl(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         UrlImageCallback) override {}

private:
    std::shared_ptr<const tq::Bytes> jpeg_;
};

void BM_PicturesTabFirstPageBesideBareList(benchmark::State& state) {
    QWidget host;
    host.resize(560, 480);
    host.show();
    QCoreApplication::processEvents();
    PicturesBenchServices services;
    PicturesBenchSource source;
    const std::vector<TqModelUserMessage> page = picturesFirstPage();
    TqModelConversation conversation;
    conversation.dialogId = "Qun-1@bench.example";
    conversation.dialogType = 0;
    conversation.name = "bench";
    int rows = 0;

    const auto ours = [&] {
        std::unique_ptr<TqChatImageViewController> controller(
            TqChatImageViewController::initViewControllerWithOrg(nullptr, conversation, &services,
                                                                 &source));
        QWidget* view = controller->view();
        view->setParent(&host);
        view->setGeometry(host.rect());
        view->show();
        TqChatMediaPage first;
        first.messages = page;
        services.pending(std::move(first));
        QCoreApplication::sendPostedEvents();
        host.repaint();
        rows = controller->groupTableView()->numberOfRows();
        // The host owns the view: it goes with the controller.
        controller.reset();
        delete view;
    };
    QPixmap icon(110, 110);
    icon.fill(QColor(120, 170, 210));
    const QIcon thumbnail(icon);
    const auto floor = [&] {
        QListView list(&host);
        list.setGeometry(host.rect());
        list.setViewMode(QListView::IconMode);
        list.setIconSize(QSize(110, 110));
        list.setGridSize(QSize(120, 120));
        QStandardItemModel model;
        for (int i = 0; i < kPicturesPage; ++i) {
            model.appendRow(new QStandardItem(thumbnail, QString()));
        }
        list.setModel(&model);
        list.show();
        QCoreApplication::sendPostedEvents();
        host.repaint();
    };
    ours();  // the thumbnails into the cache
    QCoreApplication::processEvents();
    tqbench::SideBySide().run(state, ours, floor);
    if (rows != kPicturesDays) {
        state.SkipWithError("the page did not make five day rows");
    }
}
BENCHMARK(BM_PicturesTabFirstPageBesideBareList)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- The tab scrolled at 2,000 days ---

const int kScrollDays = tqbench::smokeSize(2000, 100);
constexpr int kScrollPool = 240;
constexpr QSize kScrollHost(560, 480);
constexpr const char* kScrollDialog = "Qun-2@bench.example";

// One to nine pictures a day, evenly spread.
int scrollPictureCount(int day) { return 1 + (day * 7 + day / 9) % 9; }

// The pool picture shown as picture `k` of the day whose first picture is
// the `first`th of the history: the days take the pool's pictures in turn.
int scrollPoolPicture(int first, int k) { return (first + k) % kScrollPool; }

std::string scrollResource(int pooled) { return "pool-" + std::to_string(pooled); }

// The days oldest first: the date shown and where their pictures start.
struct ScrollDay {
    QString date;
    int first = 0;
    int count = 0;
};

const std::vector<ScrollDay>& scrollDays() {
    static const std::vector<ScrollDay> days = [] {
        std::vector<ScrollDay> made;
        const QDate newest(2026, 6, 20);
        int first = 0;
        for (int d = 0; d < kScrollDays; ++d) {
            const int count = scrollPictureCount(d);
            made.push_back(
                {newest.addDays(d - (kScrollDays - 1)).toString(QStringLiteral("yyyy/MM/dd")),
                 first, count});
            first += count;
        }
        return made;
    }();
    return days;
}

// One message a day at noon carrying the day's pictures, newest first.
std::vector<TqModelUserMessage> scrollMessages() {
    std::vector<TqModelUserMessage> messages;
    const std::vector<ScrollDay>& days = scrollDays();
    const QDateTime newest(QDate(2026, 6, 20), QTime(12, 0), Qt::LocalTime);
    for (int d = kScrollDays - 1; d >= 0; --d) {
        const ScrollDay& day = days[static_cast<std::size_t>(d)];
        TqModelUserMessage message;
        message.serverId = static_cast<std::uint64_t>(100'000 + d);
        message.dialogId = kScrollDialog;
        message.sendTime =
            static_cast<std::uint64_t>(newest.addDays(d - (kScrollDays - 1)).toMSecsSinceEpoch());
        message.contentType = TqModelUserMessage::kContentRichMedia;
        std::vector<TqModelAttachmentFile> pictures;
        for (int k = 0; k < day.count; ++k) {
            const std::string id = scrollResource(scrollPoolPicture(day.first, k));
            pictures.emplace_back(id + ".jpg, 40KB", id, "image/jpeg");
        }
        message.setAttachmentFileList(pictures);
        messages.push_back(std::move(message));
    }
    return messages;
}

// The standard decoder, counting its decodes and those on the GUI thread.
class CountingPictureDecoder final : public TqThumbnailDecoder {
public:
    QImage decode(QIODevice& device, QSize pictureSize, QSize target) override {
        decodes.fetch_add(1);
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            guiDecodes.fetch_add(1);
        }
        return standard_->decode(device, pictureSize, target);
    }

    std::atomic<int> decodes{0};
    std::atomic<int> guiDecodes{0};

private:
    std::shared_ptr<TqThumbnailDecoder> standard_ = TqThumbnailDecoder::standard();
};

// The cache of a scrolling run, installed as the shared one while it lives.
struct ScrollCache {
    std::shared_ptr<CountingPictureDecoder> decoder = std::make_shared<CountingPictureDecoder>();
    TqThumbnailCache cache{TqThumbnailCache::kStandardBudget, decoder};

    ScrollCache() { TqThumbnailCache::install(&cache); }
    ~ScrollCache() { TqThumbnailCache::install(nullptr); }

    // Until every decode asked for has been made and handed over.
    void settle() {
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } while (cache.pending() > 0);
        QCoreApplication::processEvents();
    }

    // The thumbnail a shown picture of the pool is drawn from (the whole
    // picture made at the drawn size); null when it is not cached.
    QImage shown(int pooled, qreal scale) {
        const QSize side(TqChatImageTableCellView::kThumbnailSide,
                         TqChatImageTableCellView::kThumbnailSide);
        const auto made = cache.find({scrollResource(pooled), (QSizeF(side) * scale).toSize(),
                                      TqThumbnailFit::kCover, scale});
        return made ? made->image : QImage();
    }
};

void scrollPaintNow() { QCoreApplication::sendPostedEvents(); }

// The tab with every day loaded, at the top, its pictures shown once page
// by page (each page's decodes waited for) until the cache holds the pool.
struct PicturesScrollTab {
    PicturesBenchServices services;
    PicturesBenchSource source;
    std::unique_ptr<TqChatImageViewController> controller;
    // Goes first, with the view, once the controller is gone.
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();

    explicit PicturesScrollTab(ScrollCache& cache) {
        host->resize(kScrollHost);
        host->show();
        services.held = scrollMessages();
        TqModelConversation conversation;
        conversation.dialogId = kScrollDialog;
        conversation.dialogType = 0;
        conversation.name = "bench";
        controller.reset(TqChatImageViewController::initViewControllerWithOrg(nullptr, conversation,
                                                                              &services, &source));
        QWidget* view = controller->view();
        view->setParent(host.get());
        view->setGeometry(host->rect());
        view->show();
        // A page a turn at the top, each answered at once.
        for (int turn = 0; turn <= kScrollDays && controller->history().rowCount() < kScrollDays &&
                           !controller->hideHistoryMore();
             ++turn) {
            controller->fetchHistoryMsg();
        }
        QCoreApplication::processEvents();
        QScrollBar* bar = area()->verticalScrollBar();
        const int page = area()->viewport()->height();
        bar->setValue(0);
        cache.settle();
        while (cache.cache.count() < 2 * static_cast<std::size_t>(kScrollPool) &&
               bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + page);
            scrollPaintNow();
            cache.settle();
        }
        bar->setValue(0);
        scrollPaintNow();
        cache.settle();
    }
    ~PicturesScrollTab() { controller.reset(); }

    QAbstractScrollArea* area() const { return controller->groupTableView(); }
    int rows() const { return controller->history().rowCount(); }
};

class FloorPicturesModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : kScrollDays;
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
};

// The date and the day's cached thumbnails at the cell's places, with Qt
// alone.
class FloorPicturesDelegate : public QStyledItemDelegate {
public:
    explicit FloorPicturesDelegate(std::vector<QImage> pictures) : pictures_(std::move(pictures)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const ScrollDay& day = scrollDays()[static_cast<std::size_t>(index.row())];
        const QPoint at = option.rect.topLeft();
        painter->setFont(dateFont_);
        painter->setPen(QColor(17, 17, 17));
        painter->drawText(QRect(at.x() + TqChatImageTableCellView::kLeft, at.y() + 10, 100, 17),
                          Qt::AlignLeft | Qt::AlignVCenter, day.date);
        for (int k = 0; k < day.count; ++k) {
            painter->drawImage(
                TqChatImageTableCellView::thumbnailFrame(k).translated(at),
                pictures_[static_cast<std::size_t>(scrollPoolPicture(day.first, k))]);
        }
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {kScrollHost.width(),
                TqChatImageTableCellView::heightForPictureCount(
                    scrollDays()[static_cast<std::size_t>(index.row())].count)};
    }

private:
    std::vector<QImage> pictures_;
    QFont dateFont_ = tq::kitFont(12);
};

struct FloorPicturesList {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    QListView* list = new QListView(host.get());
    FloorPicturesModel model;
    std::unique_ptr<FloorPicturesDelegate> delegate;

    explicit FloorPicturesList(std::vector<QImage> pictures)
        : delegate(std::make_unique<FloorPicturesDelegate>(std::move(pictures))) {
        host->resize(kScrollHost);
        list->setGeometry(host->rect());
        list->setFrameShape(QFrame::NoFrame);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setItemDelegate(delegate.get());
        list->setModel(&model);
        host->show();
        QCoreApplication::processEvents();
        scrollPaintNow();
    }
    QAbstractScrollArea* area() const { return list; }
};

// The pool's thumbnails as the tab's cache holds them; none when one is
// missing.
std::vector<QImage> cachedPool(ScrollCache& cache, qreal scale) {
    std::vector<QImage> pictures;
    for (int i = 0; i < kScrollPool; ++i) {
        QImage image = cache.shown(i, scale);
        if (image.isNull()) {
            return {};
        }
        pictures.push_back(std::move(image));
    }
    return pictures;
}

std::function<void()> scrollPageDown(QAbstractScrollArea* area) {
    return [area] {
        QScrollBar* bar = area->verticalScrollBar();
        const int next = bar->value() + area->viewport()->height();
        bar->setValue(next > bar->maximum() ? 0 : next);
        scrollPaintNow();
    };
}

// Fails the run when a picture was decoded on the GUI thread.
void checkDecodes(benchmark::State& state, const ScrollCache& cache, int decodesBefore) {
    state.counters["decodes_while_scrolling"] = cache.decoder->decodes.load() - decodesBefore;
    state.counters["gui_thread_decodes"] = cache.decoder->guiDecodes.load();
    if (cache.decoder->guiDecodes.load() != 0) {
        state.SkipWithError("a picture was decoded on the GUI thread");
    }
}

void BM_PicturesTabScrollPage(benchmark::State& state) {
    ScrollCache cache;
    PicturesScrollTab tab(cache);
    if (tab.rows() != kScrollDays) {
        state.SkipWithError("the days did not all load");
        return;
    }
    const int before = cache.decoder->decodes.load();
    tqbench::scrollPagesTimed(state, *tab.area(), scrollPaintNow);
    checkDecodes(state, cache, before);
    state.counters["rows"] = tab.rows();
    state.counters["cached"] = static_cast<double>(cache.cache.count());
}

void BM_FloorPicturesListScrollPage(benchmark::State& state) {
    ScrollCache cache;
    PicturesScrollTab tab(cache);
    std::vector<QImage> pictures = cachedPool(cache, tab.host->devicePixelRatioF());
    if (pictures.empty()) {
        state.SkipWithError("the pool's thumbnails are not all cached");
        return;
    }
    FloorPicturesList floor(std::move(pictures));
    tqbench::scrollPagesTimed(state, *floor.area(), scrollPaintNow);
}

void BM_PicturesTabScrollPageBesideFloor(benchmark::State& state) {
    ScrollCache cache;
    PicturesScrollTab tab(cache);
    std::vector<QImage> pictures = cachedPool(cache, tab.host->devicePixelRatioF());
    if (tab.rows() != kScrollDays || pictures.empty()) {
        state.SkipWithError("the days or the pool's thumbnails are missing");
        return;
    }
    FloorPicturesList floor(std::move(pictures));
    const int before = cache.decoder->decodes.load();
    tqbench::SideBySide().run(state, scrollPageDown(tab.area()), scrollPageDown(floor.area()));
    checkDecodes(state, cache, before);
}

BENCHMARK(BM_PicturesTabScrollPage)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorPicturesListScrollPage)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturesTabScrollPageBesideFloor)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] { return TqQtMainExecutor::install(); });
}
