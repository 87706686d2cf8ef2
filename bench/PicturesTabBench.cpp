// The pictures tab of the history window, from its first page (25 pictures
// from the store, over five days) to the painted rows: the controller made
// over a fake bus, its view placed in a shown host, the page answered, the
// host painted; then the controller deleted. The thumbnails come from a
// picture source that answers at once with one JPEG, so after the first step
// they are in the thumbnail cache, as the pictures of a reopened tab are.
// Floor: a bare QListView in icon mode over 25 ready 110 x 110 icons on the
// same grid, made, filled and painted in the same host. Goal: under 50 ms a
// step; the ratio is reported beside it. Offscreen, with a main of its own.
#include <benchmark/benchmark.h>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QListView>

#include <memory>
#include <string>
#include <vector>

#include "BenchQtMain.h"
#include "BenchSideBySide.h"
#include "UI/ChatHistory/TqChatImageServices.h"
#include "UI/ChatHistory/TqChatImageViewController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

constexpr int kPicturesPage = 25;
constexpr int kPicturesDays = 5;

// The first page: 25 picture messages, five a day, newest first.
std::vector<TqModelUserMessage> picturesFirstPage() {
    std::vector<TqModelUserMessage> page;
    const QDateTime newest(QDate(2026, 6, 20), QTime(18, 0), Qt::LocalTime);
    for (int i = 0; i < kPicturesPage; ++i) {
        TqModelUserMessage message;
        message.serverId = static_cast<std::uint64_t>(1000 - i);
        message.dialogId = "Qun-1@bench.example";
        message.sendTime =
            static_cast<std::uint64_t>(newest.addDays(-(i / (kPicturesPage / kPicturesDays)))
                                           .addSecs(-60 * (i % (kPicturesPage / kPicturesDays)))
                                           .toMSecsSinceEpoch());
        message.contentType = TqModelUserMessage::kContentRichMedia;
        const std::string id = "picture-" + std::to_string(i);
        message.setAttachmentFileList({TqModelAttachmentFile(id + ".jpg, 40KB", id, "image/jpeg")});
        page.push_back(std::move(message));
    }
    return page;
}

// The bus: the first older page answered when the test says so.
class PicturesBenchServices final : public TqChatImageServices {
public:
    void getHistoryMedia(const std::string&, const std::string&, std::int64_t, std::int32_t,
                         const Org&, PageCallback cb) override {
        pending = std::move(cb);
    }
    void getNewMedia(const std::string&, const std::string&, std::int64_t, std::int32_t, const Org&,
                     PageCallback cb) override {
        TqChatMediaPage nothing;
        cb(std::move(nothing));
    }
    void chooseSavePath(const std::string&, QWidget*, std::function<void(std::string)>) override {}
    void downloadResource(const std::string&, const std::string&, const Org&,
                          std::function<void(bool)>) override {}
    void viewBigImages(std::vector<TqModelAttachmentFile>, std::size_t, const std::string&,
                       const Org&) override {}
    void forwardPicture(const TqModelAttachmentFile&, const Org&, QWidget*) override {}

    PageCallback pending;
};

// One JPEG for every picture, answered at once.
class PicturesBenchSource final : public TqResImageSource {
public:
    PicturesBenchSource() {
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(QColor(120, 170, 210));
        QPainter painter(&image);
        painter.fillRect(40, 40, 220, 120, QColor(240, 200, 90));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        jpeg_ = std::make_shared<const tq::Bytes>(bytes.begin(), bytes.end());
    }
    void getImageByResId(const std::string& key, bool, const std::shared_ptr<LocalOrganization>&,
                         ImageCallback cb) override {
        TqResourceImage picture;
        picture.path = "/bench/" + key;
        picture.bytes = jpeg_;
        cb(std::move(picture));
    }
    void getResourceInfo(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback cb) override {
        cb(std::nullopt, false);
    }
    void getImageFromUrl(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         UrlImageCallback) override {}

private:
    std::shared_ptr<const tq::Bytes> jpeg_;
};

void BM_PicturesTabFirstPageBesideBareList(benchmark::State& state) {
    QWidget host;
    host.resize(560, 480);
    host.show();
    QCoreApplication::processEvents();
    PicturesBenchServices services;
    PicturesBenchSource source;
    const std::vector<TqModelUserMessage> page = picturesFirstPage();
    TqModelConversation conversation;
    conversation.dialogId = "Qun-1@bench.example";
    conversation.dialogType = 0;
    conversation.name = "bench";
    int rows = 0;

    const auto ours = [&] {
        std::unique_ptr<TqChatImageViewController> controller(
            TqChatImageViewController::initViewControllerWithOrg(nullptr, conversation, &services,
                                                                 &source));
        QWidget* view = controller->view();
        view->setParent(&host);
        view->setGeometry(host.rect());
        view->show();
        TqChatMediaPage first;
        first.messages = page;
        services.pending(std::move(first));
        QCoreApplication::sendPostedEvents();
        host.repaint();
        rows = controller->groupTableView()->numberOfRows();
        // The host owns the view: it goes with the controller.
        controller.reset();
        delete view;
    };
    QPixmap icon(110, 110);
    icon.fill(QColor(120, 170, 210));
    const QIcon thumbnail(icon);
    const auto floor = [&] {
        QListView list(&host);
        list.setGeometry(host.rect());
        list.setViewMode(QListView::IconMode);
        list.setIconSize(QSize(110, 110));
        list.setGridSize(QSize(120, 120));
        QStandardItemModel model;
        for (int i = 0; i < kPicturesPage; ++i) {
            model.appendRow(new QStandardItem(thumbnail, QString()));
        }
        list.setModel(&model);
        list.show();
        QCoreApplication::sendPostedEvents();
        host.repaint();
    };
    ours();  // the thumbnails into the cache
    QCoreApplication::processEvents();
    tqbench::SideBySide().run(state, ours, floor);
    if (rows != kPicturesDays) {
        state.SkipWithError("the page did not make five day rows");
    }
}
BENCHMARK(BM_PicturesTabFirstPageBesideBareList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] { return TqQtMainExecutor::install(); });
}
