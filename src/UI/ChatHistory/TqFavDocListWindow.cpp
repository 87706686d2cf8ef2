/*
 * Hosts one document list in a window of its own. The constructor builds the table first and then
 * the model over it, with the window as the model's delegate; start() triggers the first fetch.
 * Finished loads come back through loadMessageFinished, which keeps two counters and leaves the
 * rows to the model.
 */
#include "UI/ChatHistory/TqFavDocListWindow.h"

#include <QtWidgets/QVBoxLayout>

#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqTableView.h"

TqFavDocListWindow::TqFavDocListWindow(tq::favdoc::Mode mode,
                                       std::shared_ptr<LocalOrganization> org,
                                       TqFavDocServices& services, TqChatDocServices& rowServices,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window), org_(std::move(org)) {
    setObjectName(QStringLiteral("TqFavDocListWindow"));
    setWindowTitle(tq::uiText(mode == tq::favdoc::kModeWorkDocuments
                                  ? tq::favdoc::kConfirmWorkDocuments
                                  : tq::favdoc::kConfirmMyDocuments));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table_ = new TqTableView(this);
    layout->addWidget(table_);
    model_ = std::make_unique<TqFavDocTableViewModel>(table_, mode, services, rowServices);
    model_->setDelegate(this);
    resize(640, 520);
}

TqFavDocListWindow::~TqFavDocListWindow() {
    // The model goes first: it leaves the table it feeds.
    model_.reset();
}

void TqFavDocListWindow::start() {
    // In work-documents mode this does nothing, so start() alone leaves loads_ at 0 there.
    if (model_->mode() == tq::favdoc::kModeMyDocuments) {
        model_->resetMyDoc();
    }
}

void TqFavDocListWindow::loadMessageFinished(int count, bool /*hasMore*/) {
    // Counting loads lets two loads that end with the same row count be told apart.
    ++loads_;
    lastCount_ = count;
}

#include "moc_TqFavDocListWindow.cpp"
