/*
 * Runs the search panel: a text field, a button that opens the group creation window, and a
 * full-text result view made through a replaceable services object. The panel starts with the
 * button alone; loadViewWithOrg adds the field and the results. From then on the field reports to
 * the panel as its delegate: a text change goes first to the panel's own delegate and then to the
 * result view, Enter goes to the result view, and losing focus with text left cancels the search.
 */
#include "UI/Contacts/TqSearchView.h"

#include <QtCore/QPointer>
#include <QtGui/QResizeEvent>

#include <algorithm>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "UI/Contacts/TqFTSResultView.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqStateButton.h"

// The default for services that do not replace it; the standard services override only the opening
// of the group window.
std::unique_ptr<TqFTSResultView> TqSearchViewServices::createFTSView() {
    return TqFTSResultView::createFTSView();
}

namespace {

class StandardSearchViewServices final : public TqSearchViewServices {
public:
    void showGroupCreateNewWithUserUniIds(const std::vector<std::string>& userUniIds,
                                          const Org& org, QWidget* window) override {
        TqGroupCreateWindowController::showGroupCreateNewWithUserUniIds(userUniIds, org, window);
    }
};

}  // namespace

std::shared_ptr<TqSearchViewServices> TqSearchViewServices::standard() {
    return std::make_shared<StandardSearchViewServices>();
}

TqSearchView* TqSearchView::initSearchView(std::shared_ptr<TqSearchViewServices> services,
                                           QWidget* parent) {
    // A null argument is replaced here because the panel later calls its services without checking
    // them.
    return new TqSearchView(services ? std::move(services) : TqSearchViewServices::standard(),
                            parent);
}

TqSearchView::TqSearchView(std::shared_ptr<TqSearchViewServices> services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("searchView"));
    resize(250, kPanelHeight);
    addGroupButton_ = new TqStateButton(this);
    addGroupButton_->setObjectName(QStringLiteral("addGroupButton"));
    addGroupButton_->setImgNormal(tq::images::imgSingleAddNormal());
    addGroupButton_->setImgHighlighted(tq::images::imgSingleAddHover());
    addGroupButton_->setToolTip(tq::uiText("发起群聊"));
    addGroupButton_->setFocusPolicy(Qt::NoFocus);
    connect(addGroupButton_, &QAbstractButton::clicked, this,
            [this] { onAddGroupButtonClicked(); });
    // Needs the button to exist already; the search field is checked for in there, as it comes
    // only with loadViewWithOrg.
    layoutPanel();
}

TqSearchView::~TqSearchView() {
    // The field is a child and is destroyed by the QWidget base after this destructor has run.
    // Clearing its delegate keeps it from reporting to a panel that is already half gone.
    if (searchField_ != nullptr) {
        searchField_->setDelegate(nullptr);
    }
}

void TqSearchView::loadViewWithOrg(const std::shared_ptr<LocalOrganization>& org) {
    // Only the first call has an effect: a later one, even with another organisation, leaves the
    // field, org_ and the result view as they are.
    if (searchField_ != nullptr) {
        return;
    }
    searchField_ = new TqSearchTextField(this);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setGeometry(kFieldLeft, kFieldTop, std::max(0, width() - kFieldWidthLess),
                              kFieldHeight);
    searchField_->setDelegate(this);
    searchField_->setStringMaxLength(tq::contacts::kSearchTextMaxLength);
    searchField_->show();

    org_ = org;
    ftsResultView_ = services_->createFTSView();
    if (ftsResultView_) {
        ftsResultView_->setSvrOrg(org);
        // Stays hidden until searchFieldTextChange receives a text that is not empty.
        ftsResultView_->view()->hide();
    }
    layoutPanel();
}

QWidget* TqSearchView::searchResultView() const {
    // Null before loadViewWithOrg, and also when the services made no result view.
    return ftsResultView_ ? ftsResultView_->view() : nullptr;
}

void TqSearchView::cancelSearch() {
    if (searchField_ != nullptr) {
        searchField_->cancelButtonClick();
    }
}

void TqSearchView::onAddGroupButtonClicked() {
    // Starts with nobody preselected; before loadViewWithOrg the organisation passed is the
    // initial org_.
    services_->showGroupCreateNewWithUserUniIds({}, org_, window());
}

void TqSearchView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanel();
}

void TqSearchView::layoutPanel() {
    const int w = width();
    if (searchField_ != nullptr) {
        // The field takes up the change in width and stops at 0 in a very narrow panel, while the
        // button keeps its size and its distance from the right edge.
        searchField_->setGeometry(kFieldLeft, kFieldTop, std::max(0, w - kFieldWidthLess),
                                  kFieldHeight);
    }
    addGroupButton_->setGeometry(w - kButtonRight - kButtonWidth, kFieldTop, kButtonWidth,
                                 kFieldHeight);
}

tq::contacts::SearchFocus TqSearchView::focusHolder() const {
    const QWidget* top = window();
    // Asks the window for its own focus widget, which it remembers even while another window is
    // active. The search field itself counts as kOther, since only the panel is compared.
    const QWidget* focused = top != nullptr ? top->focusWidget() : nullptr;
    if (focused == nullptr) {
        return tq::contacts::SearchFocus::kNobody;
    }
    return focused == this ? tq::contacts::SearchFocus::kPanel : tq::contacts::SearchFocus::kOther;
}

void TqSearchView::searchFieldTextChange(const QString& text) {
    const auto report = tq::contacts::searchPanelReport(text, isVisibleTo(window()), focusHolder());
    // The delegate's reaction may delete this panel. The guarded pointer then turns null, and the
    // method returns before touching another member.
    const QPointer<TqSearchView> self(this);
    if (delegate_ != nullptr) {
        delegate_->showSearchResultView(report.show, report.selectRow);
        if (!self) {
            return;
        }
    }
    if (ftsResultView_) {
        // An empty text hides the results but is still passed on, so the result view learns that
        // the search has ended.
        ftsResultView_->view()->setHidden(text.isEmpty());
        ftsResultView_->searchText(text);
    }
}

// A field that still has the focus when this arrives keeps its text, and so the search goes on.
void TqSearchView::searchFieldBlur() {
    // A click elsewhere drops the search. An empty field has run its clear
    // action already (also the one that ended this editing).
    if (searchField_ != nullptr && !searchField_->isFocus() &&
        !searchField_->stringValue().isEmpty()) {
        cancelSearch();
    }
}

void TqSearchView::searchFieldDidEnter() {
    if (ftsResultView_ && searchField_ != nullptr) {
        // Passes the field's text at the moment of the key press; before loadViewWithOrg there is
        // nothing to pass it to.
        ftsResultView_->onEnterClick(searchField_->stringValue());
    }
}

#include "moc_TqSearchView.cpp"
