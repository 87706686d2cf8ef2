/*
 * Checks how a choice spreads through a department tree: pushDown carries a state to the loaded
 * items below, pushUp and unchooseDepartment clear chosen departments above, and find looks an
 * item up by id. Each parameterised case runs its steps on a fresh tree, then compares the states
 * of the items, written as one string, and the item the last step reported. In those strings 0 is
 * unchosen, 1 chosen and 3 fixed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UI/Contacts/TqGroupCreateOrgItem.h"

namespace {

using Item = TqGroupCreateOrgItem;

// root ─ A ─ a1, a2 (fixed), B ─ b1, C ─ c1
//      └ D ─ d1
// Ids: from the names; every node loaded.
struct OrgTree {
    // Filled from the top down, because a child can be fetched only once its parent's setChildren
    // has run. Members take the first rows, so under A the indexes 2 and 3 are B and C.
    OrgTree() : tree(node("root", false)) {
        // Gives each new item its starting state: 3 for a2, 0 for the rest.
        const auto unchosen = [](const TqModelOrgStruct& n) {
            return n.name == std::string("a2") ? 3 : 0;
        };
        root().setChildren({}, {node("A", false), node("D", false)}, unchosen);
        Item& a = root().child(0);
        a.setChildren({node("a1", true), node("a2", true)}, {node("B", false), node("C", false)},
                      unchosen);
        a.child(2).setChildren({node("b1", true)}, {}, unchosen);
        a.child(3).setChildren({node("c1", true)}, {}, unchosen);
        root().child(1).setChildren({node("d1", true)}, {}, unchosen);
    }

    // Masked to 24 bits, so ids lie between 0 and 16777215. The hash may differ between standard
    // libraries, which is why tests ask idOf instead of writing ids out.
    static std::int64_t idOf(const std::string& name) {
        return static_cast<std::int64_t>(std::hash<std::string>{}(name)&0xffffff);
    }
    static TqModelOrgStruct node(const std::string& name, bool member) {
        TqModelOrgStruct orgStruct;
        orgStruct.name = name;
        orgStruct.structId = idOf(name);
        orgStruct.type = member ? TqModelOrgStruct::kMemberEntry : TqModelOrgStruct::kDepartment;
        return orgStruct;
    }

    Item& root() { return tree.root(); }
    Item& at(const std::string& name) {
        Item* found = tq::orgOutline::find(root(), idOf(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    // "A1 a11 a23 …": every item below the root with its state, depth first.
    std::string states() {
        std::string text;
        // An explicit stack, filled in reverse so that items pop in row order: D and then A go on,
        // A is popped and written, its C, B, a2 and a1 go on top, and a1 is written next.
        std::vector<Item*> pending;
        for (auto it = root().children().rbegin(); it != root().children().rend(); ++it) {
            pending.push_back(&*it);
        }
        while (!pending.empty()) {
            Item* item = pending.back();
            pending.pop_back();
            text += (text.empty() ? "" : " ") + item->orgStruct().name.value_or("") +
                    std::to_string(item->selectType);
            const auto children = item->children();
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                pending.push_back(&*it);
            }
        }
        return text;
    }

    TqGroupCreateOrgTree tree;
};

struct PushCase {
    const char* what;
    // The steps; the last one's answer is the reported item.
    std::function<Item*(OrgTree&)> steps;
    const char* states;
    const char* reported;  // "" for none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PushCase; a failure then shows the description instead of raw bytes.
void PrintTo(const PushCase& c, std::ostream* out) { *out << c.what; }

class TqOrgOutlinePushTest : public ::testing::TestWithParam<PushCase> {};

TEST_P(TqOrgOutlinePushTest, StatesAndTheTopmostChangedItem) {
    OrgTree tree;
    const PushCase& c = GetParam();
    Item* reported = c.steps(tree);
    EXPECT_EQ(tree.states(), c.states);
    EXPECT_EQ(reported != nullptr ? reported->orgStruct().name.value_or("") : std::string(),
              c.reported);
}

using tq::orgOutline::pushDown;
using tq::orgOutline::pushUp;
using tq::orgOutline::unchooseDepartment;

INSTANTIATE_TEST_SUITE_P(
    PlainTree, TqOrgOutlinePushTest,
    ::testing::Values(
        PushCase{"choosing a department marks its loaded descendants, fixed ones stay",
                 [](OrgTree& t) {
                     pushDown(t.at("A"), 1);
                     return nullptr;
                 },
                 "A1 a11 a23 B1 b11 C1 c11 D0 d10", ""},
        PushCase{"unchoosing a member of a chosen department unchooses every chosen one above",
                 [](OrgTree& t) {
                     // b1 goes to 0 and the climb clears B and then A, both at 1, so A is the
                     // topmost change. a1 and the branch under C keep their 1.
                     pushDown(t.at("A"), 1);
                     return pushUp(t.at("b1"), 0);
                 },
                 "A0 a11 a23 B0 b10 C1 c11 D0 d10", "A"},
        PushCase{"a member whose department is not chosen reports its own item",
                 [](OrgTree& t) {
                     // Choosing c1 leaves C at 0, so the later unchoosing finds nothing to clear
                     // above and c1 itself is the topmost change.
                     pushUp(t.at("c1"), 1);
                     return pushUp(t.at("c1"), 0);
                 },
                 "A0 a10 a23 B0 b10 C0 c10 D0 d10", "c1"},
        PushCase{"the climb stops at the first department already unchosen",
                 [](OrgTree& t) {
                     // Only B and b1 are at 1 here; A is already 0, so the climb ends at B.
                     pushDown(t.at("B"), 1);
                     return pushUp(t.at("b1"), 0);
                 },
                 "A0 a10 a23 B0 b10 C0 c10 D0 d10", "B"},
        PushCase{"a nested department reports its highest changed ancestor",
                 [](OrgTree& t) {
                     pushDown(t.at("A"), 1);
                     // Clears C and c1 below it, then A above; a1 and the branch under B stay
                     // chosen.
                     return unchooseDepartment(t.at("C"));
                 },
                 "A0 a11 a23 B1 b11 C0 c10 D0 d10", "A"},
        PushCase{"a top-level department reports none",
                 [](OrgTree& t) {
                     pushDown(t.at("D"), 1);
                     // D and d1 are cleared, but only the root lies above D, so there is no
                     // ancestor to report.
                     return unchooseDepartment(t.at("D"));
                 },
                 "A0 a10 a23 B0 b10 C0 c10 D0 d10", ""},
        PushCase{"choosing every member one by one leaves the department unchosen",
                 [](OrgTree& t) {
                     pushUp(t.at("a1"), 1);
                     pushUp(t.at("a2"), 1);
                     // An upward push of 1 changes just the member and reports nothing, even
                     // though a1 and the fixed a2 now cover A's direct members.
                     return pushUp(t.at("d1"), 1);
                 },
                 "A0 a11 a23 B0 b10 C0 c10 D0 d11", ""},
        PushCase{"a fixed member neither climbs nor changes",
                 [](OrgTree& t) {
                     pushDown(t.at("A"), 1);
                     return pushUp(t.at("a2"), 0);
                 },
                 "A1 a11 a23 B1 b11 C1 c11 D0 d10", ""},
        PushCase{"a push stops below an item already in the state",
                 [](OrgTree& t) {
                     pushDown(t.at("A"), 1);
                     pushUp(t.at("b1"), 0);  // A and B to 0, C stays 1
                     // Set by hand to get a chosen B above an unchosen b1. The next pushDown finds
                     // B already at 1 and does not descend, so b1 stays 0.
                     t.at("B").selectType = 1;
                     pushDown(t.at("B"), 1);
                     return nullptr;
                 },
                 "A0 a11 a23 B1 b10 C1 c11 D0 d10", ""}));

TEST(TqOrgOutlineFindTest, TheFirstLoadedItemOfTheIdDepthFirstOrNone) {
    OrgTree tree;
    EXPECT_EQ(tq::orgOutline::find(tree.root(), OrgTree::idOf("c1")), &tree.at("c1"));
    EXPECT_EQ(tq::orgOutline::find(tree.at("D"), OrgTree::idOf("c1")), nullptr)
        << "only below the given item";
    EXPECT_EQ(tq::orgOutline::find(tree.root(), 424242), nullptr);
    EXPECT_EQ(tree.at("C").child(0).parent, &tree.at("C"));
    // Rows count within one parent: a1 is 0, a2 is 1, B is 2 and C is 3.
    EXPECT_EQ(tree.at("C").row, 3) << "members first, then departments";
    EXPECT_EQ(tree.at("B").parentRow(), &tree.at("A"));
    // A does have a parent item, the root, but parentRow does not count the root as a row.
    EXPECT_EQ(tree.at("A").parentRow(), nullptr) << "a top-level row has no parent row";
}

}  // namespace
