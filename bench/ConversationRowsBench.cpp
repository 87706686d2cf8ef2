// The conversation list at 10,000 conversations, scrolled a page at a time:
// each frame repaints the viewport through the painting delegate, beside
// two floors with as many rows of the same height: the same pieces of a
// row (background, avatar, name, time, summary, badge, divider) painted by
// a delegate written with Qt alone as a careful caller would (the avatar
// rounded once, each text elided and drawn), and a bare QListView whose
// delegate draws one short text, the row's name. Reports the median and worst frame and
// the rows painted per frame (visible rows only);
// BM_ConversationListScrollPageBesideFloors steps the list and both floors
// in turn and prints `ratio` (against the bare list; goal at most 1.5) and
// `careful_ratio` (against the careful delegate). Also the cost of a new
// message that moves a row from the bottom of the list to the top, with its
// repaint. Offscreen, with a main of its own that makes the application
// object.

#include <benchmark/benchmark.h>

#include <QtCore/QAbstractListModel>
#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "BenchQtMain.h"
#include "BenchQuietPane.h"
#include "BenchSideBySide.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Conversation/TqChatPaneServices.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Conversation/TqConversationRowDelegate.h"
#include "UI/Conversation/TqConversationServices.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqScreenCapture.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

constexpr int kRows = 10000;
constexpr int kRowHeight = 72;
constexpr QSize kWindow(800, 648);  // 600 of list below the 48 reserved
const char* const kDomain = "bench.example";

// Business calls that answer nothing: the rows paint their placeholders.
class QuietServices final : public TqConversationServices {
public:
    void lastMessageByDialogId(const std::string&, const std::shared_ptr<LocalOrganization>&,
                               std::function<void(std::optional<TqModelUserMessage>)>) override {}
    void queryQunMember(
        const std::string&, const std::string&, const std::shared_ptr<LocalOrganization>&,
        std::function<void(std::optional<TqModelGroupMember>, std::int32_t)>) override {}
    void removeConversation(const std::string&,
                            const std::shared_ptr<LocalOrganization>&) override {}
    void groupMemberByUserUniId(const std::string&, const std::string&,
                                const std::shared_ptr<LocalOrganization>&,
                                std::function<void(std::optional<TqModelGroupMember>)>) override {}
    void getImageByResId(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         std::function<void(std::optional<TqResourceImage>)>) override {}
    void updateUnReadNum(std::uint64_t, const std::string&) override {}
    void markDialogBeenRead(const std::string&,
                            const std::shared_ptr<LocalOrganization>&) override {}
    void queryUserDialog(const std::string&, const std::shared_ptr<LocalOrganization>&) override {}
    void queryQunList(const std::string&, const std::shared_ptr<LocalOrganization>&) override {}
    void addTopDialog(const std::string&, const std::shared_ptr<LocalOrganization>&,
                      std::function<void(std::int32_t, std::int32_t)>) override {}
    void deleteTopDialog(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         std::function<void(std::int32_t)>) override {}
    std::string takeWebUrlDialogId() override { return {}; }
    void openChatWithInfo(const TqOpenConversationEvent&,
                          const std::shared_ptr<LocalOrganization>&) override {}
    void alertInfo(const std::string&, const std::string&) override {}
};

// Each conversation's summary differs from its neighbours', as in a real
// list: no row can reuse another's shaped text.
std::string summaryAt(std::uint64_t time) {
    return "第" + std::to_string(time / 60'000 % 100'000) + "号：明天上午十点的会议改到三楼会议室";
}

std::shared_ptr<const TqModelUserMessage> messageAt(std::uint64_t time) {
    auto message = std::make_shared<TqModelUserMessage>();
    message->sendTime = time;
    message->direction = 1;
    message->message = summaryAt(time);
    return message;
}

constexpr std::uint64_t kConversationsNow = 1'800'000'000'000;

std::vector<TqModelConversation> conversations() {
    std::vector<TqModelConversation> rows;
    rows.reserve(kRows);
    const std::uint64_t now = kConversationsNow;
    for (int i = 0; i < kRows; ++i) {
        TqModelConversation model;
        model.dialogId = "u" + std::to_string(i) + "@" + kDomain;
        model.name = "同事 " + std::to_string(i);
        model.dialogType = 2;
        model.topFlag = i < 3 ? 1 : 0;
        model.unReadCount = i % 5;
        model.lastMsg = messageAt(now - static_cast<std::uint64_t>(i) * 60'000);
        rows.push_back(std::move(model));
    }
    return rows;
}

// Runs the paint a scroll asked for, as the next frame would.
void paintNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); }

struct ConversationList {
    QWidget window;
    std::unique_ptr<TqConversionViewController> controller;

    ConversationList() {
        auto holder = std::make_shared<TqConversationMgr>(
            [](const std::shared_ptr<LocalOrganization>&,
               std::function<void(std::vector<TqModelConversation>)> cb) { cb(conversations()); });
        controller = std::make_unique<TqConversionViewController>(
            std::make_shared<QuietServices>(), holder,
            std::make_shared<tqbench::QuietPaneServices>());
        controller->setSvrOrg(
            std::make_shared<LocalOrganization>(TqOrganization::organizationWithDomain(kDomain)));
        window.resize(kWindow);
        QWidget* view = controller->view();
        view->setParent(&window);
        view->setGeometry(window.rect());
        window.show();
        QCoreApplication::processEvents();
        paintNow();
    }
    QListView* list() const { return controller->conversationTable(); }
    std::uint64_t paints() const { return controller->rowDelegate()->paintCount(); }
};

// The floor: the same number of rows, same height, a trivial delegate that
// shows each row's name, as a bare list of the conversations would (every
// row a text of its own, as ours shows).
class FloorModel final : public QAbstractListModel {
public:
    FloorModel() {
        names.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            names.push_back(QStringLiteral("同事 %1").arg(i));
        }
    }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kRows; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(names[static_cast<std::size_t>(index.row())])
                                       : QVariant();
    }
    std::vector<QString> names;
};

class FloorDelegate final : public QStyledItemDelegate {
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        ++paints;
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {250, kRowHeight};
    }
    mutable std::uint64_t paints = 0;
};

struct FloorList {
    QWidget window;
    QListView* view = new QListView(&window);
    FloorModel model;
    FloorDelegate delegate;

    FloorList() {
        window.resize(kWindow);
        view->setGeometry(0, 48, 250, kWindow.height() - 48);
        view->setUniformItemSizes(true);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setItemDelegate(&delegate);
        view->setModel(&model);
        window.show();
        QCoreApplication::processEvents();
        paintNow();
    }
    QListView* list() const { return view; }
    std::uint64_t paints() const { return delegate.paints; }
};

// The floor that paints what a conversation row shows, with Qt alone, as a
// careful caller would: the avatar rounded and scaled once, the texts of
// each row made once, elided and drawn in their fields.
struct FloorRow {
    QString name;
    QString time;
    QString summary;
    QString badge;
};

class CarefulModel final : public QAbstractListModel {
public:
    CarefulModel() {
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            const int minutes = (24 * 60 + 600 - i) % (24 * 60);
            rows.push_back({QStringLiteral("同事 %1").arg(i),
                            QStringLiteral("%1:%2")
                                .arg(minutes / 60, 2, 10, QChar('0'))
                                .arg(minutes % 60, 2, 10, QChar('0')),
                            QString::fromStdString(summaryAt(
                                kConversationsNow - static_cast<std::uint64_t>(i) * 60'000)),
                            i % 5 == 0 ? QString() : QString::number(i % 5)});
        }
    }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kRows; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    std::vector<FloorRow> rows;
};

class CarefulDelegate final : public QStyledItemDelegate {
public:
    explicit CarefulDelegate(const CarefulModel& model) : model_(model) {
        QImage square(88, 88, QImage::Format_ARGB32_Premultiplied);
        square.fill(QColor(70, 130, 220));
        avatar_ = QImage(44, 44, QImage::Format_ARGB32_Premultiplied);
        avatar_.fill(Qt::transparent);
        QPainter onto(&avatar_);
        onto.setRenderHint(QPainter::Antialiasing);
        onto.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, 44, 44), 3, 3);
        onto.setClipPath(clip);
        onto.drawImage(QRectF(0, 0, 44, 44), square);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        ++paints;
        const FloorRow& row = model_.rows[static_cast<std::size_t>(index.row())];
        const QRect r = option.rect;
        painter->fillRect(r, Qt::white);
        painter->fillRect(QRect(r.x() + 12, r.bottom(), r.width(), 1), QColor(235, 235, 239));
        painter->drawImage(r.x() + 12, r.y() + 14, avatar_);
        const qreal right = r.right() + 1 - 12;
        const qreal timeWidth = timeMetrics_.horizontalAdvance(row.time);
        painter->setFont(smallFont_);
        painter->setPen(QColor(170, 170, 170));
        painter->drawText(QRectF(right - timeWidth, r.y() + 14, timeWidth, 20),
                          Qt::AlignRight | Qt::AlignVCenter, row.time);
        const QRectF name(r.x() + 66, r.y() + 14, right - timeWidth - 6 - (r.x() + 66), 20);
        painter->setFont(nameFont_);
        painter->setPen(QColor(0x33, 0x33, 0x33));
        painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics_.elidedText(row.name, Qt::ElideRight, name.width()));
        const QRectF summary(r.x() + 66, r.y() + 72 - 15 - 18, right - (r.x() + 66), 18);
        painter->setFont(smallFont_);
        painter->setPen(QColor(170, 170, 170));
        painter->drawText(summary, Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics_.elidedText(row.summary, Qt::ElideRight, summary.width()));
        if (!row.badge.isEmpty()) {
            const QRectF badge(r.x() + 12 + 44 - 9, r.y() + 14 - 7, 16, 16);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(242, 65, 66));
            painter->drawRoundedRect(badge, 8, 8);
            painter->setFont(badgeFont_);
            painter->setPen(Qt::white);
            painter->drawText(badge, Qt::AlignCenter, row.badge);
            painter->restore();
        }
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {250, kRowHeight};
    }
    mutable std::uint64_t paints = 0;

private:
    const CarefulModel& model_;
    QImage avatar_;
    QFont nameFont_ = tq::kitFont(14);
    QFont smallFont_ = tq::kitFont(12);
    QFont badgeFont_ = tq::kitFont(11, QFont::Bold);
    QFontMetricsF nameMetrics_{nameFont_};
    QFontMetricsF smallMetrics_{smallFont_};
    QFontMetricsF timeMetrics_{smallFont_};
};

struct CarefulList {
    QWidget window;
    QListView* view = new QListView(&window);
    CarefulModel model;
    CarefulDelegate delegate{model};

    CarefulList() {
        window.resize(kWindow);
        view->setGeometry(0, 48, 250, kWindow.height() - 48);
        view->setUniformItemSizes(true);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setItemDelegate(&delegate);
        view->setModel(&model);
        window.show();
        QCoreApplication::processEvents();
        paintNow();
    }
    QListView* list() const { return view; }
    std::uint64_t paints() const { return delegate.paints; }
};

// A page down per frame, back to the top at the end; each frame timed.
template <class List>
void scrollPages(benchmark::State& state) {
    List list;
    const std::uint64_t paintsBefore = list.paints();
    tqbench::scrollPagesTimed(state, *list.list(), paintNow);
    state.counters["paints_per_frame"] =
        static_cast<double>(list.paints() - paintsBefore) / static_cast<double>(state.iterations());
    state.counters["rows"] = kRows;
}

void BM_ConversationListScrollPage(benchmark::State& state) {
    scrollPages<ConversationList>(state);
}
void BM_FloorListViewScrollPage(benchmark::State& state) { scrollPages<FloorList>(state); }
void BM_CarefulDelegateScrollPage(benchmark::State& state) { scrollPages<CarefulList>(state); }

// One page down (back to the top past the end) and its paint.
std::function<void()> pageDown(QListView* list) {
    return [list] {
        QScrollBar* bar = list->verticalScrollBar();
        const int next = bar->value() + list->viewport()->height();
        bar->setValue(next > bar->maximum() ? 0 : next);
        paintNow();
    };
}

// The list and both floors stepped in turn: `ratio` against the bare list,
// `careful_ratio` against the careful delegate.
void BM_ConversationListScrollPageBesideFloors(benchmark::State& state) {
    ConversationList ours;
    CarefulList careful;
    FloorList bare;
    tqbench::SideBySide().run(
        state, pageDown(ours.list()),
        {{"floor", pageDown(bare.list())}, {"careful", pageDown(careful.list())}});
}

// A new message for the oldest unpinned conversation: its row moves to the
// first unpinned place and the view repaints.
void BM_ConversationNewMessageMovesRow(benchmark::State& state) {
    ConversationList list;
    std::uint64_t time = 1'900'000'000'000;
    for (auto _ : state) {
        const auto& rows = list.controller->conversationList()->conversionList();
        TqModelConversation update;
        update.dialogId = rows.back()->conversationModel.dialogId;
        update.unReadCount = 1;
        update.lastMsg = messageAt(++time);
        TqNotification::post(
            kDomain, TqUpdateConversationEvent{{update}, TqConversationUpdate::newMessages});
        paintNow();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ConversationListScrollPage)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorListViewScrollPage)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarefulDelegateScrollPage)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConversationListScrollPageBesideFloors)
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConversationNewMessageMovesRow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] { return TqQtMainExecutor::install(); });
}
