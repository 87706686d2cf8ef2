// The member picker's two remaining sources, each beside its floor in the
// same run:
// - the organisation outline: a department of N members (20,000 at full
//   size) expanded, from the directory's answer to the rows painted, beside
//   a QTreeView over a QStandardItemModel given the answer's children
//   (name, height) in one append; then that department chosen (its state
//   pushed to the N loaded rows, the cells on screen redrawn), beside one
//   value set in each of the bare model's N items and the viewport
//   repainted;
// - the search list: a page of 30 hits from a searcher appended to N listed
//   rows (3,000 at full size), painted, the highlight kept, beside 30 rows
//   appended to a QStandardItemModel of N rows shown in a QListView of the
//   same row height.
// Offscreen, with a main of its own that makes the application object; the
// small sizes are the smoke's.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QListView>
#include <QtWidgets/QTreeView>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchAvatarPictures.h"
#include "BenchQtMain.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Searcher/FTSProtocol.h"
#include "Business/Searcher/TqSearcherFactories.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqGroupCreateOrgViewController.h"
#include "UI/Contacts/TqGroupCreateSearchViewController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

// Times two picker controllers against plain Qt views by playing the service behind them. The
// fakes keep the callback of a request instead of answering, so a benchmark builds a rig off the
// clock, starts the clock, invokes the kept callback and forces the paint before reading the
// clock. The order matters: a callback slot is filled only once the controller has asked, so each
// rig drives its controller up to the request that the timed step answers. Rigs and floors share
// this window size, which gives both sides of a pair the same area to paint.
constexpr QSize kSourcesBenchWindow(340, 540);
// Shared by the organisation and the user ids, so the generated people belong to the domain the
// controllers are set to.
constexpr const char* kSourcesBenchDomain = "bench.example";

// Painting is normally deferred to the event loop, so this brings it inside the measured span. The
// first call delivers what is waiting; the second flushes, for all receivers, update requests
// posted meanwhile. Without it a timed step could end before its rows were drawn.
void sourcesBenchPaintNow() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

std::shared_ptr<LocalOrganization> sourcesBenchOrg() {
    return std::make_shared<LocalOrganization>(
        TqOrganization::organizationWithDomain(kSourcesBenchDomain));
}

// The directory's answers kept for the benchmark to give.
class SourcesBenchDirectory final : public TqContactsServices {
public:
    void getOrganizationStructById(std::int64_t, const Org&, StructCallback) override {}
    // Only the latest request is kept, here and for the children: a new one replaces the callback
    // before it, so an answer goes to whoever asked last.
    void getRootOrgStructWithOrg(const Org&, StructCallback cb) override { root = std::move(cb); }
    void childrenOrgStructWithParent(const TqModelOrgStruct&, const Org&,
                                     ChildrenCallback cb) override {
        children = std::move(cb);
    }
    // Reports zero at once and drops the callback, so no member count arrives later to disturb a
    // timed step.
    std::int32_t countOrgMembersByStruct(const TqModelOrgStruct&, const Org&,
                                         CountCallback) override {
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
    // Points into this object, so the directory has to outlive whatever draws with the source. The
    // rigs hold it by shared pointer and hand the same pointer to the controller.
    TqResImageSource* imageSource() override { return &pictures; }

    StructCallback root;
    ChildrenCallback children;
    tqbench::NoAvatarPictures pictures;
};

// A window that accepts everything and holds nothing.
class SourcesBenchWindow final : public TqGroupCreateOrgDelegate,
                                 public TqGroupCreateSearchDelegate {
public:
    void orgMemberSelected(const TqModelOrgStruct&) override {}
    // True accepts the department; the questions below answer false or 0, so no row starts out
    // chosen or locked by the window.
    bool orgStructSelected(const TqModelOrgStruct&) override { return true; }
    void orgMemberOrStructUnselected(const TqModelOrgStruct&,
                                     const TqGroupCreateOrgItem*) override {}
    bool isMemberAllwaysSelected(const std::string&) override { return false; }
    bool isStructAllwaysNoneSelected(const TqModelOrgStruct&) override { return false; }
    std::int32_t codeMemberSelectedType(const std::string&) override { return 0; }
    bool isStructSelected(const TqModelOrgStruct&) override { return false; }
    void contactSearchSelected(const TqModelContact&, std::int32_t) override {}
    void contactSearchUnselected(const std::string&) override {}
    void orgMemberSearchSelected(const TqModelOrgStruct&) override {}
    void orgMemberSearchUnselected(const TqModelOrgStruct&) override {}
};

// Leaves `orgMember` unset, so a node made here must not be given to `OutlineFloor::rows`, which
// reads that field unchecked.
TqModelOrgStruct sourcesBenchDepartment(std::int64_t id, const std::string& name) {
    TqModelOrgStruct node;
    node.structId = id;
    node.type = TqModelOrgStruct::kDepartment;
    node.name = name;
    return node;
}

// Ids start at 100000, clear of the ids 1 and 2 the rig gives its departments. Names repeat every
// 100 entries while user ids stay unique: entries 0 and 100 are both 王芳0, but m0 and m100. Every
// fifth entry is unregistered, so 100 members hold 20 with 0 and 80 with 1, and both kinds appear
// among the painted rows.
std::vector<TqModelOrgStruct> sourcesBenchMembers(int count) {
    std::vector<TqModelOrgStruct> made;
    made.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TqModelOrgStruct entry;
        entry.structId = 100000 + i;
        entry.type = TqModelOrgStruct::kMemberEntry;
        TqModelOrgMember member;
        member.userUniId = "m" + std::to_string(i) + "@" + kSourcesBenchDomain;
        member.name = "王芳" + std::to_string(i % 100);
        member.path = "本甲科技-研发部";
        member.photoResId = "bench-photo";
        member.registered = i % 5 == 0 ? 0 : 1;
        entry.orgMember = std::move(member);
        made.push_back(std::move(entry));
    }
    return made;
}

// The result is in seconds, the default period of `duration<double>` and the unit
// `SetIterationTime` takes: a 12 ms step gives 0.012. The millisecond unit at the registrations
// affects only the report.
double sourcesBenchMillis(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// --- The outline ---

// The outline with the root and one top-level department, expanded and
// waiting for its children.
struct OutlineRig {
    // Members are destroyed in reverse order, so the outline goes first, while the picker it
    // points to as its delegate, the directory and the window still exist. Keep `outline` last.
    QWidget window;
    std::shared_ptr<SourcesBenchDirectory> directory = std::make_shared<SourcesBenchDirectory>();
    SourcesBenchWindow picker;
    std::unique_ptr<TqGroupCreateOrgViewController> outline;

    OutlineRig() {
        outline = std::make_unique<TqGroupCreateOrgViewController>(directory);
        outline->setSvrOrg(sourcesBenchOrg());
        outline->setDelegate(&picker);
        window.resize(kSourcesBenchWindow);
        outline->view()->setParent(&window);
        outline->view()->setGeometry(window.rect());
        window.show();
        sourcesBenchPaintNow();
        // The answers follow the order of the requests: the root first, then its children. In the
        // children's answer members come first and sub-departments second, so this one carries no
        // members and one department.
        directory->root(sourcesBenchDepartment(1, "本甲科技"));
        directory->children({}, {sourcesBenchDepartment(2, "研发部")}, 0, std::nullopt);
        sourcesBenchPaintNow();
        TqOutlineView* view = outline->orgOutlineView();
        // Expanding makes the outline ask for the department's children, which refills
        // `directory->children`. The benchmarks answer that request, so it has to be made before
        // the constructor ends.
        view->expand(view->itemAtRow(0));
        sourcesBenchPaintNow();
    }
    // Looked up in the tree at each call; valid only once the constructor has answered the root
    // and its children.
    TqGroupCreateOrgItem& department() const { return outline->rootItem()->child(0); }
};

// A department can receive its first children only once, so each pass builds a new rig. That work,
// the copy of the members and the teardown fall outside the two clock readings; the answer itself
// is moved in.
void BM_PickerOutlineExpandDepartment(benchmark::State& state) {
    const auto members = sourcesBenchMembers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        OutlineRig rig;
        auto answer = members;
        const auto started = std::chrono::steady_clock::now();
        rig.directory->children(std::move(answer), {}, 0, std::nullopt);
        sourcesBenchPaintNow();
        state.SetIterationTime(sourcesBenchMillis(started));
    }
    state.counters["members"] = static_cast<double>(state.range(0));
}

// One loaded rig serves all passes, since choosing can be undone.
void BM_PickerOutlineChooseDepartment(benchmark::State& state) {
    OutlineRig rig;
    rig.directory->children(sourcesBenchMembers(static_cast<int>(state.range(0))), {}, 0,
                            std::nullopt);
    sourcesBenchPaintNow();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        rig.outline->orgStructImageBtnClicked(rig.department());
        sourcesBenchPaintNow();
        state.SetIterationTime(sourcesBenchMillis(started));
        // Undone and painted after the time is recorded, so each timed click is a choice and never
        // an unchoice, and starts with no repaint left over.
        rig.outline->orgStructImageBtnClicked(rig.department());  // unchosen again
        sourcesBenchPaintNow();
    }
    state.counters["members"] = static_cast<double>(state.range(0));
}

// The floor: a tree over a bare model, the department expanded.
struct OutlineFloor {
    // The window owns the view as its child, and the model owns the department once it is
    // appended. The model is declared after the window and so is destroyed before it.
    QWidget window;
    QTreeView* view = new QTreeView(&window);
    QStandardItemModel model;
    QStandardItem* department = new QStandardItem(QStringLiteral("研发部"));

    OutlineFloor() {
        window.resize(kSourcesBenchWindow);
        view->setGeometry(window.rect());
        view->setHeaderHidden(true);
        department->setSizeHint(QSize(-1, TqGroupCreateOrgModel::kDepartmentHeight));
        model.appendRow(department);
        view->setModel(&model);
        window.show();
        sourcesBenchPaintNow();
        // Expanded while still empty, so the rows appended later are laid out and painted in the
        // timed step, as in the outline.
        view->expand(department->index());
        sourcesBenchPaintNow();
    }
    // The answer's entries as the bare model's rows: name and height.
    static QList<QStandardItem*> rows(const std::vector<TqModelOrgStruct>& entries) {
        QList<QStandardItem*> made;
        made.reserve(static_cast<qsizetype>(entries.size()));
        for (const TqModelOrgStruct& entry : entries) {
            auto* item = new QStandardItem(
                QString::fromStdString(entry.orgMember->name.value_or(std::string())));
            item->setSizeHint(QSize(-1, TqGroupCreateOrgModel::kMemberHeight));
            made.append(item);
        }
        return made;
    }
};

void BM_FloorTreeViewExpandDepartment(benchmark::State& state) {
    const auto members = sourcesBenchMembers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        OutlineFloor floor;
        const auto started = std::chrono::steady_clock::now();
        // The items are made inside the timed span, so the floor pays for building its rows as
        // well as for inserting them.
        floor.department->appendRows(OutlineFloor::rows(members));
        sourcesBenchPaintNow();
        state.SetIterationTime(sourcesBenchMillis(started));
    }
    state.counters["members"] = static_cast<double>(state.range(0));
}

void BM_FloorTreeViewChooseDepartment(benchmark::State& state) {
    OutlineFloor floor;
    const int count = static_cast<int>(state.range(0));
    floor.department->appendRows(OutlineFloor::rows(sourcesBenchMembers(count)));
    sourcesBenchPaintNow();
    int value = 0;
    for (auto _ : state) {
        // Alternates 1, 0, 1, and so on, because `QStandardItem` ignores a value equal to the one
        // it holds: a constant would make every pass after the first nearly free.
        value = 1 - value;
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            floor.department->child(i)->setData(value, Qt::UserRole + 1);
        }
        // Marks the whole viewport dirty, so the visible rows are redrawn whatever the view makes
        // of a change in a custom role.
        floor.view->viewport()->update();
        sourcesBenchPaintNow();
        state.SetIterationTime(sourcesBenchMillis(started));
    }
    state.counters["members"] = static_cast<double>(state.range(0));
}

// --- The search list ---

// A searcher whose one search waits for the benchmark's answer.
class SourcesBenchSearcher final : public FTSProtocol {
public:
    // The same key the rig registers its factory under.
    std::uint64_t searchType() const override { return kContacts; }
    // Keeps the callback alone and ignores the query, so the benchmark decides when the hits
    // arrive and which they are.
    void search(std::string, std::int64_t, std::int64_t, std::optional<std::string>, std::string,
                DataCallBack cb) override {
        pending = std::move(cb);
    }
    DataCallBack pending;
};

// Numbering from `first` keeps pages apart: with 100 rows listed, the page holds s100 to s129
// after s0 to s99. Names may repeat across pages, ids do not. The last argument of each hit is the
// text the rig searches for.
std::vector<TqFTSResultModel> sourcesBenchHits(int first, int count) {
    std::vector<TqFTSResultModel> hits;
    hits.reserve(static_cast<std::size_t>(count));
    for (int i = first; i < first + count; ++i) {
        TqModelOrgMember member;
        member.userUniId = "s" + std::to_string(i) + "@" + kSourcesBenchDomain;
        member.name = "张伟" + std::to_string(i % 100);
        member.path = "本甲科技-市场部";
        member.registered = 1;
        hits.emplace_back(member, "张");
    }
    return hits;
}

// `hasMore` is always true, so no page is announced as the last; `next` is where the following one
// starts, 100 after the first 100 rows and 130 after the page.
TqFTSAnswer sourcesBenchPage(std::vector<TqFTSResultModel> hits, std::int64_t next) {
    TqFTSAnswer answer;
    answer.hits = std::move(hits);
    answer.type = FTSProtocol::kContacts;
    answer.nextStart = next;
    answer.hasMore = true;
    return answer;
}

// The list with N rows of a search, row 5 highlighted, its next page asked.
struct SearchRig {
    // The list is declared last so that it is destroyed first, before the picker it points to as
    // its delegate.
    QWidget window;
    std::shared_ptr<SourcesBenchSearcher> searcher = std::make_shared<SourcesBenchSearcher>();
    SourcesBenchWindow picker;
    std::unique_ptr<TqGroupCreateSearchViewController> list;

    explicit SearchRig(int rows) {
        TqSearcherFactories factories;
        auto kept = searcher;
        // The factory returns the rig's own searcher instead of a new one; otherwise the list's
        // request would land in an object whose `pending` the rig cannot reach.
        factories.set(FTSProtocol::kContacts, [kept] { return kept; });
        list = std::make_unique<TqGroupCreateSearchViewController>(
            std::make_shared<SourcesBenchDirectory>(), factories);
        list->setSvrOrg(sourcesBenchOrg());
        list->setDelegate(&picker);
        window.resize(kSourcesBenchWindow);
        list->view()->setParent(&window);
        list->view()->setGeometry(window.rect());
        window.show();
        sourcesBenchPaintNow();
        list->searchText(QStringLiteral("张"));
        list->fetchHistoryMsg();
        // All N rows arrive as a single first page, which sets up the list without paging through
        // it.
        searcher->pending(sourcesBenchPage(sourcesBenchHits(0, rows), rows));
        // Needs at least six rows; the smallest registered size is 100.
        list->contactTableView()->selectRowIndex(5);
        sourcesBenchPaintNow();
        // Asks for the next page, so `pending` belongs to that request when the benchmark answers
        // it. Without this call it could still be the callback of the first page, already
        // answered.
        list->fetchHistoryMsg();
    }
};

// Each pass needs a list of exactly N rows, so the rig is rebuilt off the clock; reusing it would
// let the list grow by 30 rows a pass.
void BM_PickerSearchListPage(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const auto page = sourcesBenchHits(rows, 30);
    for (auto _ : state) {
        SearchRig rig(rows);
        auto hits = page;
        const auto started = std::chrono::steady_clock::now();
        rig.searcher->pending(sourcesBenchPage(std::move(hits), rows + 30));
        sourcesBenchPaintNow();
        state.SetIterationTime(sourcesBenchMillis(started));
        // Checked after the time is recorded, so it adds nothing to the measurement. An append
        // that reset or shifted the selection would be reported as an error instead of passing as
        // a fast result.
        if (rig.list->contactTableView()->selectedRow() != 5) {
            state.SkipWithError("the highlight moved");
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The floor: a bare model of N rows of the same height in a list view.
struct SearchFloor {
    QWidget window;
    QListView* view = new QListView(&window);
    QStandardItemModel model;

    explicit SearchFloor(int rows) {
        window.resize(kSourcesBenchWindow);
        view->setGeometry(window.rect());
        // Lets the view measure one item and use that size for the rest, which keeps the floor low
        // and holds only because the rows share one height.
        view->setUniformItemSizes(true);
        // Filled before the view is attached, so the view meets the N rows at once; only the later
        // page reaches it as an insertion.
        model.invisibleRootItem()->appendRows(SearchFloor::rows(sourcesBenchHits(0, rows)));
        view->setModel(&model);
        // Row 5 is current here too, so both sides append beneath a highlighted row.
        view->setCurrentIndex(model.index(5, 0));
        window.show();
        sourcesBenchPaintNow();
    }
    // The hits as the bare model's rows: title and height.
    static QList<QStandardItem*> rows(const std::vector<TqFTSResultModel>& hits) {
        QList<QStandardItem*> made;
        made.reserve(static_cast<qsizetype>(hits.size()));
        for (const TqFTSResultModel& hit : hits) {
            auto* item = new QStandardItem(QString::fromStdString(hit.title.value_or("")));
            item->setSizeHint(QSize(-1, TqGroupCreateSearchViewController::kRowHeight));
            made.append(item);
        }
        return made;
    }
};

// Building the 30 items is timed along with the insertion; the list of N rows is made anew
// beforehand, off the clock.
void BM_FloorListViewAppendPage(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const auto page = sourcesBenchHits(rows, 30);
    for (auto _ : state) {
        SearchFloor floor(rows);
        const auto started = std::chrono::steady_clock::now();
        floor.model.invisibleRootItem()->appendRows(SearchFloor::rows(page));
        sourcesBenchPaintNow();
        state.SetIterationTime(sourcesBenchMillis(started));
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// `UseManualTime` makes the library count what `SetIterationTime` reports, leaving out the rig
// built in each pass. The fixed iteration count bounds that untimed work, which an automatic count
// based on measured time would not.
BENCHMARK(BM_PickerOutlineExpandDepartment)
    ->Arg(100)
    ->Arg(20000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Sizes and iterations match the outline's registration above, so the two results compare line by
// line; change them together.
BENCHMARK(BM_FloorTreeViewExpandDepartment)
    ->Arg(100)
    ->Arg(20000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// More passes than the expansion gets, as the rig is loaded once per run and not once per pass.
BENCHMARK(BM_PickerOutlineChooseDepartment)
    ->Arg(100)
    ->Arg(20000)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorTreeViewChooseDepartment)
    ->Arg(100)
    ->Arg(20000)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The page stays at 30 hits while the list grows from 100 to 3000 rows, so a gap between the two
// sizes shows cost that depends on the rows already listed.
BENCHMARK(BM_PickerSearchListPage)
    ->Arg(100)
    ->Arg(3000)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorListViewAppendPage)
    ->Arg(100)
    ->Arg(3000)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The executor's installation is handed over as a callable because no application object exists
// yet at this point; `qtBenchMain` makes it.
int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] { return TqQtMainExecutor::install(); });
}
