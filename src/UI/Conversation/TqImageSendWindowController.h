#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <string>
#include <vector>

#include "UI/Conversation/TqChatFileRules.h"
#include "UI/NSUIControl/TqWindowController.h"

class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class TqBackgroundColorView;

// One row of the confirmation's file list: the type icon, the name cut at
// its head, the size cut in its middle, a separator line under it.
class TqFilesSendTableCellView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 60;

    explicit TqFilesSendTableCellView(QWidget* parent = nullptr);

    // Builds the subviews once and shows the row.
    void loadView(const tq::chatfiles::FileRow& row);

    QLabel* docTypeImage() const { return docTypeImage_; }
    QLabel* lblDocName() const { return lblDocName_; }
    QLabel* lblDocSize() const { return lblDocSize_; }
    QWidget* hBottomLine() const { return hBottomLine_; }
    // The texts before cutting.
    const QString& docName() const { return docName_; }
    const QString& docSize() const { return docSize_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutRow();

    QLabel* docTypeImage_ = nullptr;
    QLabel* lblDocName_ = nullptr;
    QLabel* lblDocSize_ = nullptr;
    QWidget* hBottomLine_ = nullptr;
    QString docName_;
    QString docSize_;
};

// The modal window that confirms files pasted into a chat before they are
// sent: one file with its type icon, name and size, or a list of several.
// It never blocks the main thread: the answer (-1002 send, -1000 Esc or
// close) comes to `done` when the window closes, and the controller then
// goes.
class TqImageSendWindowController : public TqWindowController {
    Q_OBJECT

public:
    static constexpr int kWindowWidth = 460;
    static constexpr int kWindowHeight = 360;
    static constexpr int kTitleBarHeight = 48;
    static constexpr int kPreviewSize = 92;
    static constexpr char kFolderToast[] = "暂不支持文件夹传输，可将文件夹压缩后发送";

    using Done = std::function<void(int response)>;

    // One file: its kind's icon at 92 points, "name    size".
    static TqImageSendWindowController* confirmSendFile(const std::string& filePath,
                                                        const std::string& userName, Done done);
    // A list of files; the folder toast when folders were left out; send
    // disabled for an empty list.
    static TqImageSendWindowController* confirmSendFiles(
        const std::vector<tq::chatfiles::FileRow>& rows, bool hasDirectory,
        const std::string& userName, Done done);

    // "发送文件给" and the conversation's name, unless that is "...".
    static QString titleText(const char* base, const std::string& userName);
    // The icon of a file by its MIME type in a list row and in the
    // single-file window.
    static const char* listIconName(const std::string& mimeType);
    static const char* singleIconName(const std::string& mimeType);
    // A file's MIME type by its name.
    static std::string fileMime(const std::string& path);

    TqImageSendWindowController();
    ~TqImageSendWindowController() override;

    QDialog* dialog() const;
    void setData(std::vector<tq::chatfiles::FileRow> rows);
    const std::vector<tq::chatfiles::FileRow>& filesInfo() const { return filesInfo_; }

    TqBackgroundColorView* topView() const { return topView_; }
    QLabel* lblTitle() const { return lblTitle_; }
    QLabel* lblImageName() const { return lblImageName_; }
    QLabel* imagePreView() const { return imagePreView_; }
    QPushButton* btnSend() const { return btnSend_; }
    QScrollArea* scrollView() const { return scrollView_; }
    QWidget* tableViewFiles() const { return tableViewFiles_; }
    std::vector<TqFilesSendTableCellView*> rowViews() const;

    void onBtnImageSendClicked();

private:
    void start(Done done);
    void showSingle(bool single);

    QPointer<TqBackgroundColorView> topView_;
    QLabel* lblTitle_ = nullptr;
    QLabel* lblImageName_ = nullptr;
    QLabel* imagePreView_ = nullptr;
    QPushButton* btnSend_ = nullptr;
    QScrollArea* scrollView_ = nullptr;
    QWidget* tableViewFiles_ = nullptr;
    std::vector<tq::chatfiles::FileRow> filesInfo_;
};
