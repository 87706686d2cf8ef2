#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "Platform/TqSubscription.h"
#include "UI/ChatHistory/TqFavDocTableViewModel.h"
#include "UI/Contacts/TqSearchView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqViewController.h"

class QSplitter;
class TqBackgroundColorView;
class TqJsVerifyManager;

namespace tq::favorites {

// One section of the tab: its picture's name and its title, the text key
// that is also the section view's identifier.
struct FavoritesSection {
    const char* image;
    const char* title;
};
// All favourites, my documents, and work documents (listed only where the
// organisation offers the work-document library).
inline constexpr std::array<FavoritesSection, 3> kFavoritesSections{{
    {"fav_all_favorite", "全部收藏"},
    {"fav_my_document", "我的文档"},
    {"fav_work_document", "工作文档"},
}};
inline constexpr int kFavoritesRowHeight = 40;

// Whether the flat list (image, title, image, title...) already holds the
// work-documents row as its third.
bool listsWorkDocuments(const std::vector<QString>& favoriteList);

}  // namespace tq::favorites

// What the favourites tab uses of other areas, in one seam so that tests
// drive it with fakes: the search panel's services, the organisation's
// holder of its workbench applications and the fetch of their list, and
// the documents browser of a mode.
class TqFavoritesServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;

    virtual ~TqFavoritesServices() = default;

    virtual std::shared_ptr<TqSearchViewServices> searchServices() = 0;
    virtual std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const Org& org) = 0;
    // Fetches the list again; its arrival posts TqGetWorkBenchListEvent.
    virtual void queryWorkBenchAppList(TqJsVerifyManager& manager) = 0;
    virtual std::unique_ptr<TqViewController> makeDocuments(tq::favdoc::Mode mode) = 0;

    // The data manager's holders, the business manager, the shared
    // documents services.
    static std::shared_ptr<TqFavoritesServices> standard();
};

// The favourites module of one organisation: on the left the search panel
// above the sections (全部收藏, 我的文档 and, where the organisation offers
// the work-document library, 工作文档), on the right the view of the
// chosen section. Each section's view is made at its first choice with
// its title as identifier, given the tab's organisation and kept with its
// state. The work-documents row is added once, at load or when a workbench
// list holding the library arrives, and never removed; while no list has
// arrived, every appearance asks for it again. While the panel shows
// search results the sections are hidden.
//
// Layout (points): the left pane 250 wide, the panel 48 high at its top,
// the sections (rows 40 high) and the panel's results from 48 below its
// top to its foot; the right pane white, holding the chosen view whole.
//
// Made by the main window with svrOrg set before the view is asked for.
// GUI thread only.
class TqFavoritesViewController final : public TqViewController,
                                        public TqSearchViewDelegate,
                                        private TqTableViewDataSource,
                                        private TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr int kLeftWidth = 250;

    // `services` empty: the standard ones.
    explicit TqFavoritesViewController(std::shared_ptr<TqFavoritesServices> services = nullptr,
                                       QObject* parent = nullptr);
    ~TqFavoritesViewController() override;

    TqBackgroundColorView* viewLeft() const { return viewLeft_; }
    TqBackgroundColorView* viewRight() const { return viewRight_; }
    TqTableView* tableViewFavorites() const { return tableViewFavorites_; }
    TqSearchView* searchView() const { return searchView_; }
    // Image, title, image, title...: row r uses 2r and 2r + 1.
    const std::vector<QString>& favoriteList() const { return favoriteList_; }

    // The section view of that identifier (its title), or null before it
    // was first chosen.
    TqViewController* sectionWithIdentifier(const QString& identifier) const;
    std::size_t sectionCount() const { return sections_.size(); }
    // The section whose view the right pane shows, or null.
    TqViewController* shownSection() const { return shownSection_; }

    // TqSearchViewDelegate: the sections hidden while results show.
    void showSearchResultView(bool show, bool selectRow) override;
    // A workbench list arrived for the organisation.
    void onNotifyGetWorkBenchList();
    // Before each appearance: the list asked for while none has arrived.
    void viewWillAppear();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TqTableViewDataSource.
    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    // TqTableViewDelegate.
    void selectionDidChange(TqTableView& table) override;

    void appendSection(const tq::favorites::FavoritesSection& section);
    std::unique_ptr<TqViewController> makeSection(const QString& title) const;
    void showSection(TqViewController* section);
    void layoutLeftPane();

    std::shared_ptr<TqFavoritesServices> services_;
    std::shared_ptr<TqJsVerifyManager> jsVerifyManager_;
    std::vector<QString> favoriteList_;
    std::vector<std::pair<QString, std::unique_ptr<TqViewController>>> sections_;
    TqViewController* shownSection_ = nullptr;
    TqSubscription workBenchListSubscription_;
    QSplitter* splitView_ = nullptr;
    TqBackgroundColorView* viewLeft_ = nullptr;
    TqBackgroundColorView* viewRight_ = nullptr;
    TqBackgroundColorView* leftEdge_ = nullptr;
    QPointer<TqTableView> tableViewFavorites_;
    QPointer<TqSearchView> searchView_;
};
