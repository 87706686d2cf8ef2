#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>
#include <optional>
#include <utility>

#include "UI/Chat/Bubble/TqBubbleClasses.h"
#include "UI/Chat/Table/TqChatMessageDragOut.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/NSUIControl/TqBusyIndicator.h"

class TqBubbleView;

// Shows a message table model in a message list view: each row's height
// from the bubble base (measured once, again after a width change: the
// rows with bubbles at once, keeping the bubbles, the others lazily), a new
// bubble for each row that comes into view, the 2-point closing row, the
// spinner at the list's top and toasts over it. The model drives it
// through TqChatMessageTableView. GUI thread.
class TqChatMessageListBinding final : public QObject,
                                       public TqChatMessageTableView,
                                       public TqMessageRowSource {
    Q_OBJECT

public:
    // `list` is not owned; `classes` defaults to the application's.
    explicit TqChatMessageListBinding(TqMessageListView* list,
                                      const TqBubbleClasses* classes = nullptr);
    ~TqChatMessageListBinding() override;

    // Not owned; the list shows its rows from here on.
    void setModel(TqChatMessageView* model);
    TqChatMessageView* model() const { return model_; }
    TqMessageListView* listView() const { return list_; }
    // Drags out of the list's rows and the selection rectangle.
    TqChatMessageDragOut& dragOut() { return *dragOut_; }

    // --- TqChatMessageTableView ---
    void modelEnding() override;
    void reloadData() override;
    void insertRows(int row, int count) override;
    void removeRow(int row) override;
    void moveRow(int from, int to) override;
    void noteHeightOfRowChanged(int row) override;
    std::pair<int, int> rowsInView() const override;
    std::vector<int> rowsWithViews() const override;
    void scrollToBottom() override;
    void keepPlaceAfterInsertAbove(int count) override;
    void scrollRowToVisible(int row) override;
    void scrollRowToTop(int row) override;
    void refreshRowView(int row) override;
    void updateRowUnRead(int row) override;
    void updateRowHeader(int row, const std::string& photoResId, const std::string& name) override;
    void updateRowTime(int row) override;
    bool isActiveVisible() const override;
    QRect avatarRectOfRow(int row) const override;
    void showToast(const QString& text) override;
    void setLoading(bool loading) override;

    // --- TqMessageRowSource ---
    int numberOfRows() override;
    int heightOfRow(int row) override;
    TqTableCellView* makeViewForRow(int row) override;

    // A chat record's "name|photo" split at its last bar.
    static std::pair<std::string, std::string> splitSenderNameAndPhoto(const std::string& text);

protected:
    // A press and release on one picture of a row's grid is a click on it;
    // a drag between them is none. The pictures hand their presses on to
    // the rows, so the list's viewport sees them. In multi-select the second
    // press of a double click ticks or unticks its row like the first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The row and the picture of its grid under a point of the viewport.
    std::optional<std::pair<int, int>> pictureAt(QPoint viewportPos) const;
    void widthChanged();
    // The sender's name and picture of a new cell, at once or when known.
    void fillSenderLine(TqBubbleView& bubble, const TqChatMessageView::Row& data);
    // The bubble showing the row, while a model is shown; null otherwise.
    TqBubbleView* bubbleAt(int row) const;

    QPointer<TqMessageListView> list_;
    const TqBubbleClasses* classes_;
    TqChatMessageView* model_ = nullptr;
    TqBusyIndicatorSlot spinner_;
    std::unique_ptr<TqChatMessageDragOut> dragOut_;
    // The picture a left press landed on, until its release or a drag.
    std::optional<std::pair<int, int>> pressedPicture_;
};
