#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Platform/TqSubscription.h"
#include "TqProtocol/Document/TqDocumentUiModel.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/ChatHistory/TqChatDocRowRules.h"
#include "UI/ChatHistory/TqChatDocServices.h"
#include "UI/NSUIControl/TqTableCellView.h"

class LocalOrganization;
class QLabel;
class QMenu;
class QPainter;
class QTextLayout;
class TqCircleProgressBar;
class TqConversationItemUIModel;
class TqStateButton;

// The owner of a documents-list row (my documents, work documents): it
// supplies the row's context menu and uploads a document again. Both are
// optional; the conversation documents list gives its rows no delegate.
class TqChatDocTableCellViewDelegate {
public:
    virtual ~TqChatDocTableCellViewDelegate() = default;
    // The context menu of the row's document; the caller owns it.
    virtual QMenu* menuForMyDocument(const std::shared_ptr<TqDocumentUiModel>& /*document*/) {
        return nullptr;
    }
    virtual void uploadFileToMyDocument(const std::shared_ptr<TqDocumentUiModel>& /*document*/) {}
};

// The row's file name: one line in 14 points, cut at its end with "…", and
// a range of it on a yellow background (a search hit). Drawn from the plain
// name through a text layout's formats, so a name is never read as markup.
class TqChatDocNameView : public QWidget {
public:
    explicit TqChatDocNameView(QWidget* parent = nullptr);
    ~TqChatDocNameView() override;

    void setName(QString name, std::optional<TqTextRange> highlight);
    const QString& name() const { return name_; }
    const std::optional<TqTextRange>& highlight() const { return highlight_; }
    int lineHeight() const;

    static const QColor& textColor();
    static const QColor& highlightColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // `shown` (the name or its cut) laid out as the line, with the range.
    void layOut(const QString& shown);

    QString name_;
    std::optional<TqTextRange> highlight_;
    // The shaped line of the name at `layoutWidth_`.
    std::unique_ptr<QTextLayout> layout_;
    int layoutWidth_ = -1;
    qreal layoutLineHeight_ = 0;
    qreal layoutLineWidth_ = 0;
    int layoutLineLength_ = 0;
};

// One line of a row's small text (the sender, the detail), drawn by the row
// itself: shaped once per text, at its first paint, where a label would
// shape it for its size hint and again at every paint. It stands where a
// left-aligned label of its natural size would, and is cut at its frame.
class TqChatDocTextLine {
public:
    TqChatDocTextLine();
    ~TqChatDocTextLine();

    // False when the text is the one shown already.
    bool setText(QString text);
    const QString& text() const { return text_; }
    // The natural size of the line in `font`, in whole points.
    QSize size(const QFont& font);
    // Draws the line from the left of `frame`, centred in its height.
    void draw(QPainter& painter, const QFont& font, const QRect& frame);

private:
    void layOut(const QFont& font);

    QString text_;
    std::unique_ptr<QTextLayout> layout_;
    qreal width_ = 0;
    // The line's ascent and descent, as a label centres it.
    qreal height_ = 0;
};

// The one row of every document list: a conversation's documents and their
// search (view type 0, a file message), my documents (1) and work documents
// (2, a TqDocumentUiModel each). It shows the file's kind, name, sender
// (conversations only) and detail, one action button whose meaning follows
// the file's state (TqChatDocRowRules.h), a progress ring in its place and
// an error label; it downloads through the resource bus and follows upload
// progress. Rows are recycled: every load sets the row up again, and an
// answer that reaches the row is applied only while the row still shows
// the resource of the load that asked.
class TqChatDocTableCellView : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqChatDocTableCellView";
    using Org = std::shared_ptr<LocalOrganization>;
    // A file message for view type 0, a documents-list row for 1 and 2
    // (shared with the owner, which sees the status the row sets).
    using Data = std::variant<TqModelUserMessage, std::shared_ptr<TqDocumentUiModel>>;

    explicit TqChatDocTableCellView(TqChatDocServices& services = TqChatDocServices::shared());
    ~TqChatDocTableCellView() override;

    void loadView(Data data, Org org, std::shared_ptr<TqConversationItemUIModel> conversation,
                  std::int32_t viewType);
    // Works the file's state out afresh.
    void updateState();
    // Sets the state and the button's look; nothing when unchanged.
    void setFileState(std::int32_t state);
    std::int32_t fileState() const { return fileState_; }
    // The action button's click (and the list's double click).
    void onClickDownload();
    // Starts a download; `path`: a copy is also put there.
    void downloadFile(std::optional<std::string> path);
    // "下载失败" for a download error, else "上传失败"; hidden when not shown.
    void setErrorLblContent(bool isDownloadError, bool show);
    // The row's context menu (null for none); the caller owns it.
    QMenu* menuForEvent();
    // The menu's actions.
    void saveAs();
    void forward();
    void favorite();

    std::string resId() const;
    // The documents-list row, null for a conversation's row.
    const std::shared_ptr<TqDocumentUiModel>& docUiModel() const { return docUiModel_; }
    const std::optional<TqModelUserMessage>& userMsg() const { return userMsg_; }
    std::int32_t viewType() const { return viewType_; }
    void setDelegate(TqChatDocTableCellViewDelegate* delegate) { delegate_ = delegate; }

    void startLoadingIndicator();
    void stopLoadingIndicator();

    // The views, for the owner's layout and for tests.
    QLabel* docTypeImage() const { return docTypeImage_; }
    TqStateButton* btnDownload() const { return btnDownload_; }
    TqCircleProgressBar* progressBar() const { return progressBar_; }
    QLabel* lblError() const { return lblError_; }
    TqChatDocNameView* lblDocName() const { return lblDocName_; }
    // The second line's texts as shown (the row draws them itself).
    const QString& senderText() const { return sender_.text(); }
    const QString& timeText() const { return time_.text(); }
    const char* iconName() const { return iconName_; }

    static const QColor& separatorColor();

protected:
    void setUp() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Whether an answer asked by load `load` about `resId` still belongs here.
    bool stillShows(std::uint64_t load, const std::string& resId) const;
    void layoutViews();
    void showButton(bool shown);
    void loadSenderName();
    void setSenderText(QString text);
    QWidget* toastHost() const;

    TqChatDocServices& services_;
    TqChatDocTableCellViewDelegate* delegate_ = nullptr;
    Org svrOrg_;
    std::shared_ptr<TqConversationItemUIModel> conversation_;
    std::optional<TqModelUserMessage> userMsg_;
    std::shared_ptr<TqDocumentUiModel> docUiModel_;
    std::int32_t viewType_ = -1;
    std::int32_t fileState_ = tq::docrow::kStateRemote;
    std::uint64_t load_ = 0;
    int layoutNameTop_ = tq::docrow::kNameTop;
    int layoutTimeLeft_ = 0;
    int layoutSecondTop_ = 0;
    bool secondLineShown_ = true;
    const char* iconName_ = "doc_icon_other";
    bool buttonShown_ = true;
    TqSubscription resourceState_;

    QLabel* docTypeImage_ = nullptr;
    TqStateButton* btnDownload_ = nullptr;
    TqCircleProgressBar* progressBar_ = nullptr;
    QLabel* lblError_ = nullptr;
    TqChatDocNameView* lblDocName_ = nullptr;
    QFont smallFont_;
    TqChatDocTextLine sender_;
    TqChatDocTextLine time_;
};
