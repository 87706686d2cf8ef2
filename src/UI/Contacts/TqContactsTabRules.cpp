#include "UI/Contacts/TqContactsTabRules.h"

#include <cstddef>

#include "Controls/TqKit.h"

namespace tq::contacts {

ContactsPage contactsPageForTitle(const QString& title) {
    for (std::size_t index = 0; index < kContactsEntries.size(); ++index) {
        if (title == tq::uiText(kContactsEntries[index].title)) {
            return static_cast<ContactsPage>(index);
        }
    }
    return ContactsPage::kNone;
}

QString contactsPageTitle(ContactsPage page) {
    const auto index = static_cast<int>(page);
    if (index < 0 || index >= static_cast<int>(kContactsEntries.size())) {
        return {};
    }
    return tq::uiText(kContactsEntries[static_cast<std::size_t>(index)].title);
}

SearchPanelReport searchPanelReport(const QString& text, bool panelVisible, SearchFocus focus) {
    SearchPanelReport report;
    report.show = !text.isEmpty();
    report.selectRow = text.isEmpty() && panelVisible && focus != SearchFocus::kOther;
    return report;
}

QString ftsFootText(int step) {
    const int dots = ((step % 4) + 4) % 4;
    return tq::uiText("加载中") + QString(dots, QLatin1Char('.'));
}

}  // namespace tq::contacts
