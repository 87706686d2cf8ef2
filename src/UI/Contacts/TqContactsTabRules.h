#pragma once

#include <QtCore/QString>

#include <array>
#include <cstdint>

// The rules of the contacts tab and of the search panel above its entries
// (and above the conversation list) that need no widget.
namespace tq::contacts {

// The pages of the contacts tab, in the order of its entries.
enum class ContactsPage : std::int8_t { kNone = -1, kOrg, kContacts, kNewContacts, kMyGroups };

// One entry of the tab's list: its picture's name and its title, the text
// key that is also the page's identifier.
struct ContactsEntry {
    const char* image;
    const char* title;
};
inline constexpr std::array<ContactsEntry, 4> kContactsEntries{{
    {"org_org", "组织架构"},
    {"org_contact", "联系人"},
    {"org_newcontact", "新联系人"},
    {"org_mygroups", "我的群组"},
}};
inline constexpr int kContactsRowHeight = 40;
// The tab of the unread counter that counts unread contact invitations.
inline constexpr std::int32_t kInvitationsTab = 2;

// The page whose identifier is `title` (the localised titles of the
// entries); kNone for any other text.
ContactsPage contactsPageForTitle(const QString& title);
// The localised title of a page's entry; empty for kNone.
QString contactsPageTitle(ContactsPage page);

// Who holds the keyboard focus of the search panel's window.
enum class SearchFocus : std::int8_t { kNobody, kPanel, kOther };

// What the search panel tells its host after a change of its text.
struct SearchPanelReport {
    // The results are to be shown in place of the host's list.
    bool show = false;
    // The host is to select its list's current row again.
    bool selectRow = false;
};
// Show while there is text; select again only for an empty text in a
// panel that is on screen (itself and its ancestors shown) and whose
// window's focus is with nobody or the panel itself, as after the clear
// action ended the editing. While the field's editor still holds the focus
// (the last character deleted by typing) the host keeps its hands off.
SearchPanelReport searchPanelReport(const QString& text, bool panelVisible, SearchFocus focus);

// The longest text the panel's field takes, in UTF-16 units.
inline constexpr std::int32_t kSearchTextMaxLength = 100;

// The loading row's text at step `step` (0 to 3): "加载中" and one to three
// dots; any step is taken modulo 4.
QString ftsFootText(int step);
// The step after `step`: 0, 1, 2, 3 and round again.
inline int nextFtsFootStep(int step) { return (step + 1) % 4; }
// Seconds between two texts of the loading row.
inline constexpr double kFtsFootInterval = 0.5;

}  // namespace tq::contacts
