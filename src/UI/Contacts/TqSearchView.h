#pragma once

#include <QtWidgets/QWidget>

#include <memory>
#include <string>
#include <vector>

#include "UI/Contacts/TqContactsTabRules.h"
#include "UI/NSUIControl/TqSearchTextFieldDelegate.h"

class LocalOrganization;
class TqFTSResultView;
class TqSearchTextField;
class TqStateButton;

// The host of a search panel: the list beside which the panel's results
// show.
class TqSearchViewDelegate {
public:
    // `show`: the results are shown, the host hides its own list (shows it
    // again when false); `selectRow`: the host selects its list's current
    // row again, giving the list the keyboard back.
    virtual void showSearchResultView(bool show, bool selectRow) = 0;

protected:
    ~TqSearchViewDelegate() = default;
};

// What the search panel uses of other areas (the search popup, the member
// picker), in one seam so that tests record it.
class TqSearchViewServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;

    virtual ~TqSearchViewServices() = default;

    // The global search popup (TqFTSResultView::createFTSView).
    virtual std::unique_ptr<TqFTSResultView> createFTSView();
    // The member picker creating a group with these people, a sheet of
    // `parentWindow`.
    virtual void showGroupCreateNewWithUserUniIds(const std::vector<std::string>& userUniIds,
                                                  const Org& org, QWidget* parentWindow) = 0;

    static std::shared_ptr<TqSearchViewServices> standard();
};

// The search panel at the top of the conversation list's and the contacts
// tab's column: the search box and, at its right, the add-group button.
// It owns the global search popup, whose view the host lays over its own
// list (from 48 below the panel's top), and tells the host when its list
// has to make room:
//
// | what happens                      | the host hears          | the popup          |
// |-----------------------------------|-------------------------|--------------------|
// | text typed, pasted or deleted     | (text not empty, rule)  | shown while text,  |
// | cancelSearch, Esc, clear button   | of searchPanelReport    | told the text      |
// | a click elsewhere with text       | cancelSearch, as above  |                    |
// | Return or Enter                   | nothing                 | onEnterClick       |
//
// The add-group button opens the member picker creating a group, with
// nobody chosen, as a sheet of the panel's window. GUI thread only.
class TqSearchView final : public QWidget, private TqSearchTextFieldDelegate {
    Q_OBJECT

public:
    static constexpr int kPanelHeight = 48;
    static constexpr int kFieldLeft = 12;
    static constexpr int kFieldTop = 12;
    static constexpr int kFieldHeight = 24;
    // The field's width is the panel's less this: 12 on its left, and the
    // button's 7 + 27 + 12 on its right.
    static constexpr int kFieldWidthLess = 58;
    static constexpr int kButtonGap = 7;
    static constexpr int kButtonWidth = 27;
    static constexpr int kButtonRight = 12;

    // A new panel 48 high, not yet built (loadViewWithOrg builds it).
    // `services` empty: the standard ones.
    static TqSearchView* initSearchView(std::shared_ptr<TqSearchViewServices> services = nullptr,
                                        QWidget* parent = nullptr);
    ~TqSearchView() override;

    // Builds the field and the popup for the organisation; once.
    void loadViewWithOrg(const std::shared_ptr<LocalOrganization>& org);
    // The popup's view (null before loadViewWithOrg, and when no popup is
    // installed); the host places it.
    QWidget* searchResultView() const;
    // The field's clear action: emptied, editing ended, the results gone.
    void cancelSearch();
    TqSearchViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TqSearchViewDelegate* delegate) { delegate_ = delegate; }
    void onAddGroupButtonClicked();

    TqSearchTextField* searchField() const { return searchField_; }
    TqFTSResultView* ftsResultView() const { return ftsResultView_.get(); }
    TqStateButton* addGroupButton() const { return addGroupButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit TqSearchView(std::shared_ptr<TqSearchViewServices> services, QWidget* parent);

    // TqSearchTextFieldDelegate.
    void searchFieldTextChange(const QString& text) override;
    void searchFieldBlur() override;
    void searchFieldDidEnter() override;

    tq::contacts::SearchFocus focusHolder() const;
    void layoutPanel();

    std::shared_ptr<TqSearchViewServices> services_;
    TqSearchViewDelegate* delegate_ = nullptr;
    TqSearchTextField* searchField_ = nullptr;
    TqStateButton* addGroupButton_ = nullptr;
    std::shared_ptr<LocalOrganization> org_;
    std::unique_ptr<TqFTSResultView> ftsResultView_;
};
