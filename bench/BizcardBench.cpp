// The business card: from showCardDetail with a stored card detail (answered
// at once, as the store answers before the server) to the card's first
// paint, beside the floor: a bare frameless window with the same labels
// and a field area of the same rows, its labels made, placed and painted
// the way a careful caller would with Qt alone. Both keep their window and
// build their content anew each time, show, raise and activate it, and hide
// it again after the paint. Offscreen, with a main of its own that makes the application
// object.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <memory>
#include <string>
#include <vector>

#include "BenchQtMain.h"
#include "BenchQuietCardServices.h"
#include "BenchSideBySide.h"
#include "BenchSmoke.h"
#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Cards/TqBizcardServices.h"
#include "UI/Cards/TqBizcardWindowController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

constexpr const char* kBizcardBenchDomain = "bench.example";
constexpr const char* kBizcardBenchPerson = "cai@bench.example";

// Runs what a change asked for and the paint it scheduled, as the next
// frame would.
void bizcardBenchPaintNow() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// A colleague's card with every row.
TqModelBizcardDetail bizcardBenchDetail() {
    TqModelBizcardDetail detail;
    detail.userUniId = kBizcardBenchPerson;
    detail.remarkDescr = "项目合作伙伴";
    TqModelOrgMember member;
    member.userUniId = kBizcardBenchPerson;
    member.recordDomain = kBizcardBenchDomain;
    member.path = "本甲科技-研发中心-设计部";
    member.position = "设计经理";
    member.secondPosition = "顾问";
    member.birthday = 631238400000;
    member.nation = "汉族";
    member.politicsStatus = "群众";
    member.busiTagsStr = "交互设计 视觉";
    member.serialNumber = "A-17";
    member.email = "cai@bench.example";
    member.telephone = "010-62000001";
    member.contactExsStr = "010-62000002";
    member.mobile = "13800000000";
    detail.orgMemberList = std::vector<TqModelOrgMember>{member};
    TqModelOrgCard card;
    card.userUniId = kBizcardBenchPerson;
    card.name = "蔡明";
    card.sex = 1;
    card.sign = "把每件小事做好";
    card.summary = TqModelCardSummary{
        std::string("负责产品的交互与视觉设计，\n带领五人的小组，\n也写一些前端代码。"),
        std::nullopt};
    TqModelCardCareer career;
    career.orgName = "本甲科技";
    career.position = "设计经理";
    TqModelCardEducation school;
    school.eduName = "美术学院";
    card.careerList = std::vector<TqModelCardCareer>{career};
    card.educationList = std::vector<TqModelCardEducation>{school};
    detail.userCard = card;
    return detail;
}

// The stored detail at once; nothing else answers.
class BizcardBenchServices final : public tqbench::QuietCardServices {
public:
    void getBizcardDetail(const std::string&, const Org&, bool,
                          std::function<void(std::optional<TqModelBizcardDetail>)> cb) override {
        cb(detail);
    }

    TqModelBizcardDetail detail = bizcardBenchDetail();
};

struct BizcardOurs {
    QWidget parent;
    std::shared_ptr<BizcardBenchServices> services = std::make_shared<BizcardBenchServices>();
    TqBizcardWindowController card{services};

    BizcardOurs() {
        parent.setGeometry(100, 100, 800, 600);
        card.setSvrOrg(std::make_shared<LocalOrganization>(
            TqOrganization::organizationWithDomain(kBizcardBenchDomain)));
        card.setParentWindow(&parent);
    }
    void step() {
        card.showCardDetail(kBizcardBenchPerson, "蔡明", "", QRect(20, 200, 40, 40));
        bizcardBenchPaintNow();
        card.window()->hide();
    }
};

// The floor: the same labels and rows, placed by hand.
struct BizcardFloor {
    QWidget window;
    QLabel* avatar = new QLabel(&window);
    QScrollArea* scroll = new QScrollArea(&window);
    std::vector<std::pair<QString, QString>> rows;

    BizcardFloor() {
        window.setWindowFlag(Qt::FramelessWindowHint);
        avatar->setGeometry(28, 30, 60, 60);
        avatar->setPixmap(QPixmap::fromImage(TqUIUtils::defaultImageByDialogType(2)));
        scroll->setGeometry(32, 130, 290, 280);
        scroll->setFrameShape(QFrame::NoFrame);
        const auto detail = bizcardBenchDetail();
        const auto& m = detail.orgMemberList->front();
        rows = {{"签名", "把每件小事做好"},
                {"手机", QString::fromStdString(*m.mobile)},
                {"电话1", QString::fromStdString(*m.telephone)},
                {"电话2", QString::fromStdString(*m.contactExsStr)},
                {"邮箱", QString::fromStdString(*m.email)},
                {"工号", QString::fromStdString(*m.serialNumber)},
                {"备注", "项目合作伙伴"},
                {"标签", "交互设计 视觉"},
                {"简历", "本甲科技\n美术学院"},
                {"简介", "负责产品的交互与视觉设计，\n带领五人的小组，\n也写一些前端代码。"},
                {"政治面貌", "群众"},
                {"民族", "汉族"},
                {"出生年月", "1990-01-02"}};
    }
    void step() {
        const QFont font = tq::kitFont(13);
        auto* name = new QLabel(QStringLiteral("蔡明"), &window);
        name->setFont(tq::kitFont(16, QFont::Medium));
        name->setGeometry(104, 32, 134, 22);
        auto* path = new QLabel(QStringLiteral("本甲科技-研发中心-设计部"), &window);
        path->setGeometry(104, 62, 186, 18);
        auto* position = new QLabel(QStringLiteral("设计经理 顾问"), &window);
        position->setGeometry(104, 84, 186, 18);
        auto* area = new QWidget;
        int y = 0;
        for (const auto& [label, value] : rows) {
            auto* title = new QLabel(label, area);
            title->setFont(font);
            title->setGeometry(0, y, 60, 32);
            auto* text = new QLabel(value, area);
            text->setFont(font);
            text->setWordWrap(true);
            text->setTextFormat(Qt::PlainText);
            text->setGeometry(66, y, 194, 32);
            y += 42;
        }
        area->resize(280, y);
        delete scroll->takeWidget();
        scroll->setWidget(area);
        window.setGeometry(150, 150, 340, 490);
        // A popup that closes when it loses the keyboard takes it first.
        window.show();
        window.raise();
        window.activateWindow();
        bizcardBenchPaintNow();
        window.hide();
        delete name;
        delete path;
        delete position;
    }
};

void BM_BizcardFirstPaintBesideABareWindow(benchmark::State& state) {
    BizcardOurs ours;
    BizcardFloor floor;
    // Fonts, styles and pictures loaded once before the timing.
    ours.step();
    floor.step();
    tqbench::SideBySide().run(
        state, [&] { ours.step(); }, [&] { floor.step(); });
}

}  // namespace

BENCHMARK(BM_BizcardFirstPaintBesideABareWindow)
    ->Iterations(tqbench::smokeSize(40, 3))
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] { return TqQtMainExecutor::install(); });
}
