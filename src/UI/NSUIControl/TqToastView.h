#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>

#include "Platform/TqExport.h"

class QLabel;
class TqTimer;

// A message bar inside a view (the web pages use it): a light blue band
// with one centred line of text. A transient text shows for 5 s; a stable
// text stays until it is hidden. One stable text waits under a later stable
// text or under any number of transient texts, and comes back when they
// end.
class TQ_PROGRAM_EXPORT TqToastView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTransientSeconds = 5;

    explicit TqToastView(QWidget* parent = nullptr);
    ~TqToastView() override;

    // A transient text; an empty text ends the transient text instead.
    void showToastText(const QString& text);
    void hideToastText();
    // A stable text; an empty text ends the stable text instead.
    void showStableText(const QString& text);
    void hideStableText();

    // The whole text the bar shows (the label may cut it at the tail).
    const QString& text() const { return text_; }
    bool isStableShown() const { return stableShow_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setText(const QString& text);
    // Brings the stable text waiting under what shows back, or hides the bar.
    void restoreSavedOrHide();

    QLabel* textLabel_;
    QString text_;
    // The stable text waiting under what shows now.
    QString savedStable_;
    bool stableShow_ = false;
    std::unique_ptr<TqTimer> timer_;
};
