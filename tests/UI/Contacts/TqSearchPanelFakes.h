/*
 * Doubles for the three parties around the search panel: its results popup, the services that make
 * popups and open pickers, and the host that is told when to show results. Each notes its calls in
 * public vectors for the test to compare.
 */
#pragma once

#include <QtWidgets/QWidget>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "UI/Contacts/TqFTSResultView.h"
#include "UI/Contacts/TqSearchView.h"

// The search popup recorded: its texts and Return keys.
class TqFakeFTSResultView final : public TqFTSResultView {
public:
    // The QPointer turns null when a parent window has already deleted the widget, so it is not
    // deleted twice.
    ~TqFakeFTSResultView() override { delete view_.data(); }

    const Org& svrOrg() const override { return org_; }
    void setSvrOrg(Org org) override { org_ = std::move(org); }
    QWidget* view() override {
        // Made on first use and without a parent; whoever places it sets one.
        if (!view_) {
            view_ = new QWidget();
            view_->setObjectName(QStringLiteral("fakeFtsView"));
        }
        return view_;
    }
    void searchText(const QString& text) override { texts.push_back(text); }
    void onEnterClick(const QString& text) override { enters.push_back(text); }

    std::vector<QString> texts;
    std::vector<QString> enters;

private:
    Org org_;
    QPointer<QWidget> view_;
};

// The panel's services recorded: the popups it made, the pickers it
// opened ("picker <n people> <domain>").
class TqFakeSearchViewServices final : public TqSearchViewServices {
public:
    std::unique_ptr<TqFTSResultView> createFTSView() override {
        auto made = std::make_unique<TqFakeFTSResultView>();
        // Ownership goes to the caller, so this pointer is valid only while the caller keeps the
        // popup.
        popups.push_back(made.get());
        return made;
    }
    void showGroupCreateNewWithUserUniIds(const std::vector<std::string>& userUniIds,
                                          const Org& org, QWidget* parentWindow) override {
        // A missing organisation is noted as "-".
        pickers.push_back("picker " + std::to_string(userUniIds.size()) + " " +
                          (org ? org->domain() : std::string("-")));
        pickerWindows.push_back(parentWindow);
    }

    std::vector<TqFakeFTSResultView*> popups;
    std::vector<std::string> pickers;
    std::vector<QWidget*> pickerWindows;
};

// A host that notes what its panel tells it ("show 1 select 0").
class TqRecordingSearchHost final : public TqSearchViewDelegate {
public:
    void showSearchResultView(bool show, bool selectRow) override {
        reports.push_back(std::string("show ") + (show ? "1" : "0") + " select " +
                          (selectRow ? "1" : "0"));
    }
    // Empties the list as well, so each check sees only the reports since the last one.
    std::vector<std::string> take() { return std::exchange(reports, {}); }

    std::vector<std::string> reports;
};
