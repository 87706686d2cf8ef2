#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

// The size tip of a selection: its width and height ("300*200") centred in
// white on a grey rounded box. The pointer passes through it. GUI thread.
class TqCaptureSizeTip : public QWidget {
    Q_OBJECT

public:
    explicit TqCaptureSizeTip(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};
