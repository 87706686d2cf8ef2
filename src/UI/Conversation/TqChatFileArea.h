#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "UI/Conversation/TqChatFileRules.h"

class LocalOrganization;
class QMimeData;
class QWidget;
class TqChatDetailViewController;
struct TqChatFileInputHooks;

// What the file area uses of windows, folders and the clock; the standard
// one shows the send confirmation window, the file chooser, the account's
// folders and the local time. Tests replace parts.
struct TqChatFileDesk {
    using Answer = std::function<void(int response)>;
    std::function<void(std::vector<tq::chatfiles::FileRow> rows, bool hasDirectory,
                       const std::string& userName, Answer answer)>
        confirmFiles;
    std::function<void(const std::string& path, const std::string& userName, Answer answer)>
        confirmFile;
    // Files of the extensions (any without), several at once; a cancel
    // calls nothing.
    std::function<void(const std::vector<std::string>& types,
                       std::function<void(std::vector<std::string>)> chosen, QWidget* window)>
        choose;
    std::function<std::string()> copypasteFolder;
    std::function<std::string()> screencaptureFolder;
    std::function<QDateTime()> now;
    // The image viewer on the pictures from `index`, titled, for the
    // pane's organisation.
    std::function<void(std::vector<TqModelAttachmentFile> pictures, int index,
                       const std::string& title, const std::shared_ptr<LocalOrganization>& org)>
        viewPictures;

    static TqChatFileDesk standard();
};

// How pictures and files reach a chat pane other than by typing: pasting
// into the input, dropping onto the pane, the picture and file choosers,
// screenshots, and the input's own pictures opened in the viewer. It fills
// the pane's file input hooks. Pictures go into the input as PNG files of
// their own (never more than nine in it); files are sent through the
// pane's send routine, one message each unless the picture chooser sent
// them together. GUI thread; files are read and written on the stage
// queue.
class TqChatFileArea {
public:
    explicit TqChatFileArea(TqChatDetailViewController& pane,
                            TqChatFileDesk desk = TqChatFileDesk::standard());

    TqChatFileDesk& desk() { return desk_; }
    TqChatFileInputHooks hooks();

    // True: handled; false: the input pastes plain text.
    bool paste(const QMimeData& data);
    void drop(const QMimeData& data);
    void chooseImages();
    void chooseFiles();
    void endCapture(const QImage& image, const QByteArray& png);
    void viewInputPictures(const QString& path);

private:
    // Into the input as a new PNG file in `folder`: the picture itself, or
    // the picture of the file at `source`.
    void insertPicture(QImage image, QByteArray png, std::string source, std::string folder);
    void sendEach(const std::vector<std::string>& paths);
    std::string userName() const;

    TqChatDetailViewController& pane_;
    TqChatFileDesk desk_;
};
