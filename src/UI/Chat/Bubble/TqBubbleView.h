#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <string>

#include "UI/Chat/Bubble/TqBubbleCellLayout.h"
#include "UI/Chat/Bubble/TqBubbleClasses.h"
#include "UI/Chat/Bubble/TqBubbleSmallViews.h"
#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"
#include "UI/NSUIControl/TqBusyIndicator.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqTableCellView.h"

class TqTimer;

class LocalOrganization;
class TqBubbleDelegate;
class TqConversationItemUIModel;
class TqModelUserMessage;
class TqUserMsgUIModel;

// Where a bubble class places its content inside the background bubble,
// in points, and which side the bubble is drawn on.
struct TqBubbleInsets {
    int contentLeftOffset = 0;
    int contentRightOffset = 0;
    int contentTopOffset = 0;
    int contentBottomOffset = 0;
    int headerTopOffset = 0;
    // 1 drawn on the right (sent), 2 on the left.
    int bubbleDirection = 2;

    bool operator==(const TqBubbleInsets&) const = default;
};

// The base of every message bubble: the cell that draws one message row of
// a message table (chat pane, history, favourites, chat record), and, as
// static functions, the side of it the table calls for every row: which
// class draws a row, how high the row is (measured once, cached in the row
// model), and a new filled bubble for a row.
//
// Bubbles are made only for rows in view and never move to another row:
// every request for a row's view makes a new bubble, and a table rebuilds a
// visible bubble in place only for the same message. What a bubble needs of
// its table it asks its delegate.
class TqBubbleView : public TqTableCellView {
    Q_OBJECT

public:
    using Row = std::shared_ptr<TqUserMsgUIModel>;
    using Org = std::shared_ptr<LocalOrganization>;
    using Conversation = std::shared_ptr<TqConversationItemUIModel>;

    explicit TqBubbleView(QWidget* parent = nullptr);
    ~TqBubbleView() override;

    // --- The class side ---

    // The class that draws the row; kNone when the row has no bubble.
    static TqBubbleClass bubbleClassWithData(const TqUserMsgUIModel& data);

    // The row's height in points. A cached height (msgHeight above 0) is
    // answered as it is; otherwise the row is measured at the table's width
    // (none: no table) through the class's size function, and msgWidth and
    // msgHeight are stored rounded up to whole points.
    static double calcHeightWithTableView(
        std::optional<double> tableWidth, TqUserMsgUIModel& data, const Org& org,
        TqBubbleDelegate* delegate, const TqBubbleClasses& classes = TqBubbleClasses::standard());
    // The maximum content width of a row in a table of that width.
    static double maxContentWidth(std::optional<double> tableWidth, int source);

    // The height steps of the chat pane, the history tables and the
    // favourites: they add to the width and height accumulators.
    static void calcChatHeightWithTableView(TqUserMsgUIModel& data, const Org& org,
                                            TqBubbleDelegate* delegate, double maxWidth,
                                            double& width, double& height,
                                            const TqBubbleClasses& classes);
    static void calcHistoryHeightWithTableView(TqUserMsgUIModel& data, const Org& org,
                                               TqBubbleDelegate* delegate, double maxWidth,
                                               double& width, double& height,
                                               const TqBubbleClasses& classes);
    static void calcFavoriteHeightWithTableView(TqUserMsgUIModel& data, const Org& org,
                                                TqBubbleDelegate* delegate, double maxWidth,
                                                double& width, double& height,
                                                const TqBubbleClasses& classes);

    // After the row's showTime (showBelowView) flag changed: a cached height
    // grows or shrinks by the time header's 38 (the divider's 46) points. A
    // row that was never measured is left alone and logged as an error.
    static void calcHeightShowTimeWithData(TqUserMsgUIModel& data);
    static void calcHeightShowBelowViewWithData(TqUserMsgUIModel& data);

    // The size step of a class whose content size is kept in the row's
    // displaySize: the stored size, else `measure`'s (then stored); the
    // width raised to it and its height added.
    static void addStoredContentSize(TqUserMsgUIModel& data, double& width, double& height,
                                     const std::function<QSizeF()>& measure);
    // After the content changed: stores `size` when it differs from the
    // stored one, clears the row's height and tells the delegate. Answers
    // whether it changed.
    static bool updateStoredContentSize(const Row& data, TqBubbleDelegate* delegate, QSizeF size);

    // A new bubble of the row's class, given its delegate and row and
    // built; null when the row has no bubble. With a valid `cellSize` (the
    // cell the table will place it in) it is built at that size, and placing
    // it there lays nothing out again.
    static TqBubbleView* bubbleViewWithTableView(
        const Row& data, const Conversation& conversation, const Org& org,
        TqBubbleDelegate* delegate, const TqBubbleClasses& classes = TqBubbleClasses::standard(),
        QSize cellSize = {});

    // An article shown centred: content type 2 in a public-account
    // conversation (dialog type 3 or 4). The one rule for the row's height
    // and insets and for the centred background.
    static bool isCenterMessageShow(std::int32_t contentType, std::int32_t dialogType);
    static bool isCenterMessageShow(const TqModelUserMessage& message,
                                    const TqBubbleDelegate* delegate);
    // An article or a mail: a card rather than text in a bubble.
    static bool isArticleOrMail(std::int32_t contentType);
    // A received group message: the chat pane shows its sender's name.
    static bool isShowNameWithData(const TqUserMsgUIModel& data);
    static bool isShowPhotoWithData(const TqUserMsgUIModel& data, const Conversation& conversation);
    static bool isHistoryMsgShowBubbleWithClass(TqBubbleClass bubbleClass) {
        return tq::isListBubbleClass(bubbleClass);
    }
    // The insets of the row's bubble in its table.
    static TqBubbleInsets bubbleInsets(const TqUserMsgUIModel& data,
                                       const TqBubbleDelegate* delegate, TqBubbleClass bubbleClass);

    // --- One bubble ---

    // The table's delegate; null once it ended (the bubble outlived it).
    TqBubbleDelegate* delegate() const { return delegateLifetime_.expired() ? nullptr : delegate_; }
    void setDelegate(TqBubbleDelegate* delegate);
    // The row shown; null once the table dropped it.
    Row uiModelMsg() const { return uiModelMsg_.lock(); }
    void setUiModelMsg(const Row& data) { uiModelMsg_ = data; }
    TqBubbleClass bubbleClass() const { return bubbleClass_; }
    // The delegate's organisation.
    Org svrOrg() const;

    // Builds the bubble for its row; called again on a built bubble when
    // the row's flags or content size change, so a build reuses what
    // exists and removes what the new state does not need. The base builds
    // the parts every bubble shares; a class calls it first, then fills the
    // background bubble with its content.
    virtual void genBubbleCellViewWithConversation(const Conversation& conversation,
                                                   const Org& org);
    // Resizes the bubble from its row; a class calls it first, then places
    // its content again.
    virtual void reUpdateBubbleSize();

    // The insets for this bubble's row (all 0 once the row is gone).
    TqBubbleInsets insets() const;
    int contentLeftOffset() const { return insets().contentLeftOffset; }
    int contentRightOffset() const { return insets().contentRightOffset; }
    int contentTopOffset() const { return insets().contentTopOffset; }
    int contentBottomOffset() const { return insets().contentBottomOffset; }
    int headerTopOffset() const { return insets().headerTopOffset; }
    int bubbleDirection() const { return insets().bubbleDirection; }

    // --- The common parts of every row ---

    // Colours of the row's texts and drawing.
    static QColor timeColor() { return {170, 170, 170}; }
    static QColor nameColor() { return {153, 153, 153}; }
    static QColor unreadMembersColor() { return {6, 124, 235}; }
    static QColor tickedColor() { return {234, 234, 239}; }
    static QColor notTickedColor() { return {242, 242, 246}; }
    static QColor separatorColor() { return {245, 246, 250}; }
    static QColor highlightColor() { return {255, 251, 170}; }

    // Fills the avatar (the "_96" thumbnail of the photo) and the name once
    // the table knows the sender.
    void updateMsgHeader(const std::string& photoResId, const std::string& name, const Org& org,
                         const Conversation& conversation);
    // Writes the time header's text again (the date changed).
    void updateMsgTime();
    // Shows, refreshes or removes the read label of an own message.
    void updateMsgUnRead();
    // The check box after the row was ticked or unticked.
    void updateCheckImage();
    void startLoadingIndicator();
    void stopLoadingIndicator();
    // The avatar shown until the sender's picture arrives.
    QImage defaultMsgHeaderWithConversation(const Conversation& conversation) const;

    // The read label's title and colour for a message; nothing when the
    // label is not shown.
    struct ReadState {
        QString title;
        QColor color;
        bool clickable = false;
    };
    static std::optional<ReadState> readStateFor(const TqModelUserMessage& message, int source,
                                                 std::int32_t dialogType);

    // What the build placed, for the table and for tests: the frames of
    // the last layout and the parts made (null when absent).
    const TqBubbleCellFrames& cellFrames() const { return frames_; }
    QLabel* timeLabel() const { return lblTime_; }
    TqBelowNewMsgView* dividerView() const { return divider_; }
    QLabel* checkImage() const { return checkImage_; }
    TqButtonResImage* headerView() const { return headerView_; }
    TqBubbleNameTextField* nameLabel() const { return lblName_; }
    TqBubbleBackgroudImageView* bkImageView() const { return bkImageView_; }
    QPushButton* sendFailedButton() const { return sendFailedBtn_; }
    TqBusyIndicator* progressIndicator() const { return progressIndicator_; }
    QPushButton* readLabel() const { return readLabel_; }
    QLabel* sourceLine() const { return sourceLine_; }
    QLabel* locateIcon() const { return locateIcon_; }

    // The picture of the bubble's picture grid at `p` (bubble coordinates):
    // its index in the message's attachment list; none elsewhere.
    virtual std::optional<int> pictureIndexAt(QPoint /*p*/) const { return std::nullopt; }
    // The part of the message text the user selected; empty for none.
    virtual QString selectedText() const { return {}; }

    // The clicks (public for the table's keyboard and for tests).
    void onClickSendFailedButton();
    void onClickUnreadButton();
    void onButtonClicked();
    void onClickHeaderView();
    void onDoubleClickHeaderView();
    void handleNameClickGuesture();

protected:
    // Places the class's own content after the common parts were placed
    // (every layout: builds, size changes, a new cell width).
    virtual void placeContent() {}
    // The conversation of the last build.
    const Conversation& buildConversation() const { return conversation_; }
    bool isMultiSelectMode() const;
    int messageSource() const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TqBubbleCellInput cellInput() const;
    // Computes the frames and places every common part.
    void layoutCell();
    void buildTime(const TqUserMsgUIModel& data);
    void buildHeader(bool multiSelect);
    void buildBackground();
    // Shows, refreshes or removes the read label without placing it;
    // answers whether it shows.
    bool buildReadLabel();
    QString timeText() const;

    // Read through delegate(), which checks the lifetime.
    TqBubbleDelegate* delegate_ = nullptr;
    std::weak_ptr<const void> delegateLifetime_;
    std::weak_ptr<TqUserMsgUIModel> uiModelMsg_;
    TqBubbleClass bubbleClass_ = TqBubbleClass::kNone;

    Conversation conversation_;
    TqBubbleCellFrames frames_;
    // The size the common parts were last placed at: a resize event to the
    // same size (a new cell's pending one when it is shown) places nothing.
    QSize laidOutSize_;
    QPointer<QLabel> lblTime_;
    QPointer<TqBelowNewMsgView> divider_;
    QPointer<QLabel> checkImage_;
    QPointer<TqButtonResImage> headerView_;
    QPointer<TqBubbleNameTextField> lblName_;
    QPointer<TqBubbleBackgroudImageView> bkImageView_;
    QPointer<QPushButton> sendFailedBtn_;
    QPointer<TqBusyIndicator> progressIndicator_;
    QPointer<QPushButton> readLabel_;
    QPointer<QLabel> sourceLine_;
    QPointer<QLabel> locateIcon_;
    bool headerClicks_ = false;
    std::unique_ptr<TqTimer> headerClickTimer_;
};
