/*
 * Runs the body of a chat pane: a splitter with the message area on top and the tool row and text
 * editor below. Keys, pastes and edits arrive through the editor's delegate calls. Sending takes
 * the content out of the editor, has the files checked on the stage queue and returns to the main
 * thread, where messageTable() takes the message. What the editor holds becomes the conversation's
 * draft when the view hides and is put back when a view loads. The widgets exist only once the
 * view has loaded, so entry points such as setCurrentDetailView call view() before touching them.
 */
#include "UI/Conversation/TqChatDetailViewController.h"

#include <QtCore/QEvent>
#include <QtCore/QMimeData>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>

#include <memory>
#include <set>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitPopover.h"
#include "Controls/TqKitPopoverBackgroundView.h"
#include "Controls/TqKitPopoverWindow.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/Conversation/TqAtMention.h"
#include "UI/Conversation/TqChatFileArea.h"
#include "UI/Conversation/TqChatPaneMessageTable.h"
#include "UI/Conversation/TqChatPaneServices.h"
#include "UI/Conversation/TqConversationServices.h"
#include "UI/Conversation/TqScreenCapture.h"
#include "UI/Main/TqShellEvents.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqQtMainThread.h"

namespace chatinput = tq::chatinput;

namespace {

// One picker for every pane, kept as long as the application's windows.
struct FacePopover {
    FacePopover()
        : faces(std::make_unique<TqFaceViewController>()),
          popover(std::make_unique<TqKitPopover>(faces.get())) {
        popover->setBehavior(TqKitPopover::kNever);
    }
    std::unique_ptr<TqFaceViewController> faces;
    // Goes first: it shows the picker's view.
    std::unique_ptr<TqKitPopover> popover;
};

// Makes the picker on first use. Code that only wants to look at it or detach from it uses
// madeFacePopover instead, so that a closing pane does not create one.
FacePopover& facePopover() {
    return tq::applicationObject<FacePopover>([] { return std::make_unique<FacePopover>(); });
}

// The picker if a pane has made it.
FacePopover* madeFacePopover() { return tq::existingApplicationObject<FacePopover>(); }

// A limit of 0 or below means the profile names none; said once per
// organisation.
void noteUnknownLimit(const std::string& domain) {
    static std::set<std::string> noted;
    // insert reports true only the first time a domain is added, which limits the log to one line
    // for each. An empty domain, used when there is no organisation, counts as one entry.
    if (noted.insert(domain).second) {
        TQLOG_INFO("no file size limit known for %s: the server decides", domain.c_str());
    }
}

}  // namespace

// Without a message list: messages go to the business layer, toasts over
// the message area.
class TqChatDetailViewController::ListlessTable final : public TqChatMessageTable {
public:
    explicit ListlessTable(TqChatDetailViewController& owner) : owner_(owner) {}

    void sendViewModelUserMessage(TqModelUserMessage message) override {
        if (!owner_.cvsUIModel_) {
            return;
        }
        owner_.services_->sendMessage(std::move(message), owner_.cvsUIModel_->conversationModel,
                                      owner_.svrOrg());
    }
    void setMsgStatusTooltip(const QString& text) override {
        // messageArea_ is created in viewDidLoad; a toast asked for before that is dropped.
        if (owner_.messageArea_) {
            TqToastGeneralView::showToast(TqToastGeneralView::kCritical, text, owner_.messageArea_,
                                          0);
        }
    }
    void msgButtonClicked(std::uint32_t code) override {
        TQLOG_INFO("multi-select tool %u without a message table", code);
    }
    void becomeCurrentMsgView() override {}
    void resignCurrentMsgView() override {}

private:
    TqChatDetailViewController& owner_;
};

TqChatDetailViewController::TqChatDetailViewController(TqConversationItem entry,
                                                       std::shared_ptr<TqChatPaneServices> services)
    : cvsUIModel_(std::move(entry)),
      services_(services ? std::move(services) : TqChatPaneServices::standard()),
      listlessTable_(std::make_unique<ListlessTable>(*this)),
      fileArea_(std::make_unique<TqChatFileArea>(*this)) {
    fileHooks_ = fileArea_->hooks();
}

// Detaches this pane from objects that can outlive this destructor or still call back during it.
// The face picker is shared, so its delegate is cleared only if it is still this pane; another
// pane may have taken it over since. isViewLoaded is asked first because view() would otherwise
// build a view in the middle of destruction.
TqChatDetailViewController::~TqChatDetailViewController() {
    if (FacePopover* shared = madeFacePopover(); shared && shared->faces->delegate() == this) {
        shared->faces->setDelegate(nullptr);
    }
    if (inputEditor_) {
        inputEditor_->setDelegate(nullptr);
    }
    msgSelectToolsView_.setDelegate(nullptr);
    if (auto* dragging = isViewLoaded() ? qobject_cast<TqDraggingView*>(view()) : nullptr) {
        dragging->setDraggingDelegate(nullptr);
    }
}

// One value for all panes, handed out by reference so that splitterMoved can write it. It starts
// at the minimum height and lives as long as the process.
double& TqChatDetailViewController::rememberedInputHeight() {
    static double height = kMinInputHeight;
    return height;
}

TqFaceViewController* TqChatDetailViewController::sharedFacePicker() {
    return facePopover().faces.get();
}

// Callers need no null test: the listless table is made in the constructor, so there is a table
// even before the view loads. The real one takes over once viewDidLoad has made it.
TqChatMessageTable& TqChatDetailViewController::messageTable() {
    return paneTable_ ? static_cast<TqChatMessageTable&>(*paneTable_) : *listlessTable_;
}

std::string TqChatDetailViewController::dialogId() const {
    return cvsUIModel_ ? cvsUIModel_->conversationModel.dialogId.value_or(std::string())
                       : std::string();
}

// Without a conversation this gives 0, which is also the type of group conversations, so the
// result alone does not show that one is missing. Code that needs to know tests cvsUIModel_, as
// the card button's click does.
std::int32_t TqChatDetailViewController::dialogType() const {
    return cvsUIModel_ ? cvsUIModel_->conversationModel.dialogType : 0;
}

// --- Set-up and layout -------------------------------------------------------------

QWidget* TqChatDetailViewController::loadView() {
    auto* view = new TqDraggingView;
    view->setDraggingDelegate(this);
    return view;
}

void TqChatDetailViewController::viewDidLoad() {
    QWidget* root = view();
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::white);
    root->setPalette(palette);

    splitView_ = new QSplitter(Qt::Vertical, root);
    splitView_->setChildrenCollapsible(false);
    splitView_->setOpaqueResize(true);
    splitView_->setHandleWidth(kDividerThickness);
    splitView_->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: rgb(234, 234, 239); }"));
    // The message table's place.
    messageArea_ = new TqBackgroundColorView;
    messageArea_->setBackgroundColor(Qt::white);
    messageArea_->setMinimumHeight(kMinInputHeight);
    inputArea_ = new QWidget;
    inputArea_->setAutoFillBackground(true);
    inputArea_->setPalette(palette);
    inputArea_->setMinimumHeight(kMinInputHeight);
    // Watching the input area itself catches divider drags as well as window resizes, since both
    // change its size. layoutInputArea uses the tool row and the editor untested, so both have to
    // exist before a resize is delivered.
    inputArea_->installEventFilter(this);
    splitView_->addWidget(messageArea_);
    // Without message services paneTable_ stays empty, and messageTable() then answers with the
    // listless table.
    if (auto messages = services_->messageServices()) {
        paneTable_ =
            std::make_unique<TqChatPaneMessageTable>(*this, messageArea_, std::move(messages));
    }
    splitView_->addWidget(inputArea_);
    // Extra height goes to the message area while the input keeps its own. The indices follow the
    // order of the addWidget calls: 0 is the message area, 1 the input, and the sizes()[1] reads
    // further down depend on that.
    splitView_->setStretchFactor(0, 1);
    splitView_->setStretchFactor(1, 0);
    connect(splitView_, &QSplitter::splitterMoved, this,
            [this](int position, int) { splitterMoved(position); });

    inputEditor_ = new TqChatInputTextView(inputArea_);
    inputEditor_->setObjectName(QStringLiteral("chatInput"));
    inputEditor_->setDelegate(this);
    inputEditor_->setFont(tq::kitFont(14));
    inputEditor_->setTextInset(kTextInset);
    buildToolRow();

    shortcutSubscription_ =
        TqNotification::observe<TqShortcutModifyEvent>([this](const TqShortcutModifyEvent& event) {
            if (event.type == "ScreenCapture") {
                refreshSnapshotToolTip();
            }
        });
    // Needs the buttons, so it comes after buildToolRow. The observer above repeats it whenever
    // the capture shortcut is changed.
    refreshSnapshotToolTip();
    const std::int32_t type = dialogType();
    btnCard()->setHidden(type != TqModelConversation::kGroup &&
                         type != TqModelConversation::kSinglePerson);

    QWidget* tools = msgSelectToolsView_.view();
    tools->setParent(root);
    msgSelectToolsView_.setDelegate(this);
    tools->hide();

    viewDidLayout();
    // Comes last because it uses the editor untested and fills it only while it is empty.
    setDraftMessageToEditor();
}

void TqChatDetailViewController::buildToolRow() {
    toolRow_ = new QWidget(inputArea_);
    struct Tool {
        QImage normal;
        QImage hover;
        const char* name;
    };
    const std::array<Tool, 6> tools{{
        {tq::images::imgInputToolbarExpressNormal(), tq::images::imgInputToolbarExpressHover(),
         "btnFace"},
        {tq::images::imgInputToolbarSnapshotNormal(), tq::images::imgInputToolbarSnapshotHover(),
         "btnSnapshot"},
        {tq::images::imgInputToolbarImageNormal(), tq::images::imgInputToolbarImageHover(),
         "btnImage"},
        {tq::images::imgInputToolbarFileNormal(), tq::images::imgInputToolbarFileHover(),
         "btnFile"},
        {tq::images::imgInputToolbarHistorymsgNormal(),
         tq::images::imgInputToolbarHistorymsgHover(), "btnHistoryMsg"},
        {tq::images::imgInputToolbarCardNormal(), tq::images::imgInputToolbarCardHover(),
         "btnCard"},
    }};
    // The place in the table decides both the index in toolButtons_ and the position on screen:
    // button 2 starts at kTextInset plus two steps of button size and gap. Moving a row in the
    // table therefore moves the button in both.
    for (std::size_t i = 0; i < tools.size(); ++i) {
        auto* button = new TqKitButton(toolRow_);
        button->setObjectName(QString::fromLatin1(tools[i].name));
        button->resize(kToolButtonSize, kToolButtonSize);
        button->setBackgroundColor(Qt::transparent);
        button->setBackgroundImage(tools[i].normal, kTqKitStateNormal);
        button->setBackgroundImage(tools[i].hover, kTqKitStateHover);
        button->setBackgroundImage(tools[i].hover, kTqKitStateHighlighted);
        // Only the face button is ever set selected here, while its picker is open; this image
        // covers the pointer resting on it in that state.
        if (i == 0) {
            button->setBackgroundImage(tools[i].hover, kTqKitStateSelected | kTqKitStateHover);
        }
        button->move(kTextInset + static_cast<int>(i) * (kToolButtonSize + kToolButtonGap),
                     (kToolRowHeight - kToolButtonSize) / 2);
        toolButtons_[i] = button;
    }
    // The face picker opens on hovering; the others act on a left click.
    btnFace()->addBlock([this](TqKitEventMask) { onFaceButtonClicked(); }, kTqKitEventEntered);
    btnSnapshot()->addBlock(
        [this](TqKitEventMask) {
            services_->screenCapture().startCaptureWithDelegate(
                tq::guarded(this, [this](const QImage& image, const QByteArray& data) {
                    onEndCapture(image, data);
                }));
        },
        kTqKitEventLeftClick);
    // Unset hooks: a click is only noted.
    const auto chooser = [this](std::function<void()> TqChatFileInputHooks::*hook,
                                const char* what) {
        // The lambda keeps a pointer to the member, not a copy of the hook, so the hook is looked
        // up at each click and one set after the row was built still counts.
        return [this, hook, what](TqKitEventMask) {
            if (fileHooks_.*hook) {
                (fileHooks_.*hook)();
            } else {
                TQLOG_INFO("%s chooser without a file area", what);
            }
        };
    };
    btnImage()->addBlock(chooser(&TqChatFileInputHooks::chooseImages, "picture"),
                         kTqKitEventLeftClick);
    btnFile()->addBlock(chooser(&TqChatFileInputHooks::chooseFiles, "file"), kTqKitEventLeftClick);
    btnHistoryMsg()->addBlock(
        [this](TqKitEventMask) { services_->showHistoryWindow(cvsUIModel_, svrOrg()); },
        kTqKitEventLeftClick);
    btnCard()->addBlock(
        [this](TqKitEventMask) {
            if (cvsUIModel_) {
                services_->showWindowCardForward(cvsUIModel_->conversationModel, svrOrg(),
                                                 view()->window());
            }
        },
        kTqKitEventLeftClick);
    intupToolbarPlaceHold_ = new QWidget(toolRow_);
}

void TqChatDetailViewController::viewDidLayout() {
    // A layout call can come before viewDidLoad has built the splitter; there is nothing to place
    // then.
    if (!splitView_) {
        return;
    }
    QWidget* root = view();
    splitView_->setGeometry(root->rect());
    QWidget* tools = msgSelectToolsView_.view();
    tools->setGeometry(0, root->height() - TqMsgSelectToolsViewController::kHeight, root->width(),
                       TqMsgSelectToolsViewController::kHeight);
    // The tool bar lies over the bottom of the splitter rather than inside it, so it has to stay
    // on top of its sibling. It is placed even while hidden and so is in position when shown.
    tools->raise();
    updateSplitViewSize();
}

void TqChatDetailViewController::layoutInputArea() {
    const int width = inputArea_->width();
    toolRow_->setGeometry(0, 0, width, kToolRowHeight);
    // The whole row, under the buttons: what the group pane puts there is
    // placed in the row's own coordinates, right of the last button.
    intupToolbarPlaceHold_->setGeometry(0, 0, width, kToolRowHeight);
    intupToolbarPlaceHold_->lower();
    inputEditor_->setGeometry(0, kToolRowHeight, width,
                              std::max(0, inputArea_->height() - kToolRowHeight));
}

bool TqChatDetailViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inputArea_ && event->type() == QEvent::Resize) {
        layoutInputArea();
    }
    // The pane leaves the screen, by another pane taking its place or by its
    // window closing (also when the program ends, which closes the window
    // while the business layer still runs): what the input holds becomes
    // the draft.
    if (watched == view() && event->type() == QEvent::Hide && !event->spontaneous() &&
        view()->window() != view()) {
        // Spontaneous hides come from the window system, for example on minimising, and leave the
        // editor's text on the pane, so they store nothing. A view that is its own window is not
        // part of a chat window, and its hiding is passed over too.
        saveDraftMessage();
    }
    return TqViewController::eventFilter(watched, event);
}

// Every pane takes the height the last drag in any pane left.
void TqChatDetailViewController::updateSplitViewSize() {
    // While the tool bar is up the input is held at its minimum height; applying the remembered
    // height now would undo that.
    if (toolsShown_ || !splitView_) {
        return;
    }
    const int remembered = qRound(rememberedInputHeight());
    const QList<int> sizes = splitView_->sizes();
    if (sizes.size() != 2 || sizes[1] == remembered) {
        return;
    }
    // sizes() leaves the divider out, so the total is what the two parts share. Sizes of 500 and
    // 100 with 200 remembered become 400 and 200; if the total is smaller than the remembered
    // height, the message area is asked for 0 rather than a negative size.
    const int total = sizes[0] + sizes[1];
    splitView_->setSizes({std::max(0, total - remembered), remembered});
}

// Turns the divider's position into the input's height. In a splitter 600 high with a divider 1
// thick, position 400 leaves 600 - 400 - 1 = 199. Moves made while the tool bar shows are not
// remembered.
void TqChatDetailViewController::splitterMoved(int position) {
    if (toolsShown_) {
        return;
    }
    rememberedInputHeight() = splitView_->height() - position - splitView_->handleWidth();
}

// Shows or hides the multi-select bar and shrinks or restores the input beneath it. toolsShown_ is
// set before any resizing, so that splitterMoved and updateSplitViewSize stand still and the
// remembered height survives. With 200 remembered, showing the bar brings the input to
// kMinInputHeight and hiding it brings back 200.
void TqChatDetailViewController::showMsgSelectToolView(bool show) {
    toolsShown_ = show;
    msgSelectToolsView_.view()->setVisible(show);
    msgSelectToolsView_.view()->raise();
    // The divider stays where it is while the bar covers the input.
    splitView_->handle(1)->setEnabled(!show);
    const int height = show ? kMinInputHeight : qRound(rememberedInputHeight());
    const QList<int> sizes = splitView_->sizes();
    if (sizes.size() == 2 && sizes[1] != height) {
        splitView_->setSizes({std::max(0, sizes[0] + sizes[1] - height), height});
    }
}

void TqChatDetailViewController::refreshSnapshotToolTip() {
    btnSnapshot()->setToolTip(
        tq::uiText("截屏（%@）")
            .replace(QStringLiteral("%@"),
                     QString::fromStdString(services_->screenCaptureShortcut())));
}

// --- Life ------------------------------------------------------------------------------

void TqChatDetailViewController::setCurrentDetailView() {
    current_ = true;
    // Called for its effect: it loads the view if need be, and with it the editor that gets the
    // focus below.
    view();
    updateSplitViewSize();
    inputEditor_->setFocus();
    messageTable().becomeCurrentMsgView();
}

// Only the message table is told. The draft is not stored here but in eventFilter, when the view
// hides.
void TqChatDetailViewController::killCurrentDetailView(
    const std::shared_ptr<LocalOrganization>& /*org*/) {
    current_ = false;
    messageTable().resignCurrentMsgView();
}

// --- Faces -----------------------------------------------------------------------------

void TqChatDetailViewController::onFaceButtonClicked() {
    // The timer is made on the first hover and used again after that; each further entry sets its
    // delay anew. Its callback runs on the main thread and holds the pane through a QPointer, so
    // it does nothing if the pane is gone by then.
    if (!faceTimer_) {
        faceTimer_ = std::make_unique<TqTimer>(
            kFaceHoverDelay, false,
            [self = QPointer<TqChatDetailViewController>(this)] {
                if (self) {
                    self->showFacePopover();
                }
            },
            TqMainThread::executor());
    }
    faceTimer_->resetTimeout(kFaceHoverDelay);
}

void TqChatDetailViewController::showFacePopover() {
    TqKitButton* button = btnFace();
    // The pointer may have left the button during the delay, and the shared picker may already be
    // open, perhaps for another pane. In both cases nothing is shown and the current delegate
    // stays as it is.
    if (FacePopover* made = madeFacePopover();
        !button->isHover() || (made != nullptr && made->popover->isShown())) {
        return;
    }
    FacePopover& shared = facePopover();
    // The picker is shared, so each showing points it at this pane: the delegate receives the
    // chosen face, and the hover view and close callback belong to this pane's button. The
    // callback can run after the pane has gone, hence the QPointer.
    shared.faces->setDelegate(this);
    shared.popover->setHoverView(button);
    shared.popover->setDidCloseBlock(
        [self = QPointer<TqChatDetailViewController>(this)](TqKitPopover*) {
            if (self) {
                self->btnFace()->setSelected(false);
            }
        });
    button->setSelected(true);
    shared.popover->showRelativeToRect(QRectF(button->rect()).translated(0, 4), button,
                                       kTqKitPopoverEdgeAbove);
}

void TqChatDetailViewController::faceSelected(const QString& code) {
    appendMessageContent(code);
    // Closing also clears the button's selected state, through the close callback set in
    // showFacePopover.
    if (FacePopover* shared = madeFacePopover()) {
        shared->popover->close();
    }
}

// --- Content ---------------------------------------------------------------------------

void TqChatDetailViewController::setInputMessage(const std::string& text) {
    view();
    inputEditor_->setFocus();
    setMessageContent(QString::fromStdString(text));
    // The caret goes to the start and both scroll bars to 0, so that a long text shows its
    // beginning and not its end.
    QTextCursor cursor = inputEditor_->textCursor();
    cursor.setPosition(0);
    inputEditor_->setTextCursor(cursor);
    inputEditor_->horizontalScrollBar()->setValue(0);
    inputEditor_->verticalScrollBar()->setValue(0);
}

void TqChatDetailViewController::appendInputMessageContent(const std::string& text) {
    view();
    appendMessageContent(QString::fromStdString(text));
    inputEditor_->setFocus();
}

void TqChatDetailViewController::appendMessageContent(const QString& text) {
    view();
    inputEditor_->insertText(text);
}

bool TqChatDetailViewController::insertPictureContent(const QString& path, const QImage& image) {
    view();
    return inputEditor_->insertPicture(path, image);
}

void TqChatDetailViewController::setMessageContent(const QString& text) {
    inputEditor_->setContent(text);
}

void TqChatDetailViewController::selectAtGroupMember(const QString& name) {
    view();
    QTextCursor cursor = inputEditor_->textCursor();
    // The offsets in the plain text match the cursor's positions, since a picture is one character
    // in both. With "hi @bo", caret 6 and the name "Bob", positions 3 to 6 are selected and
    // replaced, which gives "hi @Bob ".
    const auto insertion = tq::atMention::insertionFor(inputEditor_->document()->toPlainText(),
                                                       cursor.position(), name.toStdString());
    if (!insertion) {
        return;
    }
    cursor.setPosition(insertion->from);
    cursor.setPosition(insertion->to, QTextCursor::KeepAnchor);
    // Replaces the selected "@keyword" in a single undo step and leaves the cursor behind the
    // inserted blank, the position insertion->caret also names, so it need not be set separately.
    cursor.insertText(insertion->text);
    inputEditor_->setTextCursor(cursor);
}

// --- The input's delegate ------------------------------------------------------------

void TqChatDetailViewController::textViewPerformPaste(TqChatInputTextView& view,
                                                      const QMimeData& data) {
    // The file area gets the first look at the clipboard. Only when it is absent or declines does
    // the content go in as plain text, which keeps foreign formatting out of the editor.
    if (fileHooks_.paste && fileHooks_.paste(data)) {
        return;
    }
    view.pasteAsPlainText(data);
}

// Collects the facts about a key press and lets chatinput::routeKey choose the action. True means
// the key is used up; false leaves it to the editor, as happens at once for any key other than
// Return, Enter, Up and Down.
bool TqChatDetailViewController::textViewPerformKeyDown(TqChatInputTextView& view,
                                                        QKeyEvent& event) {
    chatinput::KeyFacts facts;
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            facts.key = chatinput::InputKey::Return;
            break;
        case Qt::Key_Up:
            facts.key = chatinput::InputKey::Up;
            break;
        case Qt::Key_Down:
            facts.key = chatinput::InputKey::Down;
            break;
        default:
            return false;
    }
    facts.shift = event.modifiers().testFlag(Qt::ShiftModifier);
    facts.control = event.modifiers().testFlag(Qt::ControlModifier);
    facts.preedit = view.hasMarkedText();
    facts.atPickerShown = atPicker_ && atPicker_->isShown();
    facts.inputEmpty = view.isTextEmpty();
    // The setting matters to Return alone, so the services are not asked for it on the arrow keys.
    if (facts.key == chatinput::InputKey::Return) {
        facts.enterSend = services_->isEnterSend();
    }
    switch (chatinput::routeKey(facts)) {
        case chatinput::KeyAction::Pass:
            return false;
        case chatinput::KeyAction::AtEnter:
            // The three At actions use atPicker_ untested. They rely on routeKey choosing them
            // only when atPickerShown is set, which in turn requires a picker.
            atPicker_->keyEnterPressed();
            break;
        case chatinput::KeyAction::AtUp:
            atPicker_->keyMoveUpPressed();
            break;
        case chatinput::KeyAction::AtDown:
            atPicker_->keyMoveDownPressed();
            break;
        case chatinput::KeyAction::PreviousConversation:
        case chatinput::KeyAction::NextConversation:
            // Down posts true and Up posts false. The event goes out under the organisation's
            // domain, or under an empty one if there is no organisation.
            TqNotification::post(
                svrOrg() ? svrOrg()->domain() : std::string(),
                TqMoveNextConversationEvent{facts.key == chatinput::InputKey::Down});
            break;
        case chatinput::KeyAction::Send:
            sendMsgFromButton();
            break;
        case chatinput::KeyAction::LineBreak:
            view.insertLineBreak();
            break;
    }
    return true;
}

void TqChatDetailViewController::textViewUserDidChange(TqChatInputTextView& view) {
    // A text over the limit is only reported here and stays in the editor, so the user can shorten
    // it. Sending makes its own check with isTooLong.
    if (view.textLength() > static_cast<int>(chatinput::kMaxTextLength)) {
        messageTable().setMsgStatusTooltip(tq::uiText(chatinput::kTextTooLong));
    }
    if (atPicker_) {
        atPicker_->inputTextChanged(view);
    }
}

void TqChatDetailViewController::textViewDoubleClickedPicture(TqChatInputTextView&,
                                                              const QString& path) {
    if (fileHooks_.viewPicture) {
        fileHooks_.viewPicture(path);
    }
}

void TqChatDetailViewController::selectToolsButtonClicked(std::uint32_t code) {
    messageTable().msgButtonClicked(code);
}

void TqChatDetailViewController::onPerformDrag(const QMimeData& data) {
    if (fileHooks_.drop) {
        fileHooks_.drop(data);
    } else {
        TQLOG_INFO("drop on the chat pane without a file area");
    }
}

TqTableView* TqChatDetailViewController::getTableView() {
    return paneTable_ ? paneTable_->listView() : nullptr;
}

void TqChatDetailViewController::onEndCapture(const QImage& image, const QByteArray& data) {
    if (fileHooks_.endCapture) {
        fileHooks_.endCapture(image, data);
    } else if (!image.isNull()) {
        TQLOG_INFO("screenshot without a file area");
    }
}

// --- Sending ---------------------------------------------------------------------------

chatinput::InputContent TqChatDetailViewController::inputContent() const {
    chatinput::InputContent content;
    auto text = inputEditor_->getPlainString();
    // Empty text is left out altogether, so callers can treat "no text" as a single case:
    // content.text not set.
    if (text && !text->empty()) {
        content.text = std::move(text);
    }
    content.pictures = inputEditor_->getImgaeArray();
    return content;
}

void TqChatDetailViewController::sendMsgFromButton() {
    view();
    chatinput::InputContent content = inputContent();
    if (!content.text && content.pictures.empty()) {
        return;
    }
    if (content.text) {
        // The line ends are normalised before the length is checked, so the limit applies to the
        // text that would really be sent. If it is too long, the method returns before the editor
        // is cleared and nothing the user typed is lost.
        content.text = chatinput::normalizeLineEnds(std::move(*content.text));
        if (chatinput::isTooLong(*content.text)) {
            messageTable().setMsgStatusTooltip(tq::uiText(chatinput::kTextTooLong));
            return;
        }
    }
    // The content has already been copied out, so the editor can be emptied before the message
    // leaves.
    setMessageContent(QString());
    // Otherwise undo would bring the sent text back into the editor.
    inputEditor_->document()->clearUndoRedoStacks();
    // Must follow the clearing: saveDraftMessage reads the editor, and run earlier it would store
    // the text being sent as a draft.
    saveDraftMessage();
    sendInputMessage(std::move(content.text), std::move(content.pictures));
}

void TqChatDetailViewController::sendFiles(const std::vector<std::string>& paths) {
    if (!paths.empty()) {
        sendInputMessage(std::nullopt, paths);
    }
}

// The files are examined on the stage queue; the toasts and the message
// come back to the pane, which by then may be gone.
void TqChatDetailViewController::sendInputMessage(std::optional<std::string> text,
                                                  std::vector<std::string> files) {
    // Every link from the organisation to its server info may be missing, and the limit is then 0,
    // which counts as unknown. The files are still passed on in that case.
    const auto& org = svrOrg();
    const auto profile = org ? org->organization() : nullptr;
    const auto info = profile ? profile->info() : nullptr;
    const std::int64_t limit = info ? info->serverAttr.resourceMaxSize : 0;
    if (!files.empty() && limit <= 0) {
        noteUnknownLimit(org ? org->domain() : std::string());
    }
    // All that the check needs is copied or moved into the task here on the GUI thread, the
    // dialog's id and type included. The queue therefore never reads the pane, and the QPointer is
    // tested only back on the main thread.
    TqQueue::dispatchOnStageQueue([self = QPointer<TqChatDetailViewController>(this),
                                   text = std::move(text), files = std::move(files), limit,
                                   dialogId = dialogId(), dialogType = dialogType()]() mutable {
        chatinput::CheckedFiles checked = chatinput::checkFiles(files, limit);
        auto message = chatinput::buildMessage(dialogId, dialogType, text, checked);
        TqMainThread::executor()->post([self = std::move(self),
                                        refusals = std::move(checked.refusals),
                                        message = std::move(message)]() mutable {
            if (!self) {
                return;
            }
            // Refused files are reported one toast each, before the rest is sent. If buildMessage
            // had nothing to build from, message is empty and the toasts are all that happens.
            for (const std::string& refusal : refusals) {
                self->messageTable().setMsgStatusTooltip(tq::uiText(refusal.c_str()));
            }
            if (message) {
                self->messageTable().sendViewModelUserMessage(std::move(*message));
            }
        });
    });
}

// --- Drafts ----------------------------------------------------------------------------

void TqChatDetailViewController::saveDraftMessage() {
    // A removed dialog keeps no draft: stored now, it would come back with
    // the dialog.
    if (!inputEditor_ || !cvsUIModel_ || removed_) {
        return;
    }
    const chatinput::InputContent content = inputContent();
    // With neither text nor pictures found, the editor is emptied as well, so that it agrees with
    // the empty draft.
    if (!content.text && content.pictures.empty()) {
        setMessageContent(QString());
    }
    // The stored draft may be null, and draftUnchanged is given the pointer as it is. When nothing
    // differs the services are not called, so switching between panes does not rewrite the same
    // draft each time.
    const TqModelUserMessage* stored = cvsUIModel_->conversationModel.draftMsg.get();
    if (chatinput::draftUnchanged(stored, content)) {
        return;
    }
    services_->resetDraftMessage(chatinput::makeDraft(dialogId(), dialogType(), content),
                                 dialogId(), svrOrg());
}

void TqChatDetailViewController::setDraftMessageToEditor() {
    // An editor that already holds something keeps it; the stored draft never overwrites it.
    if (!cvsUIModel_ || !cvsUIModel_->conversationModel.draftMsg || !inputEditor_->isTextEmpty()) {
        return;
    }
    const chatinput::InputContent draft =
        chatinput::readDraft(*cvsUIModel_->conversationModel.draftMsg);
    if (draft.text) {
        setMessageContent(QString::fromStdString(*draft.text));
    }
    // The draft gives its text and pictures separately, so the caret moves to the end first and
    // the pictures follow the text in their stored order: "abc" with two pictures becomes abc,
    // first, second.
    inputEditor_->moveCursor(QTextCursor::End);
    for (const std::string& path : draft.pictures) {
        inputEditor_->insertPicture(QString::fromStdString(path));
    }
}

#include "moc_TqChatDetailViewController.cpp"
