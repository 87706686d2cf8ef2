#pragma once

#include <QtCore/QString>

#include <memory>

#include "Platform/TqExport.h"
#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"

class TqTimer;

// The application's toast: a short white text on a bubble picture, centred
// near the top of a view. A view shows one toast at a time, the newest; a
// toast shown with showToast() removes itself 3 s after it was shown.
class TQ_PROGRAM_EXPORT TqToastGeneralView : public TqBubbleBackgroudImageView {
    Q_OBJECT

public:
    // Types: critical; every other value is normal.
    static constexpr int kNormal = 0;
    static constexpr int kCritical = 1;
    // The text's box: wrapped at 209, inset 35 left, 37 right, 9 above and
    // 14 below; a 13-pixel font.
    static constexpr int kWrapWidth = 209;
    static constexpr int kTextFontSize = 13;
    static constexpr QMargins kTextInsets{35, 9, 37, 14};
    static constexpr int kHideSeconds = 3;

    // Makes the toast in `superView` (replacing any toast there), shows it
    // and starts its hide timer. Answers it; it belongs to `superView`.
    static TqToastGeneralView* showToast(int type, const QString& text, QWidget* superView,
                                         int topOffset);

    // Makes and places the toast without a hide timer: it stays until
    // something removes it.
    TqToastGeneralView(int type, QString text, QWidget* superView, int topOffset);
    ~TqToastGeneralView() override;

    const QString& text() const { return text_; }
    int type() const { return type_; }
    // The toast's size for `text`: the text wrapped at 209 and rounded up,
    // plus the insets.
    static QSize contentSize(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startHideTimer();

    QString text_;
    int type_;
    std::unique_ptr<TqTimer> timer_;
};
