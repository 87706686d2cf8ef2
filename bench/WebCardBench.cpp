// The web person card: from showCardDetail to the placed window with our
// page "personCard" loaded and its "InitFinished" answered (the page, having
// the answer, asks the card detail next; that ask ends the step), beside the
// floor in the same run: a bare QWebEngineView in a frameless window loading
// the same file to its loadFinished, then placed, raised and activated the
// way a careful caller shows a popup. Both keep their window and view, load
// the page anew each time and hide the window after the step. Offscreen,
// the engine without its sandbox and graphics processor (as the page tests
// run it), one profile for both. The engine works in other processes and
// threads: the wall ratio is the figure to read, the processor ratio only
// the main thread's share.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "BenchQtMain.h"
#include "BenchQuietCardServices.h"
#include "BenchSideBySide.h"
#include "BenchSmoke.h"
#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Browser/TqWebServices.h"
#include "UI/Cards/TqBizcardServices.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/WebCard/TqCardWindowController.h"
#include "UI/WebPage/TqWebEngine.h"

namespace {

constexpr const char* kWebCardBenchDomain = "bench.example";
constexpr const char* kWebCardBenchPerson = "cai@bench.example";

void webCardSpinUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

std::filesystem::path webCardPagesFolder() { return std::filesystem::path(TQ_BENCH_PAGES_DIR); }

// The application's pages are the source tree's resources.
class WebCardBenchWebServices final : public TqWebServices {
public:
    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const std::string&) override {
        return nullptr;
    }
    void checkAPIConfig(const std::shared_ptr<LocalOrganization>&, const nlohmann::ordered_json&,
                        ConfigAnswer cb) override {
        cb(1, std::string("no"));
    }
    std::optional<std::filesystem::path> applicationPagesFolder() override {
        return webCardPagesFolder();
    }
};

// The stored detail at once, counting the asks; nothing else answers.
class WebCardBenchServices final : public tqbench::QuietCardServices {
public:
    void getBizcardDetail(const std::string& userUniId, const Org&, bool,
                          std::function<void(std::optional<TqModelBizcardDetail>)> cb) override {
        ++detailsAsked;
        TqModelBizcardDetail detail;
        detail.userUniId = userUniId;
        TqModelOrgCard card;
        card.userUniId = userUniId;
        card.name = "蔡明";
        card.sign = "把每件小事做好";
        detail.userCard = card;
        cb(detail);
    }

    int detailsAsked = 0;
};

struct WebCardOurs {
    std::shared_ptr<WebCardBenchServices> services = std::make_shared<WebCardBenchServices>();
    TqCardWindowController card;

    explicit WebCardOurs(QWebEngineProfile* profile)
        : card(services, std::make_shared<TqWebViewServices>(),
               std::make_shared<WebCardBenchWebServices>(), profile) {
        auto org = TqOrganization::organizationWithDomain(kWebCardBenchDomain);
        TqOrgSession session;
        session.userUniId = "me@bench.example";
        org->setSession(session);
        card.setSvrOrg(std::make_shared<LocalOrganization>(org));
    }
    void step() {
        const int before = services->detailsAsked;
        card.showCardDetail(kWebCardBenchPerson, "蔡明", "", QRect(100, 200, 40, 40));
        webCardSpinUntil(
            [&] { return card.window()->isVisible() && services->detailsAsked > before; });
        card.window()->hide();
    }
};

// The floor: the same file in a bare view, shown as a popup once loaded.
struct WebCardFloor {
    QWidget window{nullptr, Qt::Window | Qt::FramelessWindowHint};
    QWebEngineView* view;
    const QUrl url = QUrl::fromLocalFile(
        QString::fromStdString((webCardPagesFolder() / "html" / "personCard.html").string()));
    int loads = 0;

    explicit WebCardFloor(QWebEngineProfile* profile) : view(new QWebEngineView(profile, &window)) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        QObject::connect(view, &QWebEngineView::loadFinished, [this](bool ok) {
            if (ok) {
                ++loads;
            }
        });
    }
    void step() {
        const int before = loads;
        view->load(url);
        webCardSpinUntil([&] { return loads > before; });
        window.setGeometry(150, 10, 300, 420);
        window.show();
        window.raise();
        window.activateWindow();
        window.hide();
    }
};

struct WebCardRig {
    QWebEngineProfile profile;
    std::shared_ptr<void> mainQueue;
    std::unique_ptr<WebCardOurs> ours;
    std::unique_ptr<WebCardFloor> floor;
};

WebCardRig* g_webCard = nullptr;

void BM_WebCardBesideABareView(benchmark::State& state) {
    WebCardRig& rig = *g_webCard;
    tqbench::SideBySide().run(
        state, [&] { rig.ours->step(); }, [&] { rig.floor->step(); });
}

}  // namespace

BENCHMARK(BM_WebCardBesideABareView)
    ->Iterations(tqbench::smokeSize(40, 2))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    // A benchmark, not the program: CI runs it as root, where the engine's
    // sandbox cannot start.
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    return tqbench::qtBenchMain(argc, argv, [] {
        // After the application object, as the program prepares the engine.
        tq::web::prepareProcess();
        auto rig = std::make_shared<WebCardRig>();
        rig->mainQueue = TqQtMainExecutor::install();
        tq::web::prepareProfile(&rig->profile);
        rig->ours = std::make_unique<WebCardOurs>(&rig->profile);
        rig->floor = std::make_unique<WebCardFloor>(&rig->profile);
        // The engine started, the page read and its fonts loaded once
        // before the timing (the card's creation loads it already).
        rig->ours->step();
        rig->floor->step();
        g_webCard = rig.get();
        return std::shared_ptr<void>(rig, rig.get());
    });
}
