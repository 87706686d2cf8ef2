// The GUI thread's longest stall under a chat pane: a conversation of mixed
// messages (texts with faces and links, messages of nine 4000 x 3000 JPEG
// photos, documents, voice messages, cards) scrolled a page a frame from the
// bottom to the top and back, then the pane resized in 20 steps and back at
// its bottom, one step a frame (60 Hz). An event-loop probe records every
// span the GUI thread spends between two waits (the dispatcher's awake to
// its aboutToBlock): the longest span of each frame, their median over the
// scrolled pages and the longest of all. The pictures arrive as the
// resource bus hands them over (encoded bytes, posted to the GUI thread);
// the pane decodes them as it does in the application.
//
// The floor: a bare QListView over the same rows, with the heights computed
// beforehand and placeholder pictures, painting each row's text, driven the
// same way in the same run. The pane's figures carry their ratio to it.
// Also the process's memory after the run (thumbnail cache included) against
// the bound kMemoryBoundMiB. Offscreen, with a main of its own.

#include <benchmark/benchmark.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QAbstractListModel>
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "BenchQtMain.h"
#include "BenchQuietPane.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Bubble/TqFileBubbleServices.h"
#include "UI/Chat/Bubble/TqRecordBubbleServices.h"
#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqThumbnailCache.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

constexpr QSize kPane(720, 640);
constexpr int kResizeSteps = 20;
constexpr int kNarrowest = 420;
constexpr std::chrono::milliseconds kFrame(16);
// What the process may hold after a run of 2,000 messages: the rows, the
// bubbles in view, the thumbnail cache at its budget, the photos' encoded
// bytes as the resource bus hands them over, Qt and the fonts.
constexpr double kMemoryBoundMiB = 256;
constexpr const char* kStallDialog = "qun-stall@bench.example";

// --- The conversation ----------------------------------------------------------------------

const char* const kStallTexts[] = {
    "明天上午十点的会议改到三楼会议室[微笑]，资料在 https://docs.example.org/q3/plan 里",
    "收到[OK]",
    "这版设计稿请看 www.example.com/design/v2 ，有问题随时说[呲牙][呲牙]，"
    "另外周五之前需要把第三季度的预算表交给财务部，记得附上每一项的说明和负责人。",
    "好的，我下午整理一下再发给大家[强]",
    "https://git.example.org/client/merge_requests/1234 这个合并请求帮忙看一下，"
    "主要改了消息列表的滚动和图片的缓存[疑问]",
    "[大笑][大笑][大笑] 太好了",
};

// The kinds of a run of ten messages.
enum class StallKind { kText, kPictures, kDocument, kVoice, kCard };
constexpr StallKind kStallKinds[] = {StallKind::kText,  StallKind::kText,     StallKind::kPictures,
                                     StallKind::kText,  StallKind::kDocument, StallKind::kText,
                                     StallKind::kVoice, StallKind::kText,     StallKind::kCard,
                                     StallKind::kText};

StallKind kindOf(int i) { return kStallKinds[i % 10]; }

TqModelUserMessage stallMessage(int i) {
    TqModelUserMessage message;
    message.msgId = static_cast<std::uint64_t>(i + 1);
    message.serverId = static_cast<std::uint64_t>(10000 + i);
    // Three minutes apart: a time header every few rows.
    message.sendTime = 1'700'000'000'000ULL + static_cast<std::uint64_t>(i) * 180'000ULL;
    message.direction = i % 3 == 0 ? 1 : 2;
    message.messageType = 2;
    message.dialogId = kStallDialog;
    message.sender = message.direction == 1 ? "me" : "u" + std::to_string(i % 5);
    message.beenRead = 1;
    switch (kindOf(i)) {
        case StallKind::kText:
            message.contentType = TqModelUserMessage::kContentText;
            message.message = kStallTexts[(i / 10 + i) % std::size(kStallTexts)];
            break;
        case StallKind::kPictures: {
            message.contentType = TqModelUserMessage::kContentFile;
            message.mimeType = "image/jpeg";
            std::vector<TqModelAttachmentFile> pictures;
            for (int k = 0; k < 9; ++k) {
                const std::string id = "pic" + std::to_string(i) + "x" + std::to_string(k);
                pictures.emplace_back(id + ".jpg", id, "image/jpeg");
            }
            message.attachmentResId = pictures.front().resourceId;
            message.setAttachmentFileList(std::move(pictures));
            break;
        }
        case StallKind::kDocument:
            message.contentType = TqModelUserMessage::kContentFile;
            message.mimeType = "application/pdf";
            message.attachmentResId = "doc" + std::to_string(i);
            message.attachmentName = "第三季度预算说明.pdf, 1048576";
            break;
        case StallKind::kVoice:
            message.contentType = TqModelUserMessage::kContentFile;
            message.mimeType = "voice";
            message.attachmentResId = "voice" + std::to_string(i);
            break;
        case StallKind::kCard:
            message.contentType = TqModelUserMessage::kContentBizcard;
            message.setExtraContent(
                R"({"name":"李娜","photoResId":"res-li","branchPath":"总部-研发中心-客户端组",)"
                R"("position":"高级工程师","orgName":"图科技","userUniId":"li.na"})");
            break;
    }
    return message;
}

// --- What the resource bus would hand over ---------------------------------------------------

std::shared_ptr<const tq::Bytes> stallJpeg(QSize size, int seed) {
    // A photo's texture: smooth light with grain, so that it compresses as
    // a photo does (a few megabytes at 4000 x 3000).
    QImage image(size, QImage::Format_RGB32);
    std::minstd_rand grain(static_cast<unsigned>(seed) * 7919u + 1u);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = static_cast<int>(grain() % 48);
            line[x] =
                qRgb((x * 255 / size.width() + seed * 40 + noise) % 256,
                     (y * 255 / size.height() + noise) % 256, (x + y + seed * 90) % 200 + noise);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return std::make_shared<const tq::Bytes>(bytes.begin(), bytes.end());
}

// AMR-NB bytes of `seconds` (12.2 kbit/s frames).
std::string stallVoiceFile(double seconds) {
    const auto path = tqbench::benchHome() / "voice.amr";
    std::ofstream out(path, std::ios::binary);
    out << "#!AMR\n";
    for (int frame = 0; frame < static_cast<int>(seconds / 0.02); ++frame) {
        out.put(static_cast<char>(7 << 3 | 0x04));
        out << std::string(31, '\x55');
    }
    return path.string();
}

void onGuiThread(std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

// Pictures as the bus answers them: after a turn of the event loop, the
// encoded bytes with the size read from the header; "_300" thumbnails are
// the server's small pictures, the others the 4000 x 3000 photos.
class StallPictures final : public TqResImageSource {
public:
    explicit StallPictures(int photos) {
        for (int i = 0; i < photos; ++i) {
            large_.push_back(stallJpeg({4000, 3000}, i));
        }
        small_ = stallJpeg({300, 225}, 99);
    }

    void getImageByResId(const std::string& key, bool, const std::shared_ptr<LocalOrganization>&,
                         ImageCallback cb) override {
        const bool thumbnail = key.size() > 4 && key.compare(key.size() - 4, 4, "_300") == 0;
        TqResourceImage picture;
        picture.path = "/bench/" + key;
        picture.bytes = thumbnail ? small_ : large_[std::hash<std::string>()(key) % large_.size()];
        picture.size = thumbnail ? tq::TqImageSize{300, 225} : tq::TqImageSize{4000, 3000};
        ++asked;
        onGuiThread([cb = std::move(cb), picture] { cb(picture); });
    }
    void getResourceInfo(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback cb) override {
        onGuiThread([cb = std::move(cb)] { cb(std::nullopt, false); });
    }
    void getImageFromUrl(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         UrlImageCallback cb) override {
        onGuiThread([cb = std::move(cb)] { cb(std::nullopt, std::nullopt); });
    }

    int asked = 0;

private:
    std::vector<std::shared_ptr<const tq::Bytes>> large_;
    std::shared_ptr<const tq::Bytes> small_;
};

class StallFileServices final : public TqFileBubbleServices {
public:
    StallFileServices(StallPictures& pictures, std::string voice)
        : pictures_(pictures), voice_(std::move(voice)) {}

    void getResourceInfo(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback cb) override {
        onGuiThread([cb = std::move(cb)] { cb(std::nullopt, false); });
    }
    void downloadResource(const std::string& resId, std::int32_t resType,
                          std::optional<std::string>, const std::shared_ptr<LocalOrganization>&,
                          TransferCallback cb, DownloadProgress) override {
        if (resType != kResVoice) {
            return;  // documents are downloaded on a click only
        }
        TqModelResourceInfo info;
        info.resourceId = resId;
        info.localPath = voice_;
        onGuiThread([cb = std::move(cb), info] { cb(0, std::nullopt, info); });
    }
    void cancelDownload(const std::string&, const std::shared_ptr<LocalOrganization>&) override {}
    void cancelUpload(const std::string&, const std::shared_ptr<LocalOrganization>&) override {}
    void removeMessage(const TqModelUserMessage&,
                       const std::shared_ptr<LocalOrganization>&) override {}
    std::optional<std::string> syncResThumbnailDisplaySizeById(
        const std::string&, const std::shared_ptr<LocalOrganization>&) override {
        return std::nullopt;
    }
    void updateResDisplaySize(const std::string&, const std::string&,
                              const std::shared_ptr<LocalOrganization>&) override {}
    void chooseSavePath(const QString&, QWidget*, std::function<void(std::string)>) override {}
    TqResImageSource& imageSource() override { return pictures_; }

private:
    StallPictures& pictures_;
    std::string voice_;
};

class StallRecordServices final : public TqRecordBubbleServices {
public:
    explicit StallRecordServices(StallPictures& pictures) : pictures_(pictures) {}
    void queryCombinedMessage(std::uint64_t, std::int32_t, std::int32_t, const Org&,
                              TqChatMessageServices::PageCallback<TqMessagePage> cb) override {
        cb({});
    }
    void inviteContact(const Org&, const std::string&, const std::string&, const std::string&,
                       InviteCallback) override {}
    void showCardDetail(const Org&, QWidget*, const std::string&, const std::string&,
                        const std::string&, const QRect&) override {}
    void openChatRecord(std::uint64_t, const QString&, bool, const Org&) override {}
    TqResImageSource* imageSource() override { return &pictures_; }

private:
    StallPictures& pictures_;
};

// The conversation's pages, newest first, from memory.
class StallPages final : public tqbench::QuietMessageServices {
public:
    explicit StallPages(const std::vector<TqModelUserMessage>& messages) : messages_(messages) {}

    void getHistoryMsgs(const std::string&, std::int64_t sendTime, std::uint64_t,
                        std::int32_t count, const Org&, PageCallback<TqMessagePage> cb) override {
        TqMessagePage page;
        for (auto it = messages_.rbegin(); it != messages_.rend() && count > 0; ++it) {
            if (sendTime == 0 || it->sendTime < static_cast<std::uint64_t>(sendTime)) {
                page.items.push_back(*it);
                --count;
            }
        }
        cb(std::move(page));
    }
    // The senders' names as the stores answer them (no pictures: avatars
    // would be asked of the business layer, which this process has not).
    void getOrgCard(const std::string&, const Org&,
                    std::function<void(std::optional<TqModelOrgCard>)> cb) override {
        TqModelOrgCard card;
        card.name = "王小明";
        cb(card);
    }
    void groupMemberByUserUniId(
        const std::string& userUniId, const std::string&, const Org&,
        std::function<void(std::optional<TqModelGroupMember>)> cb) override {
        TqModelGroupMember member;
        member.name = "成员" + userUniId;
        cb(member);
    }

private:
    const std::vector<TqModelUserMessage>& messages_;
};

// --- The probe and the drive -----------------------------------------------------------------

using StallClock = std::chrono::steady_clock;

// The longest span of each frame that the GUI thread spent between two
// waits of its event loop; a span is counted in the frame it began in. A
// span begins with the first event delivered after a wait (timers, posted
// events, window-system events all pass the application's event filters)
// and ends when the dispatcher is about to wait again. Besides the wall
// time: the GUI thread's own processor time in the span (what a loaded
// machine's other work does not add) and the times it had to wait inside
// it (a lock, a helper thread). With TQ_STALL_TRACE set, every span of more
// than 25 ms (or of TQ_STALL_TRACE's number of ms, when above 1), in wall or
// processor time, is printed with the events it delivered, its waits and
// the times the thread was preempted in it.
class StallProbe final : public QObject {
public:
    StallProbe() {
        QCoreApplication::instance()->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                &StallProbe::blocking, Qt::DirectConnection);
    }
    ~StallProbe() override { QCoreApplication::instance()->removeEventFilter(this); }
    void nextFrame() {
        longest.push_back(0);
        longestCpu.push_back(0);
    }

    std::vector<double> longest;
    std::vector<double> longestCpu;
    long waits = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (trace_) {
            ++kinds_[std::string(watched->metaObject()->className()) + "/" +
                     std::to_string(static_cast<int>(event->type()))];
        }
        if (!busy_) {
            busy_ = true;
            since_ = StallClock::now();
            sinceCpu_ = threadCpuMs();
            sinceWaits_ = threadWaits();
            sincePreempted_ = threadPreempted();
            frame_ = longest.empty() ? -1 : static_cast<int>(longest.size()) - 1;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void blocking() {
        if (!busy_) {
            return;
        }
        busy_ = false;
        const auto kinds = std::exchange(kinds_, {});
        if (frame_ < 0) {
            return;
        }
        const double span =
            std::chrono::duration<double, std::milli>(StallClock::now() - since_).count();
        const double cpu = threadCpuMs() - sinceCpu_;
        const long waited = threadWaits() - sinceWaits_;
        waits += waited;
        const auto at = static_cast<std::size_t>(frame_);
        longest[at] = std::max(longest[at], span);
        longestCpu[at] = std::max(longestCpu[at], cpu);
        const long preempted = threadPreempted() - sincePreempted_;
        if (trace_ && (cpu > traceMs_ || span > traceMs_)) {
            std::vector<std::pair<int, std::string>> most;
            for (const auto& [kind, count] : kinds) {
                most.emplace_back(count, kind);
            }
            std::sort(most.rbegin(), most.rend());
            std::fprintf(stderr,
                         "frame %d: %.1f ms, %.1f ms processor, %ld waits, %ld preempted:", frame_,
                         span, cpu, waited, preempted);
            for (std::size_t i = 0; i < std::min<std::size_t>(most.size(), 8); ++i) {
                std::fprintf(stderr, " %s x%d", most[i].second.c_str(), most[i].first);
            }
            std::fprintf(stderr, "\n");
        }
    }

    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }
    static long threadWaits() {
        rusage use{};
        getrusage(RUSAGE_THREAD, &use);
        return use.ru_nvcsw;
    }
    static long threadPreempted() {
        rusage use{};
        getrusage(RUSAGE_THREAD, &use);
        return use.ru_nivcsw;
    }

    bool busy_ = false;
    StallClock::time_point since_;
    double sinceCpu_ = 0;
    long sinceWaits_ = 0;
    long sincePreempted_ = 0;
    int frame_ = -1;
    const bool trace_ = std::getenv("TQ_STALL_TRACE") != nullptr;
    // TQ_STALL_TRACE=1: spans over 25 ms; a larger number: spans over that.
    const double traceMs_ = trace_ && std::atof(std::getenv("TQ_STALL_TRACE")) > 1
                                ? std::atof(std::getenv("TQ_STALL_TRACE"))
                                : 25;
    std::map<std::string, int> kinds_;
};

struct StallFigures {
    double longest = 0;
    double medianPage = 0;
    double longestResize = 0;
    // The same spans in the GUI thread's own processor time.
    double longestCpu = 0;
    double medianPageCpu = 0;
    double waitsPerFrame = 0;
    int pages = 0;
};

// A page up a frame to the top, a page down a frame to the bottom, then
// `resize` of the width in kResizeSteps steps to kNarrowest and back; one
// action a frame, then the loop runs until `settled` (the pictures asked
// meanwhile shown) or two seconds passed.
StallFigures driveStalls(QAbstractScrollArea& area, const std::function<void(int)>& resize,
                         const std::function<bool()>& settled) {
    QScrollBar* bar = area.verticalScrollBar();
    std::vector<std::function<void()>> actions;
    const int page = area.viewport()->height();
    const int pages = bar->maximum() / page + 1;
    for (int i = 0; i < pages; ++i) {
        actions.emplace_back([bar, page] { bar->setValue(std::max(0, bar->value() - page)); });
    }
    for (int i = 0; i < pages; ++i) {
        actions.emplace_back(
            [bar, page] { bar->setValue(std::min(bar->maximum(), bar->value() + page)); });
    }
    for (int step = 1; step <= kResizeSteps; ++step) {
        const int half = kResizeSteps / 2;
        const int width = kPane.width() -
                          (kPane.width() - kNarrowest) * std::min(step, kResizeSteps - step) / half;
        actions.emplace_back([resize, width] { resize(width); });
    }

    StallProbe probe;
    QEventLoop loop;
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    frames.setInterval(kFrame);
    std::size_t next = 0;
    StallClock::time_point settleUntil;
    QObject::connect(&frames, &QTimer::timeout, [&] {
        if (next < actions.size()) {
            probe.nextFrame();
            actions[next++]();
            settleUntil = StallClock::now() + std::chrono::seconds(2);
        } else if (settled() || StallClock::now() > settleUntil) {
            loop.quit();
        }
    });
    frames.start();
    loop.exec();

    StallFigures figures;
    figures.pages = 2 * pages;
    std::vector<double> scrolled(probe.longest.begin(), probe.longest.begin() + 2 * pages);
    std::sort(scrolled.begin(), scrolled.end());
    figures.medianPage = scrolled.empty() ? 0 : scrolled[scrolled.size() / 2];
    figures.longest = *std::max_element(probe.longest.begin(), probe.longest.end());
    figures.longestResize =
        *std::max_element(probe.longest.begin() + 2 * pages, probe.longest.end());
    std::vector<double> scrolledCpu(probe.longestCpu.begin(), probe.longestCpu.begin() + 2 * pages);
    std::sort(scrolledCpu.begin(), scrolledCpu.end());
    figures.medianPageCpu = scrolledCpu.empty() ? 0 : scrolledCpu[scrolledCpu.size() / 2];
    figures.longestCpu = *std::max_element(probe.longestCpu.begin(), probe.longestCpu.end());
    figures.waitsPerFrame =
        static_cast<double>(probe.waits) / static_cast<double>(probe.longest.size());
    return figures;
}

// The floors' figures by conversation size, for the ratios.
std::map<int, StallFigures>& stallFloors() {
    static std::map<int, StallFigures> floors;
    return floors;
}

void report(benchmark::State& state, const StallFigures& figures, const StallFigures* floor) {
    state.counters["longest_ms"] = figures.longest;
    state.counters["median_page_ms"] = figures.medianPage;
    state.counters["longest_resize_ms"] = figures.longestResize;
    state.counters["longest_cpu_ms"] = figures.longestCpu;
    state.counters["median_page_cpu_ms"] = figures.medianPageCpu;
    state.counters["waits_per_frame"] = figures.waitsPerFrame;
    state.counters["frames"] = figures.pages + kResizeSteps;
    if (floor != nullptr && floor->longest > 0) {
        state.counters["ratio_longest"] = figures.longest / floor->longest;
        state.counters["ratio_median"] =
            floor->medianPage > 0 ? figures.medianPage / floor->medianPage : 0;
        state.counters["ratio_longest_cpu"] =
            floor->longestCpu > 0 ? figures.longestCpu / floor->longestCpu : 0;
    }
}

double processMiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<qsizetype>(std::strlen(field)))
                       .trimmed()
                       .split(' ')[0]
                       .toDouble() /
                   1024;
        }
    }
    return 0;
}

void waitUntil(const std::function<bool()>& done) {
    const auto until = StallClock::now() + std::chrono::seconds(60);
    while (!done() && StallClock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// --- The pane --------------------------------------------------------------------------------

struct StallOwner final : TqChatMessageDelegate {
    TqConversationItem item;
    std::shared_ptr<LocalOrganization> serverOrg() override { return nullptr; }
    TqConversationItem conversationModel() override { return item; }
};

TqConversationItem stallConversation() {
    TqModelConversation model;
    model.dialogId = kStallDialog;
    model.dialogType = TqModelConversation::kGroup;
    model.name = "客户端组";
    return std::make_shared<TqConversationItemUIModel>(std::move(model));
}

void BM_PaneLongestStall(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<TqModelUserMessage> messages;
    for (int i = 0; i < count; ++i) {
        messages.push_back(stallMessage(i));
    }
    StallPictures pictures(3);
    auto files = std::make_shared<StallFileServices>(pictures, stallVoiceFile(7.3));
    auto records = std::make_shared<StallRecordServices>(pictures);
    const auto previousFiles = TqFileBubbleServices::install(files);
    const auto previousRecords = TqRecordBubbleServices::install(records);
    TqThumbnailCache thumbnails;
    TqThumbnailCache::install(&thumbnails);

    for (auto _ : state) {
        StallOwner owner;
        owner.item = stallConversation();
        TqMessageListView list;
        list.resize(kPane);
        TqChatMessageListBinding binding(&list);
        TqChatMessageView model(&binding, owner.item, kMessageSourceChat, &owner,
                                std::make_shared<StallPages>(messages));
        binding.setModel(&model);
        list.show();
        while (model.numberOfData() < count) {
            const int before = model.numberOfData();
            model.fetchHistoryMsg();
            waitUntil([&] { return !model.isHistoryMsgFetching(); });
            if (model.numberOfData() == before) {
                break;
            }
        }
        list.scrollToEnd();
        waitUntil([&] { return thumbnails.pending() == 0; });

        const StallFigures figures = driveStalls(
            list, [&list](int width) { list.resize(width, kPane.height()); },
            [&thumbnails] { return thumbnails.pending() == 0; });
        const auto floor = stallFloors().find(count);
        report(state, figures, floor == stallFloors().end() ? nullptr : &floor->second);
        state.counters["rss_mib"] = processMiB("VmRSS:");
        state.counters["peak_rss_mib"] = processMiB("VmHWM:");
        state.counters["memory_bound_mib"] = kMemoryBoundMiB;
        state.counters["thumbnails_mib"] = static_cast<double>(thumbnails.bytesHeld()) / (1 << 20);
        state.counters["pictures_asked"] = pictures.asked;
        state.counters["rows"] = model.numberOfData();
        if (processMiB("VmHWM:") > kMemoryBoundMiB) {
            state.SkipWithError("the process passed its memory bound");
        }
        binding.setModel(nullptr);
    }
    QThreadPool::globalInstance()->waitForDone();
    TqThumbnailCache::install(nullptr);
    TqFileBubbleServices::install(previousFiles);
    TqRecordBubbleServices::install(previousRecords);
}

// --- The floor -------------------------------------------------------------------------------

// Each row's height worked out beforehand, a placeholder for each picture.
class StallFloorModel final : public QAbstractListModel {
public:
    explicit StallFloorModel(const std::vector<TqModelUserMessage>& messages) {
        const QFontMetrics metrics(QFont(QStringLiteral("Noto Sans CJK SC"), 14));
        for (const auto& message : messages) {
            Row row;
            row.text = QString::fromStdString(message.message.value_or(
                message.attachmentName.value_or(message.attachmentResId.value_or("[名片]"))));
            row.pictures = message.contentType == TqModelUserMessage::kContentFile &&
                                   message.mimeType == "image/jpeg"
                               ? 9
                               : 0;
            const int textHeight = metrics
                                       .boundingRect(QRect(0, 0, kPane.width() * 7 / 10, 10000),
                                                     Qt::TextWordWrap, row.text)
                                       .height();
            row.height = 18 + 19 + (row.pictures > 0 ? 256 + 20 : std::max(34, textHeight + 16));
            rows_.push_back(std::move(row));
        }
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const Row& row = rows_[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) {
            return row.text;
        }
        if (role == Qt::UserRole) {
            return row.pictures;
        }
        if (role == Qt::SizeHintRole) {
            return QSize(kPane.width(), row.height);
        }
        return {};
    }

private:
    struct Row {
        QString text;
        int pictures = 0;
        int height = 0;
    };
    std::vector<Row> rows_;
};

class StallFloorDelegate final : public QStyledItemDelegate {
public:
    StallFloorDelegate() : placeholder_(80, 80, QImage::Format_RGB32) {
        placeholder_.fill(QColor(220, 224, 230));
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect row = option.rect.adjusted(56, 28, -56, -9);
        const int pictures = index.data(Qt::UserRole).toInt();
        painter->fillRect(row.x(), row.y(), std::min(row.width(), 300), row.height(),
                          QColor(242, 242, 246));
        if (pictures > 0) {
            for (int k = 0; k < pictures; ++k) {
                painter->drawImage(QPoint(row.x() + 10 + (k % 3) * 88, row.y() + 10 + (k / 3) * 88),
                                   placeholder_);
            }
            return;
        }
        painter->drawText(row.adjusted(10, 8, -10, -8), Qt::TextWordWrap,
                          index.data(Qt::DisplayRole).toString());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return index.data(Qt::SizeHintRole).toSize();
    }

private:
    QImage placeholder_;
};

void BM_FloorListViewStall(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<TqModelUserMessage> messages;
    for (int i = 0; i < count; ++i) {
        messages.push_back(stallMessage(i));
    }
    StallFloorModel rows(messages);
    StallFloorDelegate delegate;
    for (auto _ : state) {
        QListView view;
        view.resize(kPane);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setItemDelegate(&delegate);
        view.setModel(&rows);
        view.show();
        view.doItemsLayout();
        view.scrollToBottom();
        QCoreApplication::processEvents();
        const StallFigures figures = driveStalls(
            view, [&view](int width) { view.resize(width, kPane.height()); }, [] { return true; });
        report(state, figures, nullptr);
        stallFloors()[count] = figures;
    }
}

// The floor first: the pane's ratios need it. The smallest size first.
BENCHMARK(BM_FloorListViewStall)->Arg(200)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaneLongestStall)->Arg(200)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The plain Unix dispatcher: it says when it is about to wait (poll)
    // each time round, which the probe needs.
    ::setenv("QT_NO_GLIB", "1", 1);
    return tqbench::qtBenchMain(argc, argv, [] { return TqQtMainExecutor::install(); });
}
