#pragma once

#include <QtCore/QPointer>

#include <memory>
#include <optional>

#include "Business/Searcher/TqSearcherFactories.h"
#include "UI/Contacts/TqFTSResultView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqViewController.h"
#include "UI/Search/TqFTSAdapter.h"
#include "UI/Search/TqFTSSplitView.h"

class QLabel;
class TqResImageSource;

// The global search popup: a table of one column filling the view, whose
// rows the adapter computes (headers, hits, the loading row), and the
// empty state ("无搜索结果" under its picture). The table never takes the
// keyboard: the search field keeps it, Up and Down reach the adapter
// through an application-wide key filter that acts only for the popup's
// window and only while the popup's view is shown, and the field passes
// Return on. The application installs it behind TqFTSResultView.
class TqFTSResultViewController final : public TqViewController,
                                        public TqFTSResultView,
                                        private TqFTSAdapterView,
                                        private FTSResultViewDelegate,
                                        private TqTableViewDataSource,
                                        private TqTableViewDelegate,
                                        private TqFTSSplitViewDelegate {
    Q_OBJECT

public:
    static constexpr int kEmptyPictureSize = 96;
    static constexpr int kEmptyPictureTop = 78;
    static constexpr int kEmptyTextGap = 15;
    static constexpr int kToastTop = 200;

    struct Seams {
        std::optional<TqSearcherFactories> searchers;
        std::shared_ptr<TqFTSChoiceServices> choices;
        TqResImageSource* images = nullptr;
        TqFTSAdapter::StartOn startOn;
    };

    TqFTSResultViewController();
    explicit TqFTSResultViewController(Seams seams);
    ~TqFTSResultViewController() override;

    // The application's popup from now on (none: the interface's default).
    static void installAsPopup();

    // --- TqFTSResultView ---
    const Org& svrOrg() const override { return TqViewController::svrOrg(); }
    void setSvrOrg(Org org) override { TqViewController::setSvrOrg(std::move(org)); }
    QWidget* view() override { return TqViewController::view(); }
    void searchText(const QString& text) override;
    void onEnterClick(const QString& text) override;

    void showResult(bool show);

    TqFTSAdapter* adapter() const { return adapter_.get(); }
    TqTableView* resultTableView() const { return resultTableView_; }
    QLabel* noResultView() const { return noResultView_; }
    QLabel* noResultTextField() const { return noResultTextField_; }
    bool isKeyMonitorActive() const { return keyMonitorActive_; }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // --- TqFTSAdapterView ---
    void reloadData() override;
    void setRowHighlighted(int row, bool highlighted) override;
    void scrollRowToVisible(int row) override;
    void showCriticalToast(const QString& text) override;
    void resignKeyboard() override;
    // --- FTSResultViewDelegate ---
    void onResult(bool found) override;
    // --- The table ---
    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    void clickRow(TqTableView& table, int row) override;
    void clickBlank(TqTableView& table, int row) override;
    // --- TqFTSSplitViewDelegate ---
    void onViewAllClick(bool open, const QString& key) override;

    void registerEventMonitor();
    void unRegisterEventMonitor();
    void layoutPopup();

    Seams seams_;
    std::unique_ptr<TqFTSAdapter> adapter_;
    QPointer<TqTableView> resultTableView_;
    QPointer<QLabel> noResultView_;
    QPointer<QLabel> noResultTextField_;
    bool keyMonitorActive_ = false;
};
