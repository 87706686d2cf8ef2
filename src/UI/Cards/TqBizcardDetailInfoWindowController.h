#pragma once

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <cstdint>
#include <string>
#include <variant>

#include "TqProtocol/Org/TqModelOrgCard.h"
#include "UI/NSUIControl/TqWindowController.h"

class TqResizableWindow;

// The window that shows one long field of a business card in full: a
// plain text (the summary, the signature) or a card's résumé (its work
// history above its education). 300 × 340, centred on the point it is
// given; Esc closes it. Each call builds the content anew. GUI thread.
class TqBizcardDetailInfoWindowController : public TqWindowController {
    Q_OBJECT

public:
    using Content = std::variant<std::monostate, std::string, TqModelOrgCard>;

    TqBizcardDetailInfoWindowController();
    ~TqBizcardDetailInfoWindowController() override;

    // The title; the content; `point` on screen. A card with neither career
    // nor education entries changes the title only and shows nothing.
    void showDetailInfo(const QString& title, const Content& content, const QPoint& point);

    // The period of an entry: "yyyy.MM-yyyy.MM", or the start and "至今".
    static QString creatTimeString(std::uint64_t start, std::uint64_t end);
    // A heading (with `title`), a label (with `subTitle`) or a value field
    // ("未填写" until it is given its text), added to `superView`.
    static QLabel* createTextFieldItem(const QString& title, const QString& subTitle,
                                       QWidget* superView);

    QScrollArea* scrollView() const { return scrollView_; }
    TqResizableWindow* detailWindow() const;
    // The résumé's container or the text field (inside a wrapper when it is
    // lower than the scroll view).
    QWidget* documentContent() const { return content_; }

private:
    QPointer<QScrollArea> scrollView_;
    QPointer<QLabel> titleLabel_;
    QPointer<QWidget> content_;
};
