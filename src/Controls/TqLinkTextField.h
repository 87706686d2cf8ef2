#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QTextDocument>
#include <QtWidgets/QWidget>

#include <vector>

// Hears the link clicks of a TqLinkTextField.
class TqLinkTextFieldDelegate {
public:
    virtual ~TqLinkTextFieldDelegate();
    // `url` is the link's value as the text carries it (the href).
    virtual void onUrlClick(const QString& url) = 0;
};

// One rectangle that a link run occupies: a run laid out over several lines
// has one record per line, all with the same range and value.
struct TqLinkRecord {
    int start = 0;   // the run's first character (UTF-16 index)
    int length = 0;  // its length in UTF-16 units
    QString url;
    QRectF rect;  // in the field's coordinates
};

// A text that is never edited nor selected, whose link runs (<a href> in
// its rich text) are clickable: the pointer becomes a pointing hand over
// them, and a click on one hands the link's value to the delegate instead
// of opening it, once per click even when the link wraps over two lines. A
// press does nothing. The text is laid out from the field's top left at the
// field's width.
class TqLinkTextField : public QWidget {
    Q_OBJECT

public:
    explicit TqLinkTextField(QWidget* parent = nullptr);
    ~TqLinkTextField() override;

    // Rich text (a subset of HTML) with its links; the field's font and text
    // colour apply where the text sets none.
    void setHtml(const QString& html);
    void setPlainText(const QString& text);
    QString toPlainText() const { return document_.toPlainText(); }

    // Not owned: the field only refers to it, and forgets a delegate that is
    // a QObject once it is destroyed.
    TqLinkTextFieldDelegate* hyperlinkDelegate() const;
    void setHyperlinkDelegate(TqLinkTextFieldDelegate* delegate);

    // The link records in text order, one per line a run occupies; empty
    // without links.
    std::vector<TqLinkRecord> hyperlinkInfos() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The index of the character nearest to `point`, or -1 for an empty text.
    int characterNearest(const QPointF& point) const;

    QTextDocument document_;
    TqLinkTextFieldDelegate* delegate_ = nullptr;
    // Set when the delegate is a QObject: null once it is gone.
    QPointer<QObject> delegateObject_;
    bool delegateIsObject_ = false;
};
