#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <memory>

#include "Platform/TqExport.h"
#include "UI/NSUIControl/TqViewController.h"

class QLabel;
class TqImageViewAnimation;

// The empty state of a list: the shared "no messages" picture with a tip
// under it that the owner sets, placed a little above the middle of the
// view (nearer the top for tall pictures).
class TQ_PROGRAM_EXPORT TqChatHistoryBlankViewController : public TqViewController {
    Q_OBJECT

public:
    explicit TqChatHistoryBlankViewController(QObject* parent = nullptr);

    // The tip under the picture (made with the view).
    QLabel* lblWelcomeTip();
    // The picture view; owners may show another picture in it.
    TqImageViewAnimation* imageView();
    // The distance of the picture from the view's top.
    qreal topGap() const { return topGap_; }

    // A page's empty state over its list, made at its first showing (filled
    // with `background`, covering the list) and then shown and raised, or
    // hidden. Nothing while the list is not made, or gone with its view.
    struct OverList {
        QWidget* page = nullptr;
        QWidget* list = nullptr;
        QString objectName;
        QImage image;
        QString tip;
        QColor background = Qt::white;
    };
    static void showOverList(std::unique_ptr<TqChatHistoryBlankViewController>& blank,
                             const OverList& place, bool shown);
    static bool isShownOverList(const std::unique_ptr<TqChatHistoryBlankViewController>& blank);

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    QLabel* lblWelcomeTip_ = nullptr;
    TqImageViewAnimation* imageView_ = nullptr;
    qreal topGap_ = 0;
};
