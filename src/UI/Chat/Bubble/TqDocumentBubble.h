#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Platform/TqSubscription.h"
#include "UI/Chat/Bubble/TqTextBubble.h"

class TqBusyIndicator;

// A file message: the file's type icon, name and size, and two text buttons
// whose meaning follows the file's state on this machine (download or
// open, save as or show in its folder, cancel, retry), with a percentage
// and a spinner while it travels. The state is derived again at every
// build from the message's sending state, a download of the file under way
// (which a bubble built meanwhile joins, to hear its progress and end), and
// the resource store.
class TqDocumentBubble : public TqTextBubble {
    Q_OBJECT

public:
    enum FileState : std::int32_t {
        kNotLocal = 0,
        kLocal = 1,
        kDownloading = 2,
        kUploading = 3,
        kDownloadFailed = 4,
    };

    static constexpr qreal kIconSide = 46;
    static constexpr qreal kLeastWidth = 248;
    static QColor nameColor() { return {55, 58, 61}; }
    static QColor greyColor() { return {158, 167, 175}; }

    explicit TqDocumentBubble(QWidget* parent = nullptr);
    ~TqDocumentBubble() override;

    static void calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                  double maxWidth, double& width, double& height,
                                  const std::shared_ptr<LocalOrganization>& org);
    // The catalogue name of the icon of a MIME type.
    static const char* iconNameForMimeType(std::string_view mimeType);
    // 0 to 100 in the user's locale, at most one fraction digit (half to
    // even), then "%".
    static QString progressText(double percent);

    void genBubbleCellViewWithConversation(const Conversation& conversation,
                                           const Org& org) override;

    std::int32_t fileState() const { return fileState_; }
    void setFileState(std::int32_t state);
    // Derives the state from the message and starts or stops listening to
    // upload progress.
    void updateState(const Org& org);
    // The user's download; `path`: a copy is also put there.
    void downloadFile(std::optional<std::string> path);

    void onClickDownload();
    void onClickSaveAs();

    QLabel* docTypeImage() const { return docTypeImage_; }
    QLabel* lblDocName() const { return lblDocName_; }
    QLabel* lblDocSize() const { return lblDocSize_; }
    QPushButton* btnDownload() const { return btnDownload_; }
    QPushButton* btnSaveAs() const { return btnSaveAs_; }
    QLabel* lblPercent() const { return lblPercent_; }
    TqBusyIndicator* spinner() const { return spinner_; }

protected:
    void placeContent() override;

private:
    void startTransferIndicator();
    void stopTransferIndicator();
    void showProgress(double percent);
    // Asks for the download (joining the transfer of the file if one runs)
    // and follows it.
    void followDownload(std::optional<std::string> path, const Org& org);
    // `act` on the path of the file's local copy; without one the state
    // turns back to kNotLocal.
    void withLocalCopy(std::function<void(const std::string&)> act);
    std::string resId() const;
    QString shownName() const;

    std::int32_t fileState_ = kNotLocal;
    QString docName_;
    QString docSize_;
    QPointer<QLabel> docTypeImage_;
    QPointer<QLabel> lblDocName_;
    QPointer<QLabel> lblDocSize_;
    QPointer<QFrame> separator_;
    QPointer<QPushButton> btnDownload_;
    QPointer<QPushButton> btnSaveAs_;
    QPointer<QLabel> lblPercent_;
    QPointer<TqBusyIndicator> spinner_;
    TqSubscription resourceState_;
    // Counts state derivations, so that a record answer of an older build
    // changes nothing.
    std::uint64_t derivation_ = 0;
};
