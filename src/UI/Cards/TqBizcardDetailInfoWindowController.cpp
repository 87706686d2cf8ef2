/*
 * Shows a detail window for a business card, holding either a plain text or a résumé under a
 * title. The constructor builds the window, the title label and an empty scroll view once; each
 * showDetailInfo call then builds a new document widget, swaps it into the scroll view and places
 * the window by the given point. Résumé positions come from tq::cards::layoutResume, which gets
 * its line heights and text measuring from here, so the labels have to use the same fonts as those
 * measurements.
 */
#include "UI/Cards/TqBizcardDetailInfoWindowController.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <cmath>

#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Cards/TqBizcardRules.h"
#include "UI/Cards/TqBizcardViews.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

// The scroll view inside the window: the content width and room for the
// scroller, below the title area.
constexpr int kDetailScrollX = 18;
constexpr int kDetailScrollTop = 40;
constexpr int kDetailScrollBottomMargin = 16;
constexpr int kDetailScrollerRoom = 14;

// Gathers what the card rules need from the interface side: line heights, text measuring, month
// formatting and the translated word for "until now". It is built afresh on each call, so the word
// is looked up anew each time.
tq::cards::TqDetailInput detailInput() {
    tq::cards::TqDetailInput input;
    const QFont font = tq::cards::cardFont(tq::cards::kDetailFontSize);
    input.lineHeight = tq::cards::cardLineHeight(tq::cards::kDetailFontSize);
    input.headingHeight = tq::cards::cardLineHeight(tq::cards::kDetailHeadingFontSize);
    // The font is captured by value because the callback is returned inside input and outlives
    // this function.
    input.measureHeight = [font](const std::string& text, qreal width) {
        return tq::cards::measureHeight(font, QString::fromStdString(text), width);
    };
    input.formatMonth = [](std::uint64_t millis) {
        return CoreUtils::toStringDateTime(millis, "yyyy.MM");
    };
    input.ongoing = tq::uiText("至今").toStdString();
    return input;
}

// Rounds the position down and the size up, so a label never gets less room than its text was
// measured to need: x 10.6 and width 20.2 become 10 and 21.
QRect detailRounded(const QRectF& frame) {
    return {static_cast<int>(std::floor(frame.x())), static_cast<int>(std::floor(frame.y())),
            static_cast<int>(std::ceil(frame.width())),
            static_cast<int>(std::ceil(frame.height()))};
}

}  // namespace

TqBizcardDetailInfoWindowController::TqBizcardDetailInfoWindowController() {
    auto* window = new TqResizableWindow;
    window->setObjectName(QStringLiteral("TqBizcardDetailInfoWindow"));
    TqUIUtils::setFullSizeContentViewWindow(window);
    window->setTitleBarHeight(tq::cards::kDetailTitleBarHeight);
    window->miniaturizeButton()->hide();
    window->zoomButton()->hide();
    TqUIUtils::fillBackground(window, Qt::white);
    window->resize(tq::cards::kDetailWidth, tq::cards::kDetailHeight);

    titleLabel_ = tq::cards::makeTextField(window, QString(), tq::cards::cardFont(13),
                                           tq::cards::valueColor(), true);
    titleLabel_->setAlignment(Qt::AlignCenter);
    // Mouse events pass through the label, so a press on the title reaches the window beneath it.
    titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Leaving 60 free on both sides keeps the centred title in the middle of the window.
    titleLabel_->setGeometry(60, 0, tq::cards::kDetailWidth - 120,
                             tq::cards::kDetailTitleBarHeight);

    scrollView_ = tq::cards::makeDocumentScroll(window);
    scrollView_->setGeometry(
        kDetailScrollX, kDetailScrollTop,
        static_cast<int>(tq::cards::kDetailContentWidth) + kDetailScrollerRoom,
        tq::cards::kDetailHeight - kDetailScrollTop - kDetailScrollBottomMargin);
    setWindow(window);
    enableEscKeyClose(true);
}

TqBizcardDetailInfoWindowController::~TqBizcardDetailInfoWindowController() = default;

TqResizableWindow* TqBizcardDetailInfoWindowController::detailWindow() const {
    // The cast holds because the constructor sets a TqResizableWindow; setting another kind of
    // window would make it undefined.
    return static_cast<TqResizableWindow*>(window());
}

QString TqBizcardDetailInfoWindowController::creatTimeString(std::uint64_t start,
                                                             std::uint64_t end) {
    // Uses the same input as the résumé layout, so the month format and the word for "until now"
    // stay the same in both.
    return QString::fromStdString(tq::cards::periodText(start, end, detailInput()));
}

// Makes one label: the title wins in the heading font, else the subtitle in the label colour. With
// both empty it shows the placeholder for "not filled in" in the value colour.
QLabel* TqBizcardDetailInfoWindowController::createTextFieldItem(const QString& title,
                                                                 const QString& subTitle,
                                                                 QWidget* superView) {
    if (!title.isEmpty()) {
        return tq::cards::makeTextField(superView, title,
                                        tq::cards::cardFont(tq::cards::kDetailHeadingFontSize),
                                        tq::cards::valueColor());
    }
    if (!subTitle.isEmpty()) {
        return tq::cards::makeTextField(superView, subTitle,
                                        tq::cards::cardFont(tq::cards::kDetailFontSize),
                                        tq::cards::labelColor());
    }
    return tq::cards::makeTextField(superView, tq::uiText("未填写"),
                                    tq::cards::cardFont(tq::cards::kDetailFontSize),
                                    tq::cards::valueColor());
}

void TqBizcardDetailInfoWindowController::showDetailInfo(const QString& title,
                                                         const Content& content,
                                                         const QPoint& point) {
    QWidget* window = this->window();
    if (window == nullptr || !scrollView_) {
        return;
    }
    window->setWindowTitle(title);
    titleLabel_->setText(title);
    const int viewHeight = scrollView_->height();
    const int width = static_cast<int>(tq::cards::kDetailContentWidth);
    QWidget* document = nullptr;
    if (const auto* text = std::get_if<std::string>(&content)) {
        const QString plain = QString::fromStdString(*text);
        const QFont font = tq::cards::cardFont(tq::cards::kDetailFontSize);
        // Rounded up so that the last line is not cut: a measured 65.2 gives 66.
        const int height = static_cast<int>(
            std::ceil(tq::cards::measureHeight(font, plain, tq::cards::kDetailContentWidth)));
        QLabel* field = tq::cards::makeTextField(nullptr, plain, font, tq::cards::valueColor());
        field->setGeometry(0, 0, width, height);
        document = field;
        content_ = field;
    } else if (const auto* card = std::get_if<TqModelOrgCard>(&content)) {
        const auto layout = tq::cards::layoutResume(*card, detailInput());
        // Without a layout the call ends before the swap, so the document already in the scroll
        // view stays and the window is neither moved nor raised.
        if (!layout) {
            return;
        }
        auto* container = new QWidget;
        container->setObjectName(QStringLiteral("TqBizcardResume"));
        for (const auto& item : layout->items) {
            // The view is used right after the switch, so a new item kind needs a case that sets
            // it.
            QWidget* view = nullptr;
            // Fixed wording arrives as a translation key and is looked up; the card's own data is
            // shown as it stands.
            const QString text =
                item.isKey ? tq::uiText(item.text.c_str()) : QString::fromStdString(item.text);
            switch (item.kind) {
                case tq::cards::TqDetailItemKind::Heading:
                    view = createTextFieldItem(text, QString(), container);
                    break;
                case tq::cards::TqDetailItemKind::Label:
                    view = createTextFieldItem(QString(), text, container);
                    break;
                case tq::cards::TqDetailItemKind::Value: {
                    // Two empty texts select the value font and colour; the placeholder that comes
                    // with them is replaced at once, even by an empty value.
                    QLabel* field = createTextFieldItem(QString(), QString(), container);
                    field->setText(text);
                    view = field;
                    break;
                }
                case tq::cards::TqDetailItemKind::Separator:
                    view = tq::cards::makeSeparator(container);
                    break;
            }
            view->setGeometry(detailRounded(item.frame));
        }
        const int height = static_cast<int>(std::ceil(layout->height));
        container->setGeometry(0, 0, width, height);
        content_ = container;
        document = container;
        if (height < viewHeight) {
            // A short résumé hangs from the top.
            auto* wrapper = new QWidget;
            wrapper->resize(width, viewHeight);
            // The wrapper now owns the résumé, so both go together when the document is replaced,
            // while content_ keeps pointing at the résumé itself.
            container->setParent(wrapper);
            container->move(0, 0);
            document = wrapper;
        }
    }
    if (document != nullptr) {
        // Taking the old document out first lets it be deleted later from the event loop;
        // setWidget alone would delete it on the spot, even if one of its own events led to this
        // call.
        if (QWidget* old = scrollView_->takeWidget()) {
            old->deleteLater();
        }
        // The scroll view takes ownership of the document here and turns its background filling
        // on, so the call that turns it off has to come afterwards. The document already has its
        // size, which the scroll view would otherwise take from the size hint.
        scrollView_->setWidget(document);
        // The scroll view fills what it is given; the card shows through.
        document->setAutoFillBackground(false);
        // Opened at its top.
        scrollView_->verticalScrollBar()->setValue(0);
    }
    // A window that is already open is moved to the frame for the new point and brought to the
    // front, as the same window serves every call.
    window->setGeometry(tq::cards::detailWindowFrame(point));
    window->show();
    window->raise();
    window->activateWindow();
}

#include "moc_TqBizcardDetailInfoWindowController.cpp"
