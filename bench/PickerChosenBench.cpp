// The member picker's chosen list, beside its floor in the same run: one
// member of a wholly chosen department of N loaded members (5,000 at full
// size) unchosen, so that the department breaks up: N - 1 entries
// appended, their rows inserted in one update and the visible ones
// painted, count and label shown; beside as many rows appended to a bare
// QStandardItemModel shown in a QListView of the same row height.
// Offscreen, with a main of its own that makes the application object; the
// small sizes are the smoke's.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QListView>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchAvatarPictures.h"
#include "BenchQtMain.h"
#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqGroupCreateServices.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

constexpr const char* kChosenBenchDomain = "bench.example";

// Runs the pending events first, then delivers any UpdateRequest still posted to any widget (a
// null receiver means all of them). Repaints are thus done on return instead of waiting for a
// later turn of the loop, and a clock read after this call includes the painting.
void chosenBenchPaintNow() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// Returns seconds as a double, the unit SetIterationTime takes; the steady clock keeps a change of
// system time out of the result.
double chosenBenchSeconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The directory's answers kept for the benchmark to give.
class ChosenBenchDirectory final : public TqContactsServices {
public:
    void getOrganizationStructById(std::int64_t, const Org&, StructCallback) override {}
    // Keeps the callback instead of answering, so the rig decides when the root arrives.
    void getRootOrgStructWithOrg(const Org&, StructCallback cb) override { root = std::move(cb); }
    // A later request replaces the callback kept before it, so only the latest one can be
    // answered. The rig relies on this: it answers for the root's children first, then for the
    // department's members once the row is expanded.
    void childrenOrgStructWithParent(const TqModelOrgStruct&, const Org&,
                                     ChildrenCallback cb) override {
        children = std::move(cb);
    }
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
    TqResImageSource* imageSource() override { return &pictures; }

    StructCallback root;
    ChildrenCallback children;
    tqbench::NoAvatarPictures pictures;
};

// The picker's own calls: no limit, every department's count cached.
class ChosenBenchServices final : public TqGroupCreateServices {
public:
    // Hands out the same directory each time, so the callbacks the picker leaves there are the
    // ones ChosenRig finds through services->directory.
    std::shared_ptr<TqContactsServices> sourceServices() override { return directory; }
    void queryMemberOrgAuthority(const std::optional<std::string>&, const Org&,
                                 AuthorityCallback) override {}
    void queryMyPayAccount(const Org&, PayAccountCallback) override {}
    void queryModifiedStruct(const Org&) override {}
    // Gives the same number at once for whichever node is asked about and never uses the callback.
    // That suits this tree, where the one department holds all the members the root has.
    std::optional<std::int32_t> countOrgMembersByStruct(const TqModelOrgStruct&, const Org&,
                                                        CountCallback) override {
        return members;
    }

    std::shared_ptr<ChosenBenchDirectory> directory = std::make_shared<ChosenBenchDirectory>();
    // ChosenRig sets this before it builds the picker, so a count asked for during construction is
    // already right.
    std::int32_t members = 0;
};

// Also makes the root node, which differs only in its id, name and code. Codes nest by prefix:
// root "00", department "0001", members "0001" followed by their id.
TqModelOrgStruct chosenBenchDepartment(std::int64_t id, const std::string& name,
                                       const std::string& code) {
    TqModelOrgStruct node;
    node.structId = id;
    node.type = TqModelOrgStruct::kDepartment;
    node.name = name;
    node.queryCode = code;
    return node;
}

std::vector<TqModelOrgStruct> chosenBenchMembers(int count) {
    std::vector<TqModelOrgStruct> made;
    made.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TqModelOrgStruct entry;
        entry.structId = 100000 + i;
        entry.type = TqModelOrgStruct::kMemberEntry;
        entry.queryCode = "0001" + std::to_string(100000 + i);
        TqModelOrgMember member;
        member.userUniId = "m" + std::to_string(i) + "@" + kChosenBenchDomain;
        member.name = "王芳" + std::to_string(i % 100);
        member.photoResId = "bench-photo";
        // Entries 0, 5, 10 and so on get 0, a fifth of the list; entry 0, the one the benchmark
        // unchooses, is among them.
        member.registered = i % 5 == 0 ? 0 : 1;
        entry.orgMember = std::move(member);
        made.push_back(std::move(entry));
    }
    return made;
}

// The picker in mode 0 on its organisation tab: one department of N
// members loaded and chosen whole.
struct ChosenRig {
    std::shared_ptr<ChosenBenchServices> services = std::make_shared<ChosenBenchServices>();
    std::unique_ptr<TqGroupCreateWindowController> picker;

    // Answers and paints alternate because each answer must find the callback of the request
    // before it. The dialog is shown first so that the later paints have a visible window to work
    // on.
    explicit ChosenRig(int count) {
        services->members = count;
        picker = std::make_unique<TqGroupCreateWindowController>(
            0, std::nullopt, std::nullopt,
            std::make_shared<LocalOrganization>(
                TqOrganization::organizationWithDomain(kChosenBenchDomain)),
            services);
        picker->dialog()->show();
        picker->onButtonOrgClicked();
        chosenBenchPaintNow();
        // No events run between this call and the next, so the directory must hold the children
        // callback by the time this one returns.
        services->directory->root(chosenBenchDepartment(1, "本甲科技", "00"));
        // Members are the first argument and departments the second: here no members and one
        // department, below all the members and no departments.
        services->directory->children({}, {chosenBenchDepartment(2, "研发部", "0001")}, 0,
                                      std::nullopt);
        chosenBenchPaintNow();
        TqOutlineView* view = picker->orgViewController()->orgOutlineView();
        // Expanding the row is what asks for the department's children and replaces the kept
        // callback, so the members below must not be delivered before it.
        view->expand(view->itemAtRow(0));
        chosenBenchPaintNow();
        services->directory->children(chosenBenchMembers(count), {}, 0, std::nullopt);
        chosenBenchPaintNow();
        // Chooses the department through the button's handler, so the chosen list is filled by the
        // controller's own path and not by setting flags here.
        picker->orgViewController()->orgStructImageBtnClicked(department());
        chosenBenchPaintNow();
    }
    ~ChosenRig() { picker->dialog()->hide(); }
    // The reference points into the picker's tree: it needs the root's children to have been
    // delivered and the picker to be alive.
    TqGroupCreateOrgItem& department() const {
        return picker->orgViewController()->rootItem()->child(0);
    }
};

// Only the break-up and its painting are timed. Building the rig comes before the clock starts,
// and checking and destroying it come after the time is recorded.
void BM_PickerChosenBreakUp(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Breaking up the department uses up the chosen state, so each iteration needs a new rig.
        ChosenRig rig(count);
        // A department chosen whole is a single entry, whatever its size. Any other number means
        // the setup failed and the time would measure something else.
        if (rig.picker->chosenList().size() != 1) {
            state.SkipWithError("the department was not chosen");
            break;
        }
        TqGroupCreateOrgItem& member = rig.department().child(0);
        const auto started = std::chrono::steady_clock::now();
        // The outline's click on the member: it and the department turn to
        // 0, then the window breaks the department up.
        member.selectType = 0;
        rig.department().selectType = 0;
        rig.picker->orgMemberOrStructUnselected(member.orgStruct(), &rig.department());
        chosenBenchPaintNow();
        state.SetIterationTime(chosenBenchSeconds(started));
        // With 5,000 members the table must show 4,999 rows. The check follows SetIterationTime,
        // so it costs the result nothing.
        if (rig.picker->rightTable()->numberOfRows() != count - 1) {
            state.SkipWithError("the break-up listed the wrong rows");
        }
    }
    state.counters["members"] = static_cast<double>(count);
}

// The floor: a bare model shown in a list view of the picker's height and
// row height, given as many rows in one append.
struct ChosenFloor {
    QWidget window;
    // The window owns the view as its parent, so the view needs no delete of its own.
    QListView* view = new QListView(&window);
    QStandardItemModel model;

    // The empty window is shown and painted here, which keeps the cost of a first show out of the
    // timed append.
    ChosenFloor() {
        window.resize(TqGroupCreateWindowController::kContentWidth,
                      TqGroupCreateWindowController::kContentHeight);
        view->setGeometry(TqGroupCreateWindowController::kLeftWidth + 1, 44, 309, 386);
        // Lets the view take one item's size for all rows instead of asking each of the thousands.
        view->setUniformItemSizes(true);
        view->setModel(&model);
        window.show();
        chosenBenchPaintNow();
    }
    // Each entry must carry an orgMember, as those of chosenBenchMembers do, because it is read
    // unchecked. The items are plain allocations that belong to the caller until appendRows hands
    // them to the model.
    static QList<QStandardItem*> rows(const std::vector<TqModelOrgStruct>& entries) {
        QList<QStandardItem*> made;
        made.reserve(static_cast<qsizetype>(entries.size()));
        for (const TqModelOrgStruct& entry : entries) {
            auto* item = new QStandardItem(
                QString::fromStdString(entry.orgMember->name.value_or(std::string())));
            item->setSizeHint(QSize(-1, TqGroupCreateWindowController::kRowHeight));
            made.append(item);
        }
        return made;
    }
};

void BM_FloorListViewAppendRows(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // One fewer than the argument, to match the N - 1 rows left by the break-up: 99 for 100, 4,999
    // for 5,000. The entries are built once, outside the timing.
    auto members = chosenBenchMembers(count - 1);
    for (auto _ : state) {
        ChosenFloor floor;
        const auto started = std::chrono::steady_clock::now();
        // Making the items is inside the timed part, along with their insertion into the model.
        floor.model.invisibleRootItem()->appendRows(ChosenFloor::rows(members));
        // Moves to the end of the list, so the rows painted next are the last ones.
        floor.view->scrollToBottom();
        chosenBenchPaintNow();
        state.SetIterationTime(chosenBenchSeconds(started));
    }
    // Reports N and not the N - 1 rows appended, so the figure lines up with the picker's.
    state.counters["members"] = static_cast<double>(count);
}

// The count is fixed because the setup is untimed: left to itself, the library would repeat the
// costly rig until the manual times added up to its minimum. UseManualTime makes it report the
// values given to SetIterationTime.
BENCHMARK(BM_PickerChosenBreakUp)
    ->Arg(100)
    ->Arg(5000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorListViewAppendRows)
    ->Arg(100)
    ->Arg(5000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The lambda delays the install until qtBenchMain calls it, and hands its result back there.
int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] { return TqQtMainExecutor::install(); });
}
