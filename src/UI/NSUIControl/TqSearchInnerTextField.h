#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>

#include <cstdint>

#include "Controls/TqTextFieldCells.h"
#include "UI/NSUIControl/TqSearchTextRules.h"

class TqSearchTextFieldDelegate;

// The editable line inside a search box (TqSearchTextField): a frameless
// line edit drawn by the kit's search cell (the rounded grey background and
// the "搜索" placeholder), with the magnifier and the clear button. Every
// change of its text is cleaned (TqSearchTextRules.h) before it is reported
// to its searchDelegate, the box that owns it, which hears its focus, text
// changes, end of editing and Return as a TqSearchTextFieldDelegate.
class TqSearchInnerTextField final : public QLineEdit, public TqSearchInnerTextFieldGeometry {
    Q_OBJECT

public:
    // The height the field takes in its box (what a search field of the
    // kit's font of 13 fits in), at most the box's.
    static constexpr int kFittingHeight = 22;

    explicit TqSearchInnerTextField(QWidget* parent = nullptr);
    ~TqSearchInnerTextField() override;

    // Not owned: the box.
    TqSearchTextFieldDelegate* searchDelegate() const { return searchDelegate_; }
    void setSearchDelegate(TqSearchTextFieldDelegate* delegate) { searchDelegate_ = delegate; }

    // UTF-16 units; 0 (the start) means no limit.
    std::int32_t nMaxLength() const { return nMaxLength_; }
    void setNMaxLength(std::int32_t length) { nMaxLength_ = length; }
    // The layout without the magnifier.
    bool isHiddenCancel() const { return isHiddenCancel_; }
    void setIsHiddenCancel(bool hidden);

    // The text, cleaned, without a report.
    void setStringValue(const QString& text);
    QString stringValue() const { return text(); }

    // The button that empties the box, shown while it holds text.
    QAbstractButton* cancelButton() const { return cancelButton_; }
    const TqSearchInnerTextFieldCell& cell() const { return cell_; }

    // TqSearchInnerTextFieldGeometry, in the field's coordinates.
    bool focus() const override { return hasFocus(); }
    bool isEdit() const override { return isEdit_; }
    QRectF placeholderRect() const override;
    QRectF searchTextRect() const override;
    QRectF searchButtonRect() const override;
    QRectF cancelButtonRect() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    tq::searchText::FieldMetrics metrics() const;
    // The user changed the text.
    void edited(const QString& text);
    // Places the text and the clear button (a sibling over the field, or a
    // child of a field without a parent) for the current size and layout.
    void layoutParts();

    TqSearchTextFieldDelegate* searchDelegate_ = nullptr;
    TqSearchInnerTextFieldCell cell_;
    QPointer<QAbstractButton> cancelButton_;
    std::int32_t nMaxLength_ = 0;
    bool isHiddenCancel_ = false;
    bool isEdit_ = false;
    // The text as the last change left it (the one being reported before it
    // is reported).
    QString lastText_;
};
