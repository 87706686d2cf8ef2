#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "UI/ChatHistory/TqFavDocTableViewModel.h"

class LocalOrganization;
class TqTableView;

// The documents list in a window of its own, until the documents browser
// hosts it: the table over a TqFavDocTableViewModel of one mode, my
// documents fetched at start.
class TqFavDocListWindow : public QWidget, public TqFavDocTableViewModelDelegate {
    Q_OBJECT

public:
    TqFavDocListWindow(tq::favdoc::Mode mode, std::shared_ptr<LocalOrganization> org,
                       TqFavDocServices& services = TqFavDocServices::shared(),
                       TqChatDocServices& rowServices = TqChatDocServices::shared(),
                       QWidget* parent = nullptr);
    ~TqFavDocListWindow() override;

    // Fetches my documents (the library's folders come through its
    // navigation).
    void start();

    std::shared_ptr<LocalOrganization> serverOrg() override { return org_; }
    void loadMessageFinished(int count, bool hasMore) override;

    TqTableView* table() const { return table_; }
    TqFavDocTableViewModel* model() const { return model_.get(); }
    // Loads finished so far, and the row count of the last.
    int loads() const { return loads_; }
    int lastCount() const { return lastCount_; }

private:
    std::shared_ptr<LocalOrganization> org_;
    TqTableView* table_;
    std::unique_ptr<TqFavDocTableViewModel> model_;
    int loads_ = 0;
    int lastCount_ = 0;
};
