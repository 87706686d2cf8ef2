/*
 * Connects the viewer's service interface to the application: each method passes its call to a
 * manager, a worker or a dialog and adapts the answer to the callback the viewer gave. The class
 * holds no data of its own, so one shared instance serves every caller of standard(). Downloads,
 * decodes and the save sheet answer through callbacks, while copyFile and downloadFolder answer
 * directly. The access calls report nothing back.
 */
#include "UI/ImageViewer/TqImageViewerServices.h"

#include <QtCore/QThreadPool>
#include <QtWidgets/QFileDialog>

#include "Business/Resource/TqResourceBus.h"
#include "Business/TqBuzManager.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"
#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/TqSecurityScopedBookmarks.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/Platform/TqWorkerTask.h"

namespace {

// The resource type passed with each download made here.
constexpr std::int32_t kViewerPictureResource = 0;

class TqStandardImageViewerServices final : public TqImageViewerServices {
public:
    void downloadResource(const std::string& resId, const Org& org, DownloadDone done,
                          DownloadProgress progress) override {
        // Narrows the bus's two callbacks to what the viewer needs. The message, the rest of the
        // resource info and the progress callback's second value are dropped.
        TqBuzManager::share().resourceBuz().downloadResource(
            resId, kViewerPictureResource, std::nullopt, org,
            [done = std::move(done)](std::int32_t code, const std::optional<std::string>&,
                                     const std::optional<TqModelResourceInfo>& info) {
                std::optional<std::string> path;
                // An empty local path counts as none, so `done` can get code 0 together with no
                // path; a caller has to test both.
                if (info && !info->localPath.value_or("").empty()) {
                    path = info->localPath;
                }
                done(code, std::move(path));
            },
            [progress = std::move(progress)](double percent, std::uint64_t) {
                // `progress` may be an empty function, and calling one would throw. `done` has no
                // such test, so it must be set.
                if (progress) {
                    progress(percent);
                }
            });
    }

    void decodePicture(TqViewerDecodeRequest request, QObject* context,
                       std::function<void(TqViewerPicture)> done) override {
        tq::runOnWorker(
            context,
            [request = std::move(request)] { return tq::imageviewer::decodePicture(request); },
            std::move(done));
    }

    void forwardPicture(const TqModelAttachmentFile& picture, const Org& org,
                        QWidget* parentWindow) override {
        tq::forwardPicker::showWindowPictureForward(picture, org, parentWindow);
    }

    void chooseSavePath(const std::string& name, QWidget* window,
                        std::function<void(std::optional<std::string>)> done) override {
        // A sheet: window-modal on the viewer, answered when it ends either
        // way (the viewer tidies its bars after a cancel too).
        auto* panel = new QFileDialog(window);
        // Nobody keeps the panel: it deletes itself once closed.
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
        panel->setAcceptMode(QFileDialog::AcceptSave);
        panel->selectFile(QString::fromStdString(name));
        // `finished` comes for accepting and for cancelling alike, so `done` is called on both
        // ways out. Listening to `accepted` alone would leave a cancel unanswered.
        QObject::connect(panel, &QFileDialog::finished, panel,
                         [panel, done = std::move(done)](int result) {
                             const QStringList files = panel->selectedFiles();
                             if (result == QDialog::Accepted && !files.isEmpty()) {
                                 done(files.front().toStdString());
                             } else {
                                 done(std::nullopt);
                             }
                         });
        // Returns at once, without a nested event loop; the answer comes later through `finished`.
        panel->open();
    }

    bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
        // Blocks the calling thread for the length of the copy, so savePictureCopy's caller
        // belongs on a worker.
        return CoreUtils::copyFileAtPathBookmark(from, to);
    }

    std::string downloadFolder() override { return TqPlatMgr::instance().downloadFilesPath(); }

    // The keeper resolves its bookmark (a look at the file): not on the GUI
    // thread.
    void startAccessing(const std::string& path) override {
        // The path is captured by value because the caller's string may be gone when the pool runs
        // the task.
        QThreadPool::globalInstance()->start([path] {
            (void)TqSecurityScopedBookmarks::instance()
                .BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
        });
    }
    void stopAccessing(const std::string& path) override {
        QThreadPool::globalInstance()->start([path] {
            (void)TqSecurityScopedBookmarks::instance()
                .BookmarkStopAccessingSecurityScopedResourceWithFilePath(path);
        });
    }
};

}  // namespace

std::shared_ptr<TqImageViewerServices> TqImageViewerServices::standard() {
    // Made at the first call and kept until the program ends; the language makes this
    // initialisation thread-safe.
    static const auto services = std::make_shared<TqStandardImageViewerServices>();
    return services;
}
