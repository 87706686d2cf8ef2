/*
 * Builds an application-modal confirmation for files about to be sent and reports the answer
 * through a callback. Two static entry points create a controller, set its title, choose between a
 * single-file preview and a scrolling list, fill the chosen one and end in start(), which shows
 * the dialog and returns at once. However the dialog closes, its finished signal reduces the
 * result to send or cancel, passes that to the callback and schedules the controller's deletion.
 * List rows keep their full texts beside the labels, so that each resize can cut them afresh.
 */
#include "UI/Conversation/TqImageSendWindowController.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <filesystem>

#include "Controls/TqKit.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Chat/Bubble/TqDocumentBubble.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Rules/TqUIRules.h"

namespace {

constexpr int kIconLeft = 15;
constexpr int kIconTop = 12;
constexpr int kIconWidth = 35;
constexpr int kIconHeight = 36;
constexpr int kLabelGap = 10;
constexpr int kSendWidth = 80;
constexpr int kSendHeight = 30;
constexpr int kSendMargin = 15;
// The button's 30 plus a margin of 15 above and below gives 60, which the constructor takes off
// the body's height so that the list ends above the button.
constexpr int kSendButtonStrip = kSendHeight + 2 * kSendMargin;
constexpr char kNoName[] = "...";

// File and conversation names end up in these labels, so the format is fixed to plain text: with
// Qt's automatic detection a name that looks like markup would be rendered instead of shown.
QLabel* sendWindowLabel(QWidget* parent, qreal size, const QColor& color) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(tq::kitFont(size));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Cuts to the label's current width, so the label needs its geometry first. The uncut text goes to
// the tool tip and cannot be read back from the label.
void setElided(QLabel& label, const QString& text, Qt::TextElideMode mode) {
    label.setText(label.fontMetrics().elidedText(text, mode, std::max(0, label.width())));
    label.setToolTip(tq::plainToolTip(text));
}

// "/a/b.txt" gives "b.txt"; a path that ends in a separator gives an empty name.
QString lastComponent(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

QString sizeText(const std::string& path) {
    return QString::fromStdString(CoreUtils::getFileSizeStringWithFileName(path));
}

}  // namespace

// --- A row ----------------------------------------------------------------------------

TqFilesSendTableCellView::TqFilesSendTableCellView(QWidget* parent) : QWidget(parent) {}

// The first call creates the subviews and later calls reuse them. An entry that is not a file gets
// no icon or size from here, just its name; the size is cleared first so that none is left over
// from an earlier call.
void TqFilesSendTableCellView::loadView(const tq::chatfiles::FileRow& row) {
    if (!docTypeImage_) {
        docTypeImage_ = new QLabel(this);
        docTypeImage_->setScaledContents(true);
        lblDocName_ = sendWindowLabel(this, 13, Qt::black);
        lblDocSize_ = sendWindowLabel(this, 12, QColor(153, 153, 153));
        hBottomLine_ = new QWidget(this);
        hBottomLine_->setAutoFillBackground(true);
        QPalette palette = hBottomLine_->palette();
        palette.setColor(QPalette::Window, QColor(217, 220, 226));
        hBottomLine_->setPalette(palette);
    }
    docName_ = lastComponent(row.fileName);
    docSize_.clear();
    if (row.isFile) {
        docTypeImage_->setPixmap(
            QPixmap::fromImage(tq::images::loadNamed(TqImageSendWindowController::listIconName(
                TqImageSendWindowController::fileMime(row.fileName)))));
        docSize_ = sizeText(row.fileName);
    }
    // Needed even without a resize, because layoutRow() is what puts the stored texts into the
    // labels.
    layoutRow();
}

void TqFilesSendTableCellView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize can arrive before loadView() has made the labels, which layoutRow() uses unchecked.
    if (docTypeImage_) {
        layoutRow();
    }
}

void TqFilesSendTableCellView::layoutRow() {
    docTypeImage_->setGeometry(kIconLeft, kIconTop, kIconWidth, kIconHeight);
    // 15 + 35 + 10 puts both texts at x = 60; in a row 460 wide they get 460 - 60 - 10 = 390. A
    // row narrower than the margins gets width 0 instead of a negative one.
    const int left = kIconLeft + kIconWidth + kLabelGap;
    const int width = std::max(0, this->width() - left - kLabelGap);
    const int nameHeight = lblDocName_->fontMetrics().height();
    const int sizeHeight = lblDocSize_->fontMetrics().height();
    lblDocName_->setGeometry(left, kIconTop, width, nameHeight);
    // Aligned to the icon's bottom edge, 12 + 36 = 48, while the name is aligned to its top, so
    // the two lines span the icon's height in any font.
    lblDocSize_->setGeometry(left, kIconTop + kIconHeight - sizeHeight, width, sizeHeight);
    // Cutting at the head keeps the end of the name, and with it the extension, in view. Both cuts
    // have to follow the setGeometry() calls above, whose widths they measure against.
    setElided(*lblDocName_, docName_, Qt::ElideLeft);
    setElided(*lblDocSize_, docSize_, Qt::ElideMiddle);
    hBottomLine_->setGeometry(0, height() - 1, this->width(), 1);
}

// --- The window -----------------------------------------------------------------------

QString TqImageSendWindowController::titleText(const char* base, const std::string& userName) {
    QString title = tq::uiText(base);
    if (userName != kNoName) {
        title += QLatin1Char(' ') + QString::fromStdString(userName);
    }
    return title;
}

// The document bubble's icons, but for pictures, which have one of their
// own here, and presentations, which get the generic one.
const char* TqImageSendWindowController::listIconName(const std::string& mimeType) {
    switch (TqUIUtils::mimeTypeFromStr(mimeType)) {
        case TqUIRules::kFileImage:
            return "doc_icon_img";
        case TqUIRules::kFilePresentation:
            return "doc_icon_other";
        default:
            return TqDocumentBubble::iconNameForMimeType(mimeType);
    }
}

// Differs from listIconName() for pictures alone: they get the generic icon here and
// "doc_icon_img" in the list.
const char* TqImageSendWindowController::singleIconName(const std::string& mimeType) {
    return TqUIUtils::mimeTypeFromStr(mimeType) == TqUIRules::kFileImage ? "doc_icon_other"
                                                                         : listIconName(mimeType);
}

std::string TqImageSendWindowController::fileMime(const std::string& path) {
    return CoreUtils::getMimeByFilename(path);
}

TqImageSendWindowController::TqImageSendWindowController() {
    // CustomizeWindowHint drops the platform's default title bar buttons, so that just the title
    // and the close button asked for here remain.
    auto* dialog = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    dialog->setObjectName(QStringLiteral("imageSendWindow"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setFixedSize(kWindowWidth, kWindowHeight);
    dialog->setAutoFillBackground(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    // dialog() reads this window back, so it has to be set before anything calls that.
    setWindow(dialog);

    topView_ = new TqBackgroundColorView(dialog);
    topView_->setBackgroundColor(QColor(245, 245, 247));
    topView_->setGeometry(0, 0, kWindowWidth, kTitleBarHeight);
    lblTitle_ = sendWindowLabel(topView_, 14, QColor(17, 17, 17));
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    lblTitle_->setAlignment(Qt::AlignCenter);
    lblTitle_->setGeometry(0, 0, kWindowWidth, kTitleBarHeight);

    const int bodyTop = kTitleBarHeight;
    const int bodyHeight = kWindowHeight - kTitleBarHeight - kSendButtonStrip;
    imagePreView_ = new QLabel(dialog);
    imagePreView_->setObjectName(QStringLiteral("imagePreView"));
    imagePreView_->setScaledContents(true);
    // The body is 360 - 48 - 60 = 252 high. The picture therefore sits at x = (460 - 92) / 2 = 184
    // and y = 48 + 80 - 16 = 112; the 16 lifts it to make room for the name below.
    imagePreView_->setGeometry((kWindowWidth - kPreviewSize) / 2,
                               bodyTop + (bodyHeight - kPreviewSize) / 2 - 16, kPreviewSize,
                               kPreviewSize);
    lblImageName_ = sendWindowLabel(dialog, 13, Qt::black);
    lblImageName_->setObjectName(QStringLiteral("lblImageName"));
    lblImageName_->setAlignment(Qt::AlignCenter);
    lblImageName_->setGeometry(20, imagePreView_->geometry().bottom() + 16, kWindowWidth - 40,
                               lblImageName_->fontMetrics().height() + 4);

    scrollView_ = new QScrollArea(dialog);
    scrollView_->setObjectName(QStringLiteral("scrollView"));
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setGeometry(0, bodyTop, kWindowWidth, bodyHeight);
    tableViewFiles_ = new QWidget;
    tableViewFiles_->setObjectName(QStringLiteral("tableViewFiles"));
    tableViewFiles_->setAutoFillBackground(true);
    tableViewFiles_->setPalette(palette);
    // Rows as wide as the list, stacked from its top.
    auto* column = new QVBoxLayout(tableViewFiles_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch stays the last item and takes the spare height, which would otherwise be shared
    // out between the rows. setData() inserts its rows in front of it.
    column->addStretch(1);
    // Makes the list follow the viewport's width, which matters as the horizontal scroll bar is
    // off. The layout is installed before setWidget(), as QScrollArea requires, and the scroll
    // area then owns the list.
    scrollView_->setWidgetResizable(true);
    scrollView_->setWidget(tableViewFiles_);

    btnSend_ = new QPushButton(tq::uiText("发送"), dialog);
    btnSend_->setObjectName(QStringLiteral("btnSend"));
    btnSend_->setFlat(true);
    btnSend_->setFont(tq::kitFont(14));
    btnSend_->setStyleSheet(
        QStringLiteral("QPushButton { background: rgb(6, 124, 235); color: white; border: none; "
                       "border-radius: 4px; }"
                       "QPushButton:disabled { background: rgb(200, 203, 208); }"));
    btnSend_->setGeometry(kWindowWidth - kSendMargin - kSendWidth,
                          kWindowHeight - kSendMargin - kSendHeight, kSendWidth, kSendHeight);
    // Lets the Return key send too, as long as the button is enabled.
    btnSend_->setDefault(true);
    connect(btnSend_, &QPushButton::clicked, this, [this] { onBtnImageSendClicked(); });
}

TqImageSendWindowController::~TqImageSendWindowController() = default;

// The cast is unchecked and relies on the constructor having passed a QDialog to setWindow().
QDialog* TqImageSendWindowController::dialog() const { return static_cast<QDialog*>(window()); }

// Preview and list share the same area under the title, so exactly one of them may be visible.
void TqImageSendWindowController::showSingle(bool single) {
    imagePreView_->setVisible(single);
    lblImageName_->setVisible(single);
    scrollView_->setVisible(!single);
}

// Replaces the whole list, so it can be called again. Old rows are deleted at once, not later, so
// that rowViews() finds none of them afterwards.
void TqImageSendWindowController::setData(std::vector<tq::chatfiles::FileRow> rows) {
    filesInfo_ = std::move(rows);
    // rowViews() returns a separate vector; looping over children() directly would break, since
    // each delete changes that list.
    for (auto* old : rowViews()) {
        delete old;
    }
    auto* column = static_cast<QVBoxLayout*>(tableViewFiles_->layout());
    int index = 0;
    for (const auto& row : filesInfo_) {
        auto* cell = new TqFilesSendTableCellView(tableViewFiles_);
        cell->setFixedHeight(TqFilesSendTableCellView::kRowHeight);
        cell->loadView(row);
        // Counting up from 0 keeps the rows in the order of filesInfo_ and ahead of the stretch.
        column->insertWidget(index++, cell);
    }
}

// The container's children include its layout, which the cast filters out. The rows come in
// creation order, which is the order of filesInfo_.
std::vector<TqFilesSendTableCellView*> TqImageSendWindowController::rowViews() const {
    std::vector<TqFilesSendTableCellView*> views;
    for (auto* child : tableViewFiles_->children()) {
        if (auto* cell = qobject_cast<TqFilesSendTableCellView*>(child)) {
            views.push_back(cell);
        }
    }
    return views;
}

// Straight to this window's dialog: another modal window may be on top.
void TqImageSendWindowController::onBtnImageSendClicked() { dialog()->done(kReturnOk); }

// Call it once per controller, after the title label is set: the window title is copied from that
// label, and a second call would connect a second handler and answer twice.
void TqImageSendWindowController::start(Done done) {
    enableEscKeyClose(true);
    QDialog* window = dialog();
    window->setWindowTitle(lblTitle_->text());
    // Esc and the close button end the dialog without a code of ours.
    connect(window, &QDialog::finished, this, [this, done = std::move(done)](int result) {
        // QDialog reports 0 when rejected; that and every other value except kReturnOk become
        // kReturnCancel, so the callback sees one of two codes.
        const int response = result == kReturnOk ? kReturnOk : kReturnCancel;
        if (done) {
            done(response);
        }
        // Deferred because this still runs inside the dialog's signal. Callers must not keep the
        // returned pointer beyond the answer.
        deleteLater();
    });
    // Application-modal without a loop of its own (open() would make it
    // window-modal, which blocks nothing without a parent).
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
}

TqImageSendWindowController* TqImageSendWindowController::confirmSendFile(
    const std::string& filePath, const std::string& userName, Done done) {
    auto* controller = new TqImageSendWindowController;
    controller->lblTitle_->setText(titleText("发送文件给", userName));
    controller->showSingle(true);
    controller->imagePreView_->setPixmap(
        QPixmap::fromImage(tq::images::loadNamed(singleIconName(fileMime(filePath)))));
    // Cutting in the middle keeps the start of the name and the size at the end. The constructor
    // has already set the label's width to 420.
    setElided(*controller->lblImageName_,
              lastComponent(filePath) + QStringLiteral("    ") + sizeText(filePath),
              Qt::ElideMiddle);
    controller->start(std::move(done));
    return controller;
}

TqImageSendWindowController* TqImageSendWindowController::confirmSendFiles(
    const std::vector<tq::chatfiles::FileRow>& rows, bool hasDirectory, const std::string& userName,
    Done done) {
    auto* controller = new TqImageSendWindowController;
    controller->lblTitle_->setText(titleText("发送文件给", userName));
    controller->showSingle(false);
    // A disabled button ignores clicks and the Return key, so an empty list can just be cancelled.
    controller->btnSend_->setEnabled(!rows.empty());
    controller->setData(rows);
    controller->start(std::move(done));
    // Comes after start(), so the toast's parent dialog is already on screen.
    if (hasDirectory) {
        TqToastGeneralView::showToast(TqToastGeneralView::kCritical, tq::uiText(kFolderToast),
                                      controller->dialog(), 0);
    }
    return controller;
}

#include "moc_TqImageSendWindowController.cpp"
