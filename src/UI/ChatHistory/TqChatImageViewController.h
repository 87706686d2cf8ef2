#pragma once

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Controls/TqKitActivityIndicator.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "UI/ChatHistory/TqChatImageHistory.h"
#include "UI/ChatHistory/TqChatImageServices.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqViewController.h"

class QMenu;
class TqButtonResImage;
class TqChatHistoryBlankViewController;
class TqResImageSource;

// The pictures tab of the chat-history window: the pictures of one group
// conversation by local calendar day (TqChatImageHistory), a row of
// thumbnails per day (TqChatImageTableCellView), paged 25 at a time.
//
// - The first older page is asked when the view loads. A wheel turn at the
//   top asks the next older page, one at the bottom the next newer one; one
//   page is in flight at a time, in either direction. An older page goes in
//   front with the day that was at the top kept in view; the first page is
//   scrolled to its end and, when it came from the store, followed by newer
//   pages, one after another until one brings nothing new or fails.
// - An answer is used only while the controller lives and the conversation
//   is still the one asked for. A failure shows the translated error as a
//   critical toast over the tab and leaves that direction to the next turn.
// - Only group conversations (dialog type 0) have a picture history: any
//   other asks nothing and tells that the feature is coming.
// - A keyword (searchImage) covers the list with "暂无搜索结果"; clearing it
//   shows the list again, unchanged.
// - A click on a thumbnail opens the image viewer over every picture loaded
//   (day by day, message by message) at the clicked one, titled with the
//   conversation's name.
// - A right click on a thumbnail offers "另存为" (the kit's save dialog with a
//   safe proposed name, the download to the chosen path, and "保存失败" when
//   it fails) and "转发" (the forward picker over the window).
class TqChatImageViewController : public TqViewController,
                                  private TqTableViewDataSource,
                                  private TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr int kPageSize = 25;
    static constexpr const char* kMediaType = "image";

    // A controller for the conversation of the organisation; `services` and
    // `images` (not owned) default to the standard ones.
    static TqChatImageViewController* initViewControllerWithOrg(
        std::shared_ptr<LocalOrganization> org, TqModelConversation conversation,
        TqChatImageServices* services = nullptr, TqResImageSource* images = nullptr);
    ~TqChatImageViewController() override;

    // The window's search text: non-empty covers the list with the
    // no-result view.
    void searchImage(const QString& keyword);
    void fetchHistoryMsg();
    void fetchNewMsg();

    const TqModelConversation& conversation() const { return conversation_; }
    // The conversation the tab shows from now on: answers for the previous
    // one are dropped.
    void setConversation(TqModelConversation conversation);

    const TqChatImageHistory& history() const { return history_; }
    TqTableView* groupTableView() const { return groupTableView_; }
    TqChatHistoryBlankViewController* noResultViewCtrl() const { return noResultViewCtrl_.get(); }
    TqChatHistoryBlankViewController* noSearchResultViewCtrl() const {
        return noSearchResultViewCtrl_.get();
    }
    TqKitActivityIndicator* progressIndicator() const { return progressIndicator_; }
    bool isMsgFetching() const { return historyMsgFetching_ || newMsgFetching_; }
    bool hideHistoryMore() const { return hideHistoryMore_; }

    // The menu for a right click at `globalPos` on the row: only over a
    // thumbnail (null elsewhere). The caller owns it.
    QMenu* menuForPoint(int row, const QPoint& globalPos);
    // A click on a thumbnail of a shown row.
    void imageClicked(TqButtonResImage* thumbnail);

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    TqChatImageViewController(std::shared_ptr<LocalOrganization> org,
                              TqModelConversation conversation, TqChatImageServices* services,
                              TqResImageSource* images);

    // TqTableViewDataSource
    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    // TqTableViewDelegate
    void clickRow(TqTableView& table, int row) override;
    QMenu* menuForRow(TqTableView& table, int row) override;

    std::string dialogId() const { return conversation_.dialogId.value_or(""); }
    void onHistoryPage(TqChatMediaPage page);
    void onNewPage(TqChatMediaPage page);
    void saveAs(const TqModelAttachmentFile& picture);
    // The row that shows `cell` now (cells are recycled); -1 for none.
    int rowOfCell(const TqTableCellView* cell) const;

    void setFetchHistoryMsgWaitting(bool fetching, bool more);
    void setFetchNewMsgWaitting(bool fetching, bool more);
    void startLoadingIndicator();
    void stopLoadingIndicator();
    void onloadFinished();
    void showNoResult(bool show);
    void setMsgStatusTooltip(const QString& text);
    bool needScrollToBottom() const;

    TqModelConversation conversation_;
    TqChatImageServices* services_;
    TqResImageSource* images_;
    TqChatImageHistory history_;
    QPointer<TqTableView> groupTableView_;
    QPointer<TqKitActivityIndicator> progressIndicator_;
    std::unique_ptr<TqChatHistoryBlankViewController> noResultViewCtrl_;
    std::unique_ptr<TqChatHistoryBlankViewController> noSearchResultViewCtrl_;
    QPoint lastRightClick_;
    bool searching_ = false;
    bool historyMsgFetching_ = false;
    bool hideHistoryMore_ = false;
    bool newMsgFetching_ = false;
};
