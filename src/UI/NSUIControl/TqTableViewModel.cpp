/*
 * Ties a table model to its table: the constructor makes the model the table's delegate and data
 * source, and the destructor gives both roles up. Toast and spinner appear on the table's parent
 * widget, so without a table no toast is shown.
 */
#include "UI/NSUIControl/TqTableViewModel.h"

#include "UI/NSUIControl/TqToastGeneralView.h"

TqTableViewModelDelegate::~TqTableViewModelDelegate() = default;

TqTableViewModelBase::TqTableViewModelBase(TqTableView* tableView) : tableView_(tableView) {
    if (tableView_) {
        tableView_->setDelegate(this);
        tableView_->setDataSource(this);
    }
}

TqTableViewModelBase::~TqTableViewModelBase() {
    stopLoadingIndicator();
    if (!tableView_) {
        return;
    }
    // Each role is given up only if this model still holds it, since another object may have taken
    // it over in the meantime.
    if (tableView_->dataSource() == this) {
        tableView_->setDataSource(nullptr);
    }
    if (tableView_->delegate() == this) {
        tableView_->setDelegate(nullptr);
    }
}

std::shared_ptr<LocalOrganization> TqTableViewModelBase::svrOrg() const {
    return delegate_ != nullptr ? delegate_->serverOrg() : nullptr;
}

QWidget* TqTableViewModelBase::parentClassView() const {
    return tableView_ ? tableView_->parentWidget() : nullptr;
}

void TqTableViewModelBase::setMsgStatusTooltip(const QString& text) {
    if (auto* view = parentClassView()) {
        TqToastGeneralView::showToast(TqToastGeneralView::kCritical, text, view, 0);
    }
}

void TqTableViewModelBase::startLoadingIndicator() {
    spinner_.start(parentClassView(), TqPin{TqPin::Vertical::top, 0});
}

void TqTableViewModelBase::stopLoadingIndicator() { spinner_.stop(); }
