/*
 * Turns pasted, dropped, chosen or captured content into either a message sent by the pane or a
 * picture inside its input. The pane calls in through the functions made by hooks(), and windows,
 * folders and the clock are reached through the desk. Files end in the pane's sendFiles, after a
 * confirmation when they were pasted. Pictures all pass through insertPicture, which loads,
 * encodes and writes on the stage queue and returns to the GUI thread to insert. Callbacks that
 * may run later hold the pane weakly and do nothing once it is gone.
 */
#include "UI/Conversation/TqChatFileArea.h"

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <filesystem>

#include "Controls/TqKit.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqImageSendWindowController.h"
#include "UI/ImageViewer/TqImageViewWindowController.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqQtMainThread.h"

namespace chatfiles = tq::chatfiles;

namespace {

using WeakPane = QPointer<TqChatDetailViewController>;

// The views can end before the pane does, so a pane without its input counts as holding no
// pictures.
std::size_t pictureCount(TqChatDetailViewController& pane) {
    return pane.inputEditor() ? pane.inputEditor()->getImgaeArray().size() : 0;
}

}  // namespace

TqChatFileDesk TqChatFileDesk::standard() {
    TqChatFileDesk desk;
    desk.confirmFiles = [](std::vector<chatfiles::FileRow> rows, bool hasDirectory,
                           const std::string& userName, Answer answer) {
        TqImageSendWindowController::confirmSendFiles(rows, hasDirectory, userName,
                                                      std::move(answer));
    };
    desk.confirmFile = [](const std::string& path, const std::string& userName, Answer answer) {
        TqImageSendWindowController::confirmSendFile(path, userName, std::move(answer));
    };
    desk.choose = [](const std::vector<std::string>& types,
                     std::function<void(std::vector<std::string>)> chosen, QWidget* window) {
        TqUIUtils::openPanelWithTypes(types, std::move(chosen), window);
    };
    // The folders are looked up at each call, not when the desk is made.
    desk.copypasteFolder = [] { return TqPlatMgr::instance().copypastePath(); };
    desk.screencaptureFolder = [] { return TqPlatMgr::instance().screencapturePath(); };
    desk.now = [] { return QDateTime::currentDateTime(); };
    desk.viewPictures = [](std::vector<TqModelAttachmentFile> pictures, int index,
                           const std::string& title,
                           const std::shared_ptr<LocalOrganization>& org) {
        // The viewer is one shared instance, so the organisation is set for each showing, before
        // the pictures are handed over.
        auto& viewer = TqImageViewWindowController::instance();
        viewer.setSvrOrg(org);
        viewer.viewBigImages(std::move(pictures), index, title);
    };
    return desk;
}

TqChatFileArea::TqChatFileArea(TqChatDetailViewController& pane, TqChatFileDesk desk)
    : pane_(pane), desk_(std::move(desk)) {}

// The functions capture this object directly, so they must not be called after it is destroyed.
// The pane declares its hooks after its file area, and so destroys them first.
TqChatFileInputHooks TqChatFileArea::hooks() {
    TqChatFileInputHooks hooks;
    hooks.paste = [this](const QMimeData& data) { return paste(data); };
    hooks.drop = [this](const QMimeData& data) { drop(data); };
    hooks.chooseImages = [this] { chooseImages(); };
    hooks.chooseFiles = [this] { chooseFiles(); };
    hooks.endCapture = [this](const QImage& image, const QByteArray& png) {
        endCapture(image, png);
    };
    hooks.viewPicture = [this](const QString& path) { viewInputPictures(path); };
    return hooks;
}

// The dots stand in both for a missing conversation and for one without a name; a name that is
// present but empty is kept as it is.
std::string TqChatFileArea::userName() const {
    const auto& entry = pane_.cvsUIModel();
    return entry ? entry->conversationModel.name.value_or("...") : std::string("...");
}

// One sendFiles call for each path makes separate messages: three paths give three calls, where a
// single call would put the accepted files into one message.
void TqChatFileArea::sendEach(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        pane_.sendFiles({path});
    }
}

// Only plain text returns false and is left to the input. True means the paste was taken over,
// even if the user then declines the confirmation or the picture cannot be loaded.
bool TqChatFileArea::paste(const QMimeData& data) {
    chatfiles::PasteAction action = chatfiles::classifyPaste(data);
    const WeakPane pane(&pane_);
    switch (action.kind) {
        case chatfiles::PasteKind::PlainText:
            return false;
        case chatfiles::PasteKind::ConfirmFiles: {
            chatfiles::FileRows rows = chatfiles::fileRows(action.paths);
            // Folders too: the send routine refuses each with its toast.
            desk_.confirmFiles(std::move(rows.rows), rows.hasDirectory, userName(),
                               [pane, paths = action.paths](int response) {
                                   // The answer may come after the pane has closed, so the area is
                                   // reached through the weak pane and not through a captured
                                   // this. Any response but OK sends nothing.
                                   if (pane && response == TqWindowController::kReturnOk) {
                                       pane->fileArea().sendEach(paths);
                                   }
                               });
            return true;
        }
        case chatfiles::PasteKind::ConfirmFile:
            desk_.confirmFile(action.paths.front(), userName(),
                              [pane, path = action.paths.front()](int response) {
                                  if (pane && response == TqWindowController::kReturnOk) {
                                      pane->sendFiles({path});
                                  }
                              });
            return true;
        case chatfiles::PasteKind::PictureFile:
            // Only the path is passed on; the file is read later on the stage queue, so a large
            // picture does not block the GUI thread.
            insertPicture({}, {}, action.paths.front(), desk_.copypasteFolder());
            return true;
        case chatfiles::PasteKind::Picture:
            insertPicture(std::move(action.image), {}, {}, desk_.copypasteFolder());
            return true;
    }
    return false;
}

// Unlike a paste, a drop sends its files at once, with no confirmation window.
void TqChatFileArea::drop(const QMimeData& data) {
    chatfiles::DropAction action = chatfiles::classifyDrop(data);
    switch (action.kind) {
        case chatfiles::DropKind::Nothing:
            break;
        case chatfiles::DropKind::SendFiles:
            sendEach(action.paths);
            break;
        case chatfiles::DropKind::Attachment: {
            const auto& entry = pane_.cvsUIModel();
            if (!entry) {
                break;
            }
            auto message =
                chatfiles::dragMessage(entry->conversationModel.dialogId.value_or(""),
                                       entry->conversationModel.dialogType, *action.attachment);
            // When no message can be made from the attachment, the drop ends without sending
            // anything.
            if (message) {
                pane_.messageTable().sendViewModelUserMessage(std::move(*message));
            }
            break;
        }
        case chatfiles::DropKind::Text:
            pane_.appendMessageContent(action.text);
            break;
    }
}

void TqChatFileArea::chooseImages() {
    desk_.choose(
        TqUIUtils::imageTypes(),
        [pane = WeakPane(&pane_)](std::vector<std::string> paths) {
            // All in one message: the input's picture limit is not asked.
            if (pane) {
                pane->sendFiles(paths);
            }
        },
        pane_.view()->window());
}

// The empty type list lets the chooser offer files of any extension. Three chosen files become
// three messages, unlike in the picture chooser.
void TqChatFileArea::chooseFiles() {
    desk_.choose(
        {},
        [pane = WeakPane(&pane_)](std::vector<std::string> paths) {
            if (pane) {
                pane->fileArea().sendEach(paths);
            }
        },
        pane_.view()->window());
}

// The PNG bytes may be empty, in which case insertPicture encodes the image itself; bytes that are
// given are written unchanged.
void TqChatFileArea::endCapture(const QImage& image, const QByteArray& png) {
    if (image.isNull()) {
        return;
    }
    insertPicture(image, png, {}, desk_.screencaptureFolder());
}

void TqChatFileArea::insertPicture(QImage image, QByteArray png, std::string source,
                                   std::string folder) {
    // An early test that spares the file work when the input is already full. It cannot be the
    // only one, since pictures still being written are not counted yet.
    if (pictureCount(pane_) >= chatfiles::kMaxInputPictures) {
        pane_.messageTable().setMsgStatusTooltip(tq::uiText(chatfiles::kTooManyPictures));
        return;
    }
    // The time is taken here, on the GUI thread, so it is that of the request and not of the later
    // write. The worker only carries the weak pane along; it is tested after the return to the GUI
    // thread.
    TqQueue::dispatchOnStageQueue([pane = WeakPane(&pane_), image = std::move(image),
                                   png = std::move(png), source = std::move(source),
                                   folder = std::move(folder), time = desk_.now()]() mutable {
        if (!source.empty()) {
            // A picture file of any kind (a GIF too) is kept as one PNG.
            image = tq::images::loadFile(QString::fromStdString(source));
            // Emptied so that the bytes written below are encoded from the picture just loaded.
            png.clear();
        }
        if (image.isNull()) {
            return;
        }
        if (png.isEmpty()) {
            png = chatfiles::pngBytes(image);
        }
        auto path = chatfiles::writePictureFile(folder, png, time);
        if (!path) {
            TQLOG_ERROR("a picture for the input could not be written");
            return;
        }
        TqMainThread::executor()->post(
            [pane, image = std::move(image), path = std::move(*path)]() mutable {
                // Another picture may have come in the meantime.
                if (!pane || pictureCount(*pane) >= chatfiles::kMaxInputPictures) {
                    if (pane) {
                        pane->messageTable().setMsgStatusTooltip(
                            tq::uiText(chatfiles::kTooManyPictures));
                    }
                    // The file was written for this insertion alone, so it is deleted when the
                    // picture is refused or the pane is gone.
                    QFile::remove(QString::fromStdString(path));
                    return;
                }
                pane->insertPictureContent(QString::fromStdString(path), image);
            });
    });
}

void TqChatFileArea::viewInputPictures(const QString& path) {
    if (path.isEmpty() || !pane_.inputEditor()) {
        return;
    }
    std::vector<TqModelAttachmentFile> pictures;
    int index = -1;
    for (const std::string& picture : pane_.inputEditor()->getImgaeArray()) {
        if (index < 0 && picture == path.toStdString()) {
            // The size is read before this picture is appended, so it equals its position: for a,
            // b, c with b clicked, the index is 1. A path held twice opens at its first place.
            index = static_cast<int>(pictures.size());
        }
        pictures.emplace_back(picture, std::nullopt, CoreUtils::getMimeByFilename(picture));
    }
    // A path that is no longer among the input's pictures leaves the index at -1, and no viewer
    // opens.
    if (index >= 0) {
        desk_.viewPictures(std::move(pictures), index, userName(), pane_.svrOrg());
    }
}
