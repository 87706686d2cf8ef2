#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <memory>
#include <vector>

#include "Controls/TqKitView.h"
#include "TqProtocol/UserMessage/TqMessageContentModels.h"
#include "UI/Chat/Bubble/TqDescriptionBubble.h"
#include "UI/NSUIControl/TqButtonResImage.h"

// A public account's article message (content type 2): the description
// of its articles loaded once, then one article (title, date, picture,
// summary, "阅读全文"), an office document (red title, archive line, rule,
// subtitle, summary, "阅读全文") or several articles (the first as a
// picture under its title on a dark band, each further one a row with a
// thumbnail). Clicks open an article's link.
class TqRichMediaBubble : public TqDescriptionBubble {
    Q_OBJECT

public:
    enum class Layout { kLoading, kSingle, kOffice, kSeveral };

    explicit TqRichMediaBubble(QWidget* parent = nullptr);
    ~TqRichMediaBubble() override;

    static QSizeF calcRichMediaSizeByMsg(const TqUserMsgUIModel& data, TqBubbleDelegate* delegate);
    static bool updateRichMediaSize(const Row& data, TqBubbleDelegate* delegate);
    static void calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                  double maxWidth, double& width, double& height,
                                  const std::shared_ptr<LocalOrganization>& org);
    // Where a picture of a description may come from; any other URL keeps
    // the default picture.
    static bool isPictureUrlAllowed(const std::string& url, const Org& org);

    void genBubbleCellViewWithConversation(const Conversation& conversation,
                                           const Org& org) override;

    // The clicks: the background (one article), a picture button, a title
    // (the first picture or a row's thumbnail beside it).
    void officeViewClicked();
    void urlClicked(TqButtonResImage* sender);
    void detailViewClicked(QWidget* title);

    Layout layout() const { return layout_; }
    QLabel* lblTitleTime() const { return lblTitleTime_; }
    QLabel* lblArchives() const { return lblArchives_; }
    TqKitView* titleHLine() const { return titleHLine_; }
    TqButtonResImage* btnMediaImage() const { return btnMediaImage_; }
    QLabel* lblSecTitle() const { return lblSecTitle_; }
    QLabel* lblSummary() const { return lblSummary_; }
    QPushButton* btnDetail() const { return btnDetail_; }
    TqKitView* bottomHLine() const { return bottomHLine_; }
    // The dark band of the first article and one row per further article.
    std::vector<QWidget*> viewArrary() const;

protected:
    QString failureText() const override;
    bool updateContentSize(const Row& data) override;
    void placeContent() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ArticleRow {
        QPointer<QWidget> view;
        QPointer<QLabel> title;
        QPointer<TqButtonResImage> thumbnail;
        QString fullTitle;
    };

    void removeMoreButton(Layout layout);
    void clearSeveral();
    void createDefaultContentView();
    void createSingleRichView(const TqModelRichMediaData& article, const Org& org);
    void createSingleOfficeView(const TqModelRichMediaData& article);
    void createButtonDetail();
    void createFirstArticle(const Org& org);
    void createButtonTitle(std::size_t index, const Org& org);
    TqButtonResImage* ensureMediaImage();
    QLabel* ensureTitle();
    void showPicture(TqButtonResImage& button, std::size_t index, const QImage& fallback,
                     const Org& org);
    void openArticle(std::optional<std::size_t> index);
    std::optional<std::size_t> articleOf(const QWidget* button) const;

    Layout layout_ = Layout::kLoading;
    std::vector<TqModelRichMediaData> articles_;
    bool clickable_ = false;

    QPointer<QLabel> lblTitleTime_;
    QPointer<QLabel> lblArchives_;
    QPointer<TqKitView> titleHLine_;
    QPointer<TqButtonResImage> btnMediaImage_;
    QPointer<QLabel> lblSecTitle_;
    QPointer<QLabel> lblSummary_;
    QPointer<QPushButton> btnDetail_;
    QPointer<TqKitView> bottomHLine_;
    QPointer<TqKitView> band_;
    std::vector<ArticleRow> rows_;
};

namespace tq {

// Puts the article and mail classes into a class table.
void registerArticleBubbles(TqBubbleClasses& classes);

}  // namespace tq
