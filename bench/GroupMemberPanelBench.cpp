// The member list of a 2,000-member group (the demo's 阿尔法全员) as the
// group pane shows it: from the members' answer to the painted list (the
// panel asked, the answer delivered, the rows in view made and painted),
// and a frame while scrolling a page at a time, each beside the floor in
// the same run: a bare QListView over the same 2,000 answered members,
// rows of the same height, whose delegate paints one cached avatar and the
// name. Goal: `ratio` at most 1.5, and the painted list under 50 ms.
// Offscreen, with a main of its own that makes the application object.

#include <benchmark/benchmark.h>

#include <QtCore/QAbstractListModel>
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <memory>
#include <string>
#include <vector>

#include "BenchAvatarPictures.h"
#include "BenchQtMain.h"
#include "BenchSideBySide.h"
#include "BenchSmoke.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Resource/TqResourceCaches.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Contacts/TqGroupMemberServices.h"
#include "UI/Contacts/TqGroupMemberViewController.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

const int kMemberBenchCount = tqbench::smokeSize(2000, 100);
// The pane's member popover: 170 wide, the pane's height below its header.
constexpr QSize kMemberBenchPanel(170, 560);
constexpr const char* kMemberBenchDomain = "alpha.tuqora.test";
constexpr const char* kMemberBenchDialog = "Qun-5002@alpha.tuqora.test";
constexpr const char* kMemberBenchPhoto = "bench-member-photo";

// Runs what a change asked for and the paint it scheduled, as the next
// frame would.
void memberBenchPaintNow() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// As the store answers a plain member of the group: the user first, the
// owner next, then everyone in list order; one assistant, some not
// registered.
const std::vector<TqModelGroupMember>& memberBenchAnswer() {
    static const std::vector<TqModelGroupMember> answer = [] {
        static const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "欧阳", "赵"};
        static const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "建华", "子涵", "俊杰"};
        std::vector<TqModelGroupMember> members;
        members.reserve(static_cast<std::size_t>(kMemberBenchCount));
        for (int i = 0; i < kMemberBenchCount; ++i) {
            TqModelGroupMember m;
            m.userUniId = "u" + std::to_string(900000 + i) + "@" + kMemberBenchDomain;
            m.name = std::string(kSurnames[i % 8]) + kGiven[(i / 8) % 8];
            m.photoResId = kMemberBenchPhoto;
            m.dialogId = kMemberBenchDialog;
            m.registered = i % 9 == 0 ? 0 : 1;
            m.roleCode = i == 1   ? TqModelGroupMember::kRoleCreator
                         : i == 2 ? TqModelGroupMember::kRoleManager
                                  : TqModelGroupMember::kRoleMember;
            m.sequence = i;
            members.push_back(std::move(m));
        }
        return members;
    }();
    return answer;
}

// The members' question kept for the benchmark to answer.
class MemberBenchServices final : public TqGroupMemberServices {
public:
    void groupMembers(const std::string&, const std::shared_ptr<LocalOrganization>&,
                      std::function<void(std::vector<TqModelGroupMember>)> cb) override {
        asked = std::move(cb);
    }
    void removeGroupMembers(std::vector<std::string>, const std::string&,
                            const std::shared_ptr<LocalOrganization>&,
                            std::function<void(std::int32_t)>) override {}
    void postMembersRemoved(const std::shared_ptr<LocalOrganization>&,
                            const std::string&) override {}
    void openPrivateChat(const TqModelGroupMember&,
                         const std::shared_ptr<LocalOrganization>&) override {}
    void showCardDetail(const std::shared_ptr<LocalOrganization>&, QWidget*,
                        const TqModelGroupMember&, const QRect&) override {}
    void showGroupAdd(const std::string&, const std::vector<std::string>&,
                      const std::shared_ptr<LocalOrganization>&, QWidget*,
                      std::function<void(int)>) override {}
    TqResImageSource* imageSource() override { return &pictures; }

    std::function<void(std::vector<TqModelGroupMember>)> asked;
    tqbench::OneAvatarPictures pictures;
};

class MemberBenchDelegate final : public TqGroupMemberViewControllerDelegate {
public:
    void hideGroupMemberView() override {}
    void atGroupMemberFromMemberView(const TqModelGroupMember&) override {}
};

// The group as a plain member sees it: only managers change it.
TqConversationItem memberBenchConversation() {
    TqModelConversation model;
    model.dialogId = kMemberBenchDialog;
    auto group = std::make_shared<TqModelGroup>();
    group->creatorUniId = memberBenchAnswer().size() > 1
                              ? memberBenchAnswer()[1].userUniId.value_or("")
                              : std::string();
    group->maintainType = 1;
    model.group = group;
    return std::make_shared<TqConversationItemUIModel>(std::move(model));
}

// The panel in a window of the popover's size.
struct MemberPanel {
    QWidget window;
    std::shared_ptr<MemberBenchServices> services = std::make_shared<MemberBenchServices>();
    MemberBenchDelegate delegate;
    std::unique_ptr<TqGroupMemberViewController> panel;
    TqConversationItem conversation = memberBenchConversation();

    MemberPanel() {
        panel = std::make_unique<TqGroupMemberViewController>(services, &delegate);
        panel->setSvrOrg(std::make_shared<LocalOrganization>(
            TqOrganization::organizationWithDomain(kMemberBenchDomain)));
        window.resize(kMemberBenchPanel);
        QWidget* view = panel->view();
        view->setParent(&window);
        view->setGeometry(window.rect());
        window.show();
        memberBenchPaintNow();
    }
    // Asked, answered with a copy of the store's answer, painted.
    void load() {
        panel->viewGroupMember(conversation);
        services->asked(memberBenchAnswer());
        memberBenchPaintNow();
    }
    // The shared avatar made (on a worker) and shown in the rows in view.
    void settlePictures() {
        for (int i = 0; i < 500; ++i) {
            auto* cell = dynamic_cast<TqGroupMemberCellView*>(panel->tableMember()->viewAt(0));
            if (cell != nullptr && !cell->btnHeader()->image().isNull() &&
                cell->btnHeader()->image().size() != QSize()) {
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        memberBenchPaintNow();
    }
    QAbstractScrollArea& scroller() const { return *panel->tableMember(); }
};

// The floor: the answered members' names in a bare list.
class MemberFloorModel final : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(names_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(names_[static_cast<std::size_t>(index.row())])
                                       : QVariant();
    }
    void setMembers(const std::vector<TqModelGroupMember>& members) {
        beginResetModel();
        names_.clear();
        names_.reserve(members.size());
        for (const auto& m : members) {
            const std::string name = m.name.value_or("");
            names_.push_back(name.empty() ? QStringLiteral("...") : QString::fromStdString(name));
        }
        endResetModel();
    }

private:
    std::vector<QString> names_;
};

class MemberFloorDelegate final : public QStyledItemDelegate {
public:
    MemberFloorDelegate() {
        // The avatar made once at its size with its rounded corners.
        QImage square(TqGroupMemberCellView::kAvatarSize, TqGroupMemberCellView::kAvatarSize,
                      QImage::Format_ARGB32_Premultiplied);
        square.fill(QColor(52, 115, 214));
        avatar_ = QImage(square.size(), QImage::Format_ARGB32_Premultiplied);
        avatar_.fill(Qt::transparent);
        QPainter painter(&avatar_);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(avatar_.rect()), 2, 2);
        painter.setClipPath(rounded);
        painter.drawImage(0, 0, square);
        font_ = tq::kitFont(13);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        const int top = r.y() + (r.height() - avatar_.height()) / 2;
        painter->drawImage(QPoint(r.x() + 10, top), avatar_);
        painter->setFont(font_);
        painter->setPen(QColor(17, 17, 17));
        painter->drawText(QRect(r.x() + 48, r.y(), r.width() - 80, r.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {kMemberBenchPanel.width(), TqGroupMemberViewController::kRowHeight};
    }

private:
    QImage avatar_;
    QFont font_;
};

struct MemberFloor {
    QWidget window;
    QListView* view = new QListView(&window);
    MemberFloorModel model;
    MemberFloorDelegate delegate;

    MemberFloor() {
        window.resize(kMemberBenchPanel);
        view->setGeometry(window.rect());
        view->setFrameShape(QFrame::NoFrame);
        view->setUniformItemSizes(true);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setItemDelegate(&delegate);
        view->setModel(&model);
        window.show();
        memberBenchPaintNow();
    }
    // A copy of the same answer taken by the model, the top shown, painted.
    void load() {
        const std::vector<TqModelGroupMember> answer = memberBenchAnswer();
        model.setMembers(answer);
        view->doItemsLayout();
        view->scrollToTop();
        memberBenchPaintNow();
    }
    QAbstractScrollArea& scroller() const { return *view; }
};

// A page down (back to the top past the end) and its frame painted.
void memberBenchPage(QAbstractScrollArea& area) {
    QScrollBar* bar = area.verticalScrollBar();
    const int next = bar->value() + area.viewport()->height();
    bar->setValue(next > bar->maximum() ? 0 : next);
    memberBenchPaintNow();
}

void BM_GroupMembersAnswerToPaintedList(benchmark::State& state) {
    MemberPanel ours;
    MemberFloor floor;
    ours.load();
    ours.settlePictures();
    tqbench::SideBySide().run(
        state, [&] { ours.load(); }, [&] { floor.load(); });
    state.counters["members"] = static_cast<double>(ours.panel->groupMemberList().size());
}

void BM_GroupMembersScrollPage(benchmark::State& state) {
    MemberPanel ours;
    MemberFloor floor;
    ours.load();
    ours.settlePictures();
    floor.load();
    tqbench::SideBySide().run(
        state, [&] { memberBenchPage(ours.scroller()); },
        [&] { memberBenchPage(floor.scroller()); });
    state.counters["members"] = static_cast<double>(ours.panel->groupMemberList().size());
}

}  // namespace

BENCHMARK(BM_GroupMembersAnswerToPaintedList)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupMembersScrollPage)->Iterations(400)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] { return TqQtMainExecutor::install(); });
}
