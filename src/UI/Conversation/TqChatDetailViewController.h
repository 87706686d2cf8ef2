#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtGui/QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controls/TqDraggingView.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Chat/Face/TqFaceViewController.h"
#include "UI/Conversation/TqChatInputRules.h"
#include "UI/Conversation/TqChatInputTextView.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/Conversation/TqMsgSelectToolsViewController.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqViewController.h"

class QMimeData;
class QSplitter;
class TqChatFileArea;
class TqChatPaneMessageTable;
class TqChatPaneServices;
class TqKitButton;
class TqKitControl;
class TqModelUserMessage;
class TqTimer;

// What the pane body asks of its message table: the table fills the slot
// above the input (messageArea()). A pane whose services offer no message
// list (the input's own tests) sends through the pane's services and shows
// toasts over the slot.
class TqChatMessageTable {
public:
    virtual ~TqChatMessageTable() = default;
    // Sends the message and shows its row.
    virtual void sendViewModelUserMessage(TqModelUserMessage message) = 0;
    // A critical toast over the message area.
    virtual void setMsgStatusTooltip(const QString& text) = 0;
    // A multi-select tool (1 to 5).
    virtual void msgButtonClicked(std::uint32_t code) = 0;
    virtual void becomeCurrentMsgView() = 0;
    virtual void resignCurrentMsgView() = 0;
};

// The @-member picker's part in the input, filled by the group pane.
class TqChatMentionHook {
public:
    virtual ~TqChatMentionHook() = default;
    // While it shows, Return, Up and Down go to it.
    virtual bool isShown() const = 0;
    virtual void keyEnterPressed() = 0;
    virtual void keyMoveUpPressed() = 0;
    virtual void keyMoveDownPressed() = 0;
    // The user changed the input's text: the cue to look for an "@".
    virtual void inputTextChanged(TqChatInputTextView& input) = 0;
};

// How pictures and files reach the input (paste, drop, the two choosers,
// a finished screenshot), filled by the pane's file area (TqChatFileArea).
// Unset parts: a paste pastes plain text, the rest is noted.
struct TqChatFileInputHooks {
    // True: handled.
    std::function<bool(const QMimeData&)> paste;
    std::function<void(const QMimeData&)> drop;
    std::function<void()> chooseImages;
    std::function<void()> chooseFiles;
    std::function<void(const QImage&, const QByteArray&)> endCapture;
    // A double click on one of the input's pictures (its path).
    std::function<void(const QString&)> viewPicture;
};

// The body of a chat pane under its header: the message area above a
// divider, the input area below it (a row of tools over the input), and
// the multi-select tool bar that covers the input while rows are ticked.
// It turns the input into outgoing messages (Return or Ctrl+Return by the
// setting, the length and file rules), keeps the conversation's draft,
// and shares the input's height with every other pane. GUI thread.
class TqChatDetailViewController : public TqViewController,
                                   public TqChatInputTextViewDelegate,
                                   public TqMsgSelectToolsViewControllerDelegate,
                                   public TqFaceViewDelegate,
                                   public TqDraggingViewDelegate {
    Q_OBJECT

public:
    // The input area: never lower, and its height at first; the tool row.
    static constexpr int kMinInputHeight = 160;
    static constexpr int kToolRowHeight = 36;
    static constexpr int kToolButtonSize = 24;
    static constexpr int kToolButtonGap = 14;
    static constexpr int kTextInset = 15;
    static constexpr int kDividerThickness = 1;
    static constexpr double kFaceHoverDelay = 0.4;

    // `services` empty: the business manager's.
    explicit TqChatDetailViewController(TqConversationItem entry,
                                        std::shared_ptr<TqChatPaneServices> services = {});
    ~TqChatDetailViewController() override;

    // The input's height shared by every pane (process-wide, GUI thread).
    static double& rememberedInputHeight();

    const TqConversationItem& cvsUIModel() const { return cvsUIModel_; }

    // --- Life, from the pane frame ---
    void setCurrentDetailView();
    void killCurrentDetailView(const std::shared_ptr<LocalOrganization>& org);
    bool isCurrentDetailView() const { return current_; }
    // The conversation was removed: no draft is stored for it from here on.
    void conversationRemoved() { removed_ = true; }

    // --- Content ---
    // Replaces the input's content, cursor at the start (a reply, a
    // message handed over when a conversation is opened).
    void setInputMessage(const std::string& text);
    // Inserts at the selection (a sender mentioned from the rows).
    void appendInputMessageContent(const std::string& text);
    void appendMessageContent(const QString& text);
    // Inserts a picture at the selection; false when it does not load.
    bool insertPictureContent(const QString& path, const QImage& image = {});
    // Replaces the "@" and the keyword before the cursor with "@name ".
    void selectAtGroupMember(const QString& name);

    // --- Sending ---
    void sendMsgFromButton();
    // Each path through the file tests; the accepted ones in one message.
    void sendFiles(const std::vector<std::string>& paths);

    // --- Multi-select ---
    void showMsgSelectToolView(bool show);
    bool isMsgSelectToolViewShown() const { return toolsShown_; }

    // --- The message table and the input's hooks ---
    TqChatMessageTable& messageTable();
    // The pane's own message table, made when the view loads if the
    // services offer messages; null otherwise.
    TqChatPaneMessageTable* paneMessageTable() const { return paneTable_.get(); }
    void setAtMemberPicker(TqChatMentionHook* picker) { atPicker_ = picker; }
    void setFileInputHooks(TqChatFileInputHooks hooks) { fileHooks_ = std::move(hooks); }
    // Fills the hooks unless they were replaced.
    TqChatFileArea& fileArea() { return *fileArea_; }
    void onEndCapture(const QImage& image, const QByteArray& data);

    // --- Views ---
    QWidget* messageArea() const { return messageArea_; }
    QWidget* inputArea() const { return inputArea_; }
    QSplitter* splitView() const { return splitView_; }
    TqChatInputTextView* inputEditor() const { return inputEditor_; }
    // The place in the tool row the group pane fills with its switch.
    QWidget* intupToolbarPlaceHold() const { return intupToolbarPlaceHold_; }
    TqMsgSelectToolsViewController& msgSelectToolsView() { return msgSelectToolsView_; }
    TqKitButton* btnFace() const { return toolButtons_[0]; }
    TqKitButton* btnSnapshot() const { return toolButtons_[1]; }
    TqKitButton* btnImage() const { return toolButtons_[2]; }
    TqKitButton* btnFile() const { return toolButtons_[3]; }
    TqKitButton* btnHistoryMsg() const { return toolButtons_[4]; }
    TqKitButton* btnCard() const { return toolButtons_[5]; }
    // The face picker shared by every pane (made on first use).
    static TqFaceViewController* sharedFacePicker();

    // --- Delegates ---
    void textViewPerformPaste(TqChatInputTextView& view, const QMimeData& data) override;
    bool textViewPerformKeyDown(TqChatInputTextView& view, QKeyEvent& event) override;
    void textViewUserDidChange(TqChatInputTextView& view) override;
    void textViewDoubleClickedPicture(TqChatInputTextView& view, const QString& path) override;
    void selectToolsButtonClicked(std::uint32_t code) override;
    void faceSelected(const QString& code) override;
    void onPerformDrag(const QMimeData& data) override;
    // The pane's own message list: its rows dragged out are never taken
    // back over it, only below it (on the input area).
    TqTableView* getTableView() override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ListlessTable;

    void buildToolRow();
    void layoutInputArea();
    void updateSplitViewSize();
    void splitterMoved(int position);
    void refreshSnapshotToolTip();
    void onFaceButtonClicked();
    void showFacePopover();
    void saveDraftMessage();
    void setDraftMessageToEditor();
    void setMessageContent(const QString& text);
    void sendInputMessage(std::optional<std::string> text, std::vector<std::string> files);
    tq::chatinput::InputContent inputContent() const;
    std::string dialogId() const;
    std::int32_t dialogType() const;

    TqConversationItem cvsUIModel_;
    std::shared_ptr<TqChatPaneServices> services_;
    std::unique_ptr<ListlessTable> listlessTable_;
    std::unique_ptr<TqChatPaneMessageTable> paneTable_;
    TqChatMentionHook* atPicker_ = nullptr;
    std::unique_ptr<TqChatFileArea> fileArea_;
    TqChatFileInputHooks fileHooks_;
    TqMsgSelectToolsViewController msgSelectToolsView_;
    QSplitter* splitView_ = nullptr;
    QPointer<TqBackgroundColorView> messageArea_;
    QWidget* inputArea_ = nullptr;
    QWidget* toolRow_ = nullptr;
    QWidget* intupToolbarPlaceHold_ = nullptr;
    // Held weakly: the window may end the views before the pane.
    QPointer<TqChatInputTextView> inputEditor_;
    std::array<TqKitButton*, 6> toolButtons_{};
    std::unique_ptr<TqTimer> faceTimer_;
    TqSubscription shortcutSubscription_;
    bool current_ = false;
    bool toolsShown_ = false;
    bool removed_ = false;
};
