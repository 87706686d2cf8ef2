// The organisation page with one department of N members (5,000 at full
// size): from the children answer to the first painted viewport, and a
// frame while scrolling a page at a time through the tile row (median and
// worst), beside the floor: a bare QListView in icon mode over the same
// members, tiles of the same size, a delegate painting one cached picture
// and two lines of text. The members' memory per 1,000 tiles with every
// tile painted once, for both. Offscreen, with a main of its own that
// makes the application object; N = 100 is the cheap size.

#include <benchmark/benchmark.h>

#include <QtCore/QAbstractListModel>
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <malloc.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchAvatarPictures.h"
#include "BenchFrames.h"
#include "BenchQtMain.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Resource/TqResourceCaches.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqOrgMemberTableCellView.h"
#include "UI/Contacts/TqPaintedAvatars.h"
#include "UI/Contacts/TqSubOrgViewController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/Platform/TqAppShell.h"
#include "UI/Platform/TqQtMainThread.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

constexpr QSize kOrgBenchWindow(700, 660);
constexpr const char* kOrgBenchDomain = "bench.example";
// One picture id for all members, so a picture is made once and the memory figure does not grow by
// a picture per tile.
constexpr const char* kOrgBenchPhoto = "bench-photo";

// AddressSanitizer replaces malloc, so glibc's own counters would miss the allocations; its
// runtime is asked instead.
std::size_t orgBenchHeap() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Runs what a change asked for and the paint it scheduled, as the next
// frame would.
void orgBenchPaintNow() {
    // Both calls are needed. The first runs queued calls and layouts, which may post new paint
    // requests; the second delivers those requests at once, and a null receiver means for all
    // objects.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

std::vector<TqModelOrgStruct> orgBenchMembers(int count) {
    std::vector<TqModelOrgStruct> made;
    made.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TqModelOrgStruct entry;
        entry.structId = 100000 + i;
        entry.type = TqModelOrgStruct::kMemberEntry;
        entry.name = "成员" + std::to_string(i);
        TqModelOrgMember member;
        member.userUniId = "m" + std::to_string(i) + "@" + kOrgBenchDomain;
        // Mostly short names, with a longer one every seventh member, so the text to lay out
        // varies.
        member.name = i % 7 == 0 ? "欧阳晓明明" : "王芳" + std::to_string(i % 100);
        member.position = i % 2 ? "高级工程师" : "工程师";
        member.photoResId = kOrgBenchPhoto;
        // One member in five is unregistered, so both states get painted.
        member.registered = i % 5 == 0 ? 0 : 1;
        entry.orgMember = std::move(member);
        made.push_back(std::move(entry));
    }
    return made;
}

// The directory answered by the benchmark: the department at once, the
// children kept for the benchmark to deliver.
class OrgBenchServices final : public TqContactsServices {
public:
    // Answers inside the call, so the page has its department before the call returns.
    void getOrganizationStructById(std::int64_t, const Org&, StructCallback cb) override {
        TqModelOrgStruct node;
        node.structId = 8;
        node.name = "全员";
        node.path = "本甲科技-全员";
        node.code = "1-8";
        cb(node);
    }
    void childrenOrgStructWithParent(const TqModelOrgStruct&, const Org&,
                                     ChildrenCallback cb) override {
        // A later request replaces the callback kept here, so deliver() answers the latest one.
        children = std::move(cb);
    }
    std::int32_t countOrgMembersByStruct(const TqModelOrgStruct&, const Org&,
                                         CountCallback) override {
        // Returns zero straight away and never calls the callback, so no count arrives during a
        // timed pass.
        return 0;
    }
    void orgStructChainWithOrgStruct(const TqModelOrgStruct&, const Org&, ChainCallback) override {}
    void queryModifiedStruct(const Org&, ModifiedCallback) override {}
    bool isHideOrgMemberCount(const Org&) override { return false; }
    std::vector<TqModelConversation> currentConversations(const Org&) override { return {}; }
    void allContactsWithOrg(const Org&, ContactsCallback) override {}
    void showCardDetail(const Org&, QWidget*, const std::string&, const std::string&,
                        const std::string&, const QRect&) override {}
    void hideCardDetail() override {}
    void openChatWithInfo(const TqOpenConversationEvent&, const Org&) override {}
    // The address of a member: it stays valid as long as the services object does.
    TqResImageSource* imageSource() override { return &pictures; }

    ChildrenCallback children;
    tqbench::OneAvatarPictures pictures;
};

// The page in a window, its department answered, its children not yet.
struct OrgPage {
    QWidget window;
    std::shared_ptr<OrgBenchServices> services = std::make_shared<OrgBenchServices>();
    std::unique_ptr<TqSubOrgViewController> page;

    OrgPage() {
        page = std::make_unique<TqSubOrgViewController>(services);
        page->setSvrOrg(std::make_shared<LocalOrganization>(
            TqOrganization::organizationWithDomain(kOrgBenchDomain)));
        window.resize(kOrgBenchWindow);
        QWidget* view = page->view();
        view->setParent(&window);
        view->setGeometry(window.rect());
        window.show();
        // Shows and paints the still empty page now, so that a timed pass starts with the
        // children's arrival and not with the window's first appearance.
        orgBenchPaintNow();
    }
    // Calls the callback kept by the services, so the page must have asked for its children
    // before. No departments are delivered beside the members.
    void deliver(std::vector<TqModelOrgStruct> members) {
        services->children(std::move(members), {}, 0, std::nullopt);
    }
    TqOrgMemberGridView* grid() const {
        // The members' grid is looked for in the table's first row. The result is null when that
        // row has no view or one of another kind, and callers have to check for it.
        auto* cell = dynamic_cast<TqOrgMemberTableCellView*>(page->orgTable()->viewAt(0));
        return cell != nullptr ? cell->memberCollection() : nullptr;
    }
    QAbstractScrollArea& scroller() const { return *page->orgTable(); }
    // The shared picture made (on a worker) and shown.
    void settlePictures() {
        // The worker's result arrives through the event loop, so the loop keeps turning until the
        // picture exists. It ends at once without a grid and gives up after 500 turns.
        for (int i = 0;
             i < 500 && grid() != nullptr && grid()->avatars().picture(kOrgBenchPhoto, 1).isNull();
             ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        orgBenchPaintNow();
    }
};

// The floor: the same members in a bare icon-mode list.
class OrgFloorModel final : public QAbstractListModel {
public:
    explicit OrgFloorModel(std::vector<TqModelOrgStruct> members) : members_(std::move(members)) {}
    int rowCount(const QModelIndex& parent) const override {
        // A flat list: an item has no children, so a valid parent must report zero rows.
        return parent.isValid() ? 0 : static_cast<int>(members_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Relies on every entry having its member, as orgBenchMembers makes them.
        const auto& member = *members_[static_cast<std::size_t>(index.row())].orgMember;
        if (role == Qt::DisplayRole) {
            return QString::fromStdString(member.name.value_or(""));
        }
        // The user role carries the second line of the tile; the delegate below asks for it by the
        // same role.
        if (role == Qt::UserRole) {
            return QString::fromStdString(member.position.value_or(""));
        }
        // An empty value for the other roles leaves the view to its defaults.
        return {};
    }

private:
    std::vector<TqModelOrgStruct> members_;
};

class OrgFloorDelegate final : public QStyledItemDelegate {
public:
    // Made once at the size it is drawn in, so painting a tile neither decodes nor scales.
    OrgFloorDelegate() : picture_(54, 54, QImage::Format_ARGB32_Premultiplied) {
        picture_.fill(QColor(52, 115, 214));
        nameFont_ = tq::kitFont(13);
        positionFont_ = tq::kitFont(12);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The parts are placed from the tile's top left corner: picture from 0 to 54, name from 62
        // to 79, position from 81 to 98, which fits the tile's height of 118.
        const QRect tile = option.rect;
        painter->drawImage(QRect(tile.x() + 10, tile.y(), 54, 54), picture_);
        painter->setFont(nameFont_);
        painter->setPen(QColor(17, 17, 17));
        painter->drawText(QRect(tile.x() + 10, tile.y() + 62, 54, 17), Qt::AlignCenter,
                          index.data().toString());
        painter->setFont(positionFont_);
        painter->setPen(QColor(153, 153, 153));
        painter->drawText(QRect(tile.x() + 10, tile.y() + 81, 54, 17), Qt::AlignCenter,
                          index.data(Qt::UserRole).toString());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The same size as the view's grid, set in OrgFloor; the two have to change together.
        return {84, 118};
    }

private:
    QImage picture_;
    QFont nameFont_;
    QFont positionFont_;
};

// Neither setModel nor setItemDelegate takes ownership, so this struct keeps both objects alive.
// The list view belongs to the window as its child and is deleted with it.
struct OrgFloor {
    QWidget window;
    QListView* view = new QListView(&window);
    OrgFloorDelegate delegate;
    std::unique_ptr<OrgFloorModel> model;

    OrgFloor() {
        window.resize(kOrgBenchWindow);
        // Leaves 50 pixels free at the top, so the list gets 610 of the window's 660.
        view->setGeometry(0, 50, kOrgBenchWindow.width(), kOrgBenchWindow.height() - 50);
        view->setViewMode(QListView::IconMode);
        view->setMovement(QListView::Static);
        view->setResizeMode(QListView::Adjust);
        view->setGridSize(QSize(84, 118));
        // Lets the view assume one size for all items instead of asking for each.
        view->setUniformItemSizes(true);
        // Makes the scroll bar count pixels, which firstPaint relies on when it moves by the
        // viewport's height.
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setItemDelegate(&delegate);
        window.show();
        orgBenchPaintNow();
    }
    void deliver(std::vector<TqModelOrgStruct> members) {
        model = std::make_unique<OrgFloorModel>(std::move(members));
        view->setModel(model.get());
    }
    QAbstractScrollArea& scroller() const { return *view; }
    // No picture is made elsewhere, so a paint is enough. It exists so that the templates below
    // can treat both lists alike.
    void settlePictures() { orgBenchPaintNow(); }
};

// List is OrgPage or OrgFloor; it has to offer deliver, scroller and settlePictures.
template <class List>
void firstPaint(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double perThousand = 0;
    for (auto _ : state) {
        // Building the window and the members stays out of the time. What remains is the delivery
        // and the paint after it.
        state.PauseTiming();
        auto list = std::make_unique<List>();
        auto members = orgBenchMembers(count);
        state.ResumeTiming();
        list->deliver(std::move(members));
        orgBenchPaintNow();
        state.PauseTiming();
        // Teardown and the events it leaves behind are handled before the clock runs again, so
        // they do not fall into the next pass.
        list.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // Memory: the members and every tile painted once.
    {
        auto list = std::make_unique<List>();
        QCoreApplication::processEvents();
        // Taken with the empty window already shown, so the window and an empty view do not count.
        // The members are made after it and do.
        const std::size_t before = orgBenchHeap();
        list->deliver(orgBenchMembers(count));
        orgBenchPaintNow();
        list->settlePictures();
        QScrollBar* bar = list->scroller().verticalScrollBar();
        // Moves down a viewport at a time and paints at each stop, so tiles below the first screen
        // add what they allocate on being painted.
        for (int at = 0; at <= bar->maximum(); at += list->scroller().viewport()->height()) {
            bar->setValue(at);
            orgBenchPaintNow();
        }
        // Growth scaled to 1,000 members: 2,000,000 bytes more for 5,000 members gives 400,000.
        perThousand = static_cast<double>(orgBenchHeap() - before) * 1000.0 / count;
    }
    state.counters["bytes_per_1000_tiles"] = perThousand;
    state.counters["members"] = count;
}

template <class List>
void scrollFrames(benchmark::State& state) {
    List list;
    list.deliver(orgBenchMembers(static_cast<int>(state.range(0))));
    orgBenchPaintNow();
    // Done before the timing, so no frame includes the arrival of the picture.
    list.settlePictures();
    // The paint function is handed over so that moving and painting are timed together, in the
    // same way for both lists.
    tqbench::scrollPagesTimed(state, list.scroller(), orgBenchPaintNow);
    state.counters["members"] = static_cast<double>(state.range(0));
}

void BM_OrgPageFirstPaint(benchmark::State& state) { firstPaint<OrgPage>(state); }
void BM_FloorListViewFirstPaint(benchmark::State& state) { firstPaint<OrgFloor>(state); }
void BM_OrgPageScrollFrame(benchmark::State& state) { scrollFrames<OrgPage>(state); }
void BM_FloorListViewScrollFrame(benchmark::State& state) { scrollFrames<OrgFloor>(state); }

// The number of passes is fixed because the untimed setup of each pass, with up to 5,000 members,
// would otherwise be repeated as often as the library likes.
BENCHMARK(BM_OrgPageFirstPaint)->Arg(100)->Arg(5000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorListViewFirstPaint)
    ->Arg(100)
    ->Arg(5000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrgPageScrollFrame)
    ->Arg(100)
    ->Arg(5000)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorListViewScrollFrame)
    ->Arg(100)
    ->Arg(5000)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// No application object exists yet at this point, so installing the main-thread executor is passed
// on as a function instead of being called here.
int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] { return TqQtMainExecutor::install(); });
}
