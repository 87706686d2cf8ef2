#include "UI/Contacts/TqFTSResultView.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <utility>

#include "Controls/TqKit.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

TqFTSResultView::Maker& installedFtsMaker() {
    static TqFTSResultView::Maker maker;
    return maker;
}

}  // namespace

std::unique_ptr<TqFTSResultView> TqFTSResultView::createFTSView() {
    if (const auto& maker = installedFtsMaker()) {
        if (auto made = maker()) {
            return made;
        }
    }
    return std::make_unique<TqFTSStandInView>();
}

void TqFTSResultView::install(Maker maker) { installedFtsMaker() = std::move(maker); }

TqFTSStandInView::TqFTSStandInView() = default;

TqFTSStandInView::~TqFTSStandInView() { delete view_.data(); }

QWidget* TqFTSStandInView::view() {
    if (!view_) {
        view_ = new QWidget();
        view_->setObjectName(QStringLiteral("ftsStandIn"));
        TqUIUtils::fillBackground(view_, Qt::white);
    }
    return view_;
}

void TqFTSStandInView::searchText(const QString& text) {
    if (text.isEmpty()) {
        if (blank_) {
            blank_->view()->hide();
        }
        return;
    }
    if (!blank_) {
        blank_ = std::make_unique<TqChatHistoryBlankViewController>();
        QWidget* empty = blank_->view();
        auto* layout = new QVBoxLayout(view());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(empty);
        TqUIUtils::fillBackground(empty, Qt::white);
        blank_->imageView()->setImage(tq::images::imgSearchNoResult());
        blank_->lblWelcomeTip()->setText(tq::uiText("暂无搜索结果"));
    }
    blank_->view()->show();
}

void TqFTSStandInView::onEnterClick(const QString&) {
    // No hits, so nothing is highlighted.
    TQLOG_INFO("search popup stand-in: nothing to open (%s)", org_ ? "organisation" : "none");
}

bool TqFTSStandInView::isBlankShown() const {
    return blank_ && blank_->view() != nullptr && !blank_->view()->isHidden();
}
