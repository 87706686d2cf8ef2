/*
 * Checks the list of people, departments and conversations chosen for a group: its count and
 * label, what it still admits, and how choosing or breaking up a department rewrites it. A list is
 * built from a mode, the caller's people and the user's own id, and then given a limit. recount,
 * which is handed the lookup for department sizes, runs before the label and the admissions are
 * asked for. Nesting is read from query codes, which the helpers build from two-digit places. The
 * last test turns to the window's over-limit message.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "UI/Contacts/TqGroupCreateChosenList.h"
#include "UI/Contacts/TqGroupCreateOrgItem.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"

namespace {

using ChosenList = TqGroupCreateChosenList;
using ChosenEntry = TqGroupCreateRightUiModel;

constexpr const char* kChosenOwnId = "me@org.example";

// A node whose query code is its chain of two-digit places ("01", "0102").
TqModelOrgStruct chosenNode(const std::string& name, const std::string& code, bool member = false) {
    TqModelOrgStruct node;
    node.name = name;
    // The leading 1 keeps a code's zeros in the number: "01" gives 101 and "0101" gives 10101,
    // while "01" and "1" alone would both be 1. The code has to be digits, as stoll throws on
    // other text.
    node.structId = std::stoll("1" + code);
    node.type = member ? TqModelOrgStruct::kMemberEntry : TqModelOrgStruct::kDepartment;
    node.queryCode = code;
    if (member) {
        TqModelOrgMember person;
        person.userUniId = name + "@org.example";
        person.name = name;
        node.orgMember = person;
    }
    return node;
}

TqModelContact chosenContact(const std::string& name) {
    TqModelContact contact;
    contact.contactUniId = name + "@org.example";
    contact.name = name;
    return contact;
}

TqModelConversation chosenConversation(const std::string& dialogId) {
    TqModelConversation conversation;
    conversation.dialogId = dialogId;
    conversation.dialogType = TqModelConversation::kSinglePerson;
    return conversation;
}

// Puts the whole list into one string in its order, so a failed comparison shows all of it. The
// prefix tells how an entry was chosen: c: for a contact, v: for a conversation, none for a node.
// The member a1 and the contact a1 thus read "a1" and "c:a1".
std::string namesOf(const ChosenList& list) {
    std::string names;
    for (const auto& entry : list.entries()) {
        std::string name;
        if (const auto* node = entry.orgStruct()) {
            name = node->name.value_or("");
        } else if (const auto* contact = entry.contactCard()) {
            name = "c:" + contact->name.value_or("");
        } else if (const auto* conversation = entry.conversation()) {
            name = "v:" + conversation->dialogId.value_or("");
        }
        names += (names.empty() ? "" : " ") + name;
    }
    return names;
}

// Departments count what the map says; a department missing from it has
// no cached count.
ChosenList::CachedCount countsFrom(std::map<std::string, std::int32_t> counts) {
    // The map is captured by copy, since the returned function is used after the parameter is
    // gone. No value means an unknown size, which is not the same as a size of 0.
    return [counts](const TqModelOrgStruct& node) -> std::optional<std::int32_t> {
        const auto found = counts.find(node.name.value_or(""));
        if (found == counts.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

// No label expects labelText to give none, so that the text on screen stays; an empty string
// expects it to be cleared.
struct LabelCase {
    std::int32_t mode;
    std::int64_t limit;
    std::vector<std::string> added;
    int choices;
    std::optional<std::string> label;
};

TEST(TqGroupCreateChosenListTest, LabelFollowsCountLimitAndCallersPeople) {
    // The number offered is the limit less the caller's people: 10 - 2 = 8, whatever has been
    // chosen. For a limit of 2 with two people, 2 - 2 = 0 places are left and the text is emptied.
    // Mode 7 has texts of its own, which change once somebody is chosen.
    const std::vector<LabelCase> cases = {
        // A limit with two of the caller's people: eight can be chosen.
        {0, 10, {"a@x", "b@x"}, 0, "最多可选8人"},
        {0, 10, {"a@x", "b@x"}, 3, "已选3人，最多可选8人"},
        {1, 10, {"a@x", "b@x"}, 3, "已选3人，最多可选8人"},
        // No limit yet: the label is left alone until something is chosen.
        {0, 0, {}, 0, std::nullopt},
        {0, 0, {}, 2, "已选2人"},
        // A limit the caller's people already fill offers nothing more.
        {1, 2, {"a@x", "b@x"}, 0, ""},
        {2, 50, {}, 0, "最多可选50人"},
        {7, 1, {}, 0, "选择1名成员名片"},
        {7, 1, {}, 1, "发送成员名片到聊天"},
    };
    for (const auto& c : cases) {
        ChosenList list(c.mode, c.added, kChosenOwnId);
        list.setLimit(c.limit);
        // Names p0, p1 and so on give distinct people, and a contact counts as one, so the count
        // equals choices.
        for (int i = 0; i < c.choices; ++i) {
            list.append(ChosenEntry::contact(chosenContact("p" + std::to_string(i))));
        }
        list.recount(countsFrom({}));
        const auto label = list.labelText();
        // Presence is compared first, so that no label and an empty label are not taken for each
        // other. The texts are compared only when both exist.
        EXPECT_EQ(label.has_value(), c.label.has_value()) << c.mode << "/" << c.choices;
        if (label && c.label) {
            EXPECT_EQ(label->toStdString(), *c.label) << c.mode << "/" << c.choices;
        }
    }
}

// added and chosen are plain numbers; the test makes that many different ids from them.
struct AdmitCase {
    std::int32_t mode;
    std::int64_t limit;
    int added;
    int chosen;
    ChosenList::Admission expected;
};

TEST(TqGroupCreateChosenListTest, AdmitsOneWithinTheLimitAndReplacesInTheCardMode) {
    using A = ChosenList::Admission;
    // One more fits while added + chosen + 1 stays within the limit: 2 + 7 + 1 = 10 is admitted, 2
    // + 8 + 1 = 11 is refused. When mode 7 is full the answer is kReplacing, which tells the
    // caller to swap the person. A limit of -1 read as unsigned is the largest value there is, so
    // 3 fits.
    const std::vector<AdmitCase> cases = {
        {0, 0, 0, 500, A::kAdmitted},  // no limit refuses nothing
        {0, 10, 2, 7, A::kAdmitted},   // the eighth fits beside two of the caller's
        {0, 10, 2, 8, A::kRefused},    // a ninth does not
        {2, 50, 0, 49, A::kAdmitted},  // the fiftieth target
        {2, 50, 0, 50, A::kRefused},   // the fifty-first
        {6, 50, 0, 50, A::kRefused},   //
        {7, 1, 0, 0, A::kAdmitted},    // the card's first person
        {7, 1, 0, 1, A::kReplacing},   // a second replaces the first
        {0, -1, 0, 3, A::kAdmitted},   // compared unsigned: a negative limit limits nothing
    };
    for (const auto& c : cases) {
        std::vector<std::string> added;
        for (int i = 0; i < c.added; ++i) {
            added.push_back("added" + std::to_string(i));
        }
        ChosenList list(c.mode, added, kChosenOwnId);
        list.setLimit(c.limit);
        for (int i = 0; i < c.chosen; ++i) {
            // Conversations fill the list here, and they count one each just as contacts do.
            list.append(ChosenEntry::conversation(chosenConversation("d" + std::to_string(i))));
        }
        list.recount(countsFrom({}));
        EXPECT_EQ(list.admitOne(), c.expected) << c.mode << " " << c.limit << " " << c.chosen;
    }
}

TEST(TqGroupCreateChosenListTest, DepartmentsCountTheirCachedMembersAndAreAdmittedWhenTheyFit) {
    using D = ChosenList::DepartmentAdmission;
    ChosenList list(0, {"a@x"}, kChosenOwnId);
    list.setLimit(20);
    list.append(ChosenEntry::contact(chosenContact("p")));
    list.append(ChosenEntry::department(chosenNode("研发部", "01")));
    list.append(ChosenEntry::department(chosenNode("未缓存", "02")));
    // The person 1, the department its 12, the one without cache 0.
    EXPECT_EQ(list.recount(countsFrom({{"研发部", 12}})), 13);
    EXPECT_EQ(list.admitDepartment(std::nullopt), D::kNotCached);
    EXPECT_EQ(list.admitDepartment(6), D::kAdmitted);  // 1 + 13 + 6 = 20
    // 1 + 13 + 7 = 21 is one over the limit, and the whole department is refused.
    EXPECT_EQ(list.admitDepartment(7), D::kRefused);
    list.setLimit(0);
    EXPECT_EQ(list.admitDepartment(7000), D::kAdmitted);
    // Even without a limit an unknown size is not admitted, so the answer about the cache takes
    // precedence over the limit.
    EXPECT_EQ(list.admitDepartment(std::nullopt), D::kNotCached);
}

TEST(TqGroupCreateChosenListTest, ADepartmentCoversItsNestedDepartmentsAndMembersButNotContacts) {
    // The person a1 is held twice, as the member at 0101 and as a contact. Covering goes by query
    // code and not by person, so choosing A removes the member and leaves the contact.
    ChosenList list(0, {}, kChosenOwnId);
    list.append(ChosenEntry::orgMember(chosenNode("a1", "0101", true)));
    list.append(ChosenEntry::contact(chosenContact("a1")));
    list.append(ChosenEntry::department(chosenNode("B", "0102")));
    list.append(ChosenEntry::orgMember(chosenNode("b1", "010201", true)));
    list.append(ChosenEntry::orgMember(chosenNode("d1", "0201", true)));
    // "01" and "0201" share no prefix; "010" is not a place of its own.
    const auto removed = list.chooseDepartment(chosenNode("A", "01"));
    // The indexes are positions from before the removal: 0, 2 and 3 were a1, B and b1. A caller
    // that removes matching rows one by one has to go from the back, or later indexes would shift.
    // What remains keeps its order, and A goes to the end.
    EXPECT_EQ(removed, (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(namesOf(list), "c:a1 d1 A");

    // Choosing it again replaces its own entry.
    EXPECT_EQ(list.chooseDepartment(chosenNode("A", "01")), (std::vector<std::size_t>{2}));
    EXPECT_EQ(namesOf(list), "c:a1 d1 A");
}

TEST(TqGroupCreateChosenListTest, AnEmptyQueryCodeNeitherCoversNorIsCovered) {
    // An empty string is a prefix of any string, so a bare prefix test would let a department
    // without a code cover the whole list. Both forms are tried, an empty code and none at all.
    TqModelOrgStruct blank = chosenNode("blank", "09");
    blank.queryCode = std::string();
    TqModelOrgStruct missing = chosenNode("missing", "08");
    missing.queryCode.reset();
    const TqModelOrgStruct a = chosenNode("A", "01");
    EXPECT_FALSE(ChosenList::covers(blank, a));
    EXPECT_FALSE(ChosenList::covers(a, blank));
    EXPECT_FALSE(ChosenList::covers(missing, a));
    EXPECT_TRUE(ChosenList::covers(a, chosenNode("a1", "0101", true)));
    // Covering has a direction: the department at 01 covers the member at 0101, and the member
    // does not cover the department.
    EXPECT_FALSE(ChosenList::covers(chosenNode("a1", "0101", true), a));

    ChosenList list(0, {}, kChosenOwnId);
    list.append(ChosenEntry::orgMember(chosenNode("a1", "0101", true)));
    // With no code to compare, choosing this department removes nothing and is simply appended.
    list.chooseDepartment(blank);
    EXPECT_EQ(namesOf(list), "a1 blank");
}

// A ─ a1, a2, B ─ b1, b2, C ─ c1
//             └ D
// (members first, then departments, as the outline loads them)
struct ThreeLevels {
    // The codes follow the tree: A is 01, B 0103, C 010303 and c1 01030301. Two members come first
    // under both A and B, so child 2 is B in the one and C in the other. A level is filled before
    // a reference to one of its children is taken, since the children do not exist earlier.
    ThreeLevels() : tree(chosenNode("root", "00")) {
        const auto none = [](const TqModelOrgStruct&) { return 1; };
        tree.root().setChildren({}, {chosenNode("A", "01")}, none);
        TqGroupCreateOrgItem& a = tree.root().child(0);
        a.setChildren({chosenNode("a1", "0101", true), chosenNode("a2", "0102", true)},
                      {chosenNode("B", "0103"), chosenNode("D", "0104")}, none);
        TqGroupCreateOrgItem& b = a.child(2);
        b.setChildren({chosenNode("b1", "010301", true), chosenNode("b2", "010302", true)},
                      {chosenNode("C", "010303")}, none);
        b.child(2).setChildren({chosenNode("c1", "01030301", true)}, {}, none);
    }
    // Looks A up at each call and stores no reference. It needs the root to have a child, so it
    // cannot be used once the root's children are taken.
    TqGroupCreateOrgItem& a() { return tree.root().child(0); }

    TqGroupCreateOrgTree tree;
};

TEST(TqGroupCreateChosenListTest, BreakingUpLeavesThePathOutAndListsTheRestInWalkOrder) {
    ThreeLevels org;
    struct Case {
        std::string unchosen;
        std::string code;
        bool member;
        std::string expected;
    };
    // For c1, A's children are walked in order: a1 and a2 are listed, B is opened because 0103
    // begins 01030301, and its b1 and b2 are listed. C is opened in turn and has nothing but c1,
    // so it adds nothing; D follows. The result is a1 a2 b1 b2 D.
    const std::vector<Case> cases = {
        // A member two levels down: B is on the path, its other content is
        // listed where B stood, then what follows B.
        {"b2", "010302", true, "a1 a2 b1 C D"},
        // Three levels down: B and C on the path.
        {"c1", "01030301", true, "a1 a2 b1 b2 D"},
        // A member of A itself.
        {"a2", "0102", true, "a1 B D"},
        // A department inside A.
        {"B", "0103", false, "a1 a2 D"},
    };
    for (const auto& c : cases) {
        ChosenList list(0, {}, kChosenOwnId);
        // The node to leave out is built anew here, so breakUp has to find it by its data and not
        // by its address.
        list.append(ChosenList::breakUp(org.a(), chosenNode(c.unchosen, c.code, c.member)));
        EXPECT_EQ(namesOf(list), c.expected) << c.unchosen;
    }
}

// The entries show the outline's own nodes, and keep them once the outline
// replaced or dropped the items that showed them.
TEST(TqGroupCreateChosenListTest, BrokenUpEntriesShareTheOutlinesNodesAndOutliveItsItems) {
    ThreeLevels org;
    ChosenList list(0, {}, kChosenOwnId);
    list.append(ChosenList::breakUp(org.a(), chosenNode("B", "0103", false)));
    ASSERT_EQ(namesOf(list), "a1 a2 D");
    // Addresses are compared, not values: the entry points to the outline's own node and not to a
    // copy. With B left out, entry 2 is D, which is child 3 of A.
    EXPECT_EQ(list.entries()[0].orgStruct(), &org.a().child(0).orgStruct());
    EXPECT_EQ(list.entries()[2].orgStruct(), &org.a().child(3).orgStruct());

    // A's children are replaced first, then A itself is taken from the root and destroyed. The
    // items that showed a1, a2 and D are gone after that, and the entries can still be read only
    // because they hold a share in the nodes.
    org.a().setChildren({chosenNode("a9", "0109", true)}, {},
                        [](const TqModelOrgStruct&) { return 0; });
    org.tree.root().takeChildren().reset();
    EXPECT_EQ(namesOf(list), "a1 a2 D");
    ASSERT_TRUE(list.entries()[1].baseCard().has_value());
    EXPECT_EQ(list.entries()[1].baseCard()->userUniId, "a2@org.example");
    EXPECT_EQ(list.entries()[2].rightType(), ChosenEntry::kDepartment);
}

TEST(TqGroupCreateChosenListTest, FixedPeoplePerModeAndDepartmentsRefusedForCards) {
    struct Case {
        std::int32_t mode;
        bool ownFixed;
        bool departmentsRefused;
    };
    // Modes 0 and 1 fix the user's own id, and 2, 6 and 7 leave it free; the caller's partner is
    // fixed in all five. Only mode 7 refuses departments.
    const std::vector<Case> cases = {
        {0, true, false}, {1, true, false}, {2, false, false}, {6, false, false}, {7, false, true},
    };
    for (const auto& c : cases) {
        ChosenList list(c.mode, {"partner@org.example"}, kChosenOwnId);
        EXPECT_EQ(list.isMemberAllwaysSelected(kChosenOwnId), c.ownFixed) << c.mode;
        EXPECT_TRUE(list.isMemberAllwaysSelected("partner@org.example")) << c.mode;
        EXPECT_FALSE(list.isMemberAllwaysSelected("other@org.example")) << c.mode;
        EXPECT_EQ(list.isStructAllwaysNoneSelected(chosenNode("A", "01")), c.departmentsRefused);
        // The refusal is about departments: a member node can be chosen in mode 7 too.
        EXPECT_FALSE(list.isStructAllwaysNoneSelected(chosenNode("a1", "0101", true)));
        // 3 is the state of somebody fixed, and it is given although nothing has been appended to
        // the list.
        EXPECT_EQ(list.codeMemberSelectedType("partner@org.example"), 3);
    }
}

TEST(TqGroupCreateChosenListTest, StatesOfHeldPeopleAndConversations) {
    ChosenList list(0, {}, kChosenOwnId);
    list.append(ChosenEntry::contact(chosenContact("p")));
    list.append(ChosenEntry::orgMember(chosenNode("m", "0101", true)));
    list.append(ChosenEntry::conversation(chosenConversation("Qun-1@org.example")));
    // Mode 0 fixes the user's own id, hence 3. An id held by an entry gives 1, be it a contact, a
    // member or a conversation, and an id that is not held gives 0.
    EXPECT_EQ(list.codeMemberSelectedType(kChosenOwnId), 3);
    EXPECT_EQ(list.codeMemberSelectedType("p@org.example"), 1);
    EXPECT_EQ(list.codeMemberSelectedType("m@org.example"), 1);
    EXPECT_EQ(list.codeMemberSelectedType("Qun-1@org.example"), 1);
    EXPECT_EQ(list.codeMemberSelectedType("nobody@org.example"), 0);
    // An empty id matches nothing, so somebody without an id does not appear as chosen.
    EXPECT_EQ(list.codeMemberSelectedType(""), 0);
    EXPECT_EQ(list.indexOfPerson("m@org.example"), 1u);
    // The same id that indexOfPerson finds at 1 is not found here, because m was chosen as a
    // member node and not as a contact.
    EXPECT_EQ(list.indexOfContact("m@org.example"), std::nullopt);
}

TEST(TqGroupCreateChosenListTest, TheOverLimitAlertNamesTheVerbTheLimitAndTheAddress) {
    struct Case {
        std::int32_t mode;
        bool okPressed;
        const char* verb;
    };
    // The verb depends on both values: mode 0 says "create" (创建) once OK was pressed and "add"
    // (添加) otherwise, while mode 1 says "add" even with OK pressed.
    for (const Case& c : {Case{0, false, "添加"}, Case{0, true, "创建"}, Case{1, true, "添加"}}) {
        const QString text = TqGroupCreateWindowController::exceedAlertText(
            c.mode, c.okPressed, 200, QStringLiteral("help@x.example"));
        // The text is checked at its start, in its middle and at its end, which leaves the styling
        // inside the link free to change.
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.verb) + QStringLiteral("失败，已超200")))
            << text.toStdString();
        EXPECT_TRUE(
            text.contains(QStringLiteral("人上限，可联系客服 <a href=\"mailto:help@x.example\"")))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("</a> 申请扩容"))) << text.toStdString();
    }
    // The address is text, never markup.
    const QString odd =
        TqGroupCreateWindowController::exceedAlertText(0, false, 1, QStringLiteral("a<b>@x"));
    // The alert contains a link and is therefore rich text, so an unescaped angle bracket in the
    // address would be read as the start of a tag.
    EXPECT_FALSE(odd.contains(QStringLiteral("<b>")));
}

}  // namespace
