// The member picker's contacts list with N contacts (5,000 at full size)
// scrolled a page at a time: a frame's time (median and worst) and the
// cell widgets the list holds (its recycled rows), beside the floor: a
// bare QListView over the same contacts in rows of the same height whose
// delegate paints one cached avatar and two lines of text. Offscreen, with
// a main of its own that makes the application object; N = 100 is the
// cheap size.

#include <benchmark/benchmark.h>

#include <QtCore/QAbstractListModel>
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchAvatarPictures.h"
#include "BenchFrames.h"
#include "BenchQtMain.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Resource/TqResourceCaches.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqGroupCreateContactCellView.h"
#include "UI/Contacts/TqGroupCreateContactViewController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

// Both lists get this window size, and the floor's delegate takes its row width from it, so the
// two show the same area.
constexpr QSize kPickerBenchWindow(320, 540);
constexpr const char* kPickerBenchDomain = "bench.example";
constexpr const char* kPickerBenchPhoto = "bench-photo";

// Scrolling uses this as its paint step: pending events run first, then the remaining
// UpdateRequests of all widgets are delivered, so a frame is painted before the call returns.
void pickerBenchPaintNow() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

std::vector<TqModelContact> pickerBenchContacts(int count) {
    std::vector<TqModelContact> made;
    made.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TqModelContact contact;
        // Every seventh of another organisation (the flag after the name).
        contact.contactUniId = "c" + std::to_string(i) + "@" +
                               (i % 7 == 0 ? std::string("other.example") : kPickerBenchDomain);
        contact.name = i % 7 == 0 ? "欧阳晓明明" : "王芳" + std::to_string(i % 100);
        // Odd contacts get the longer, three-part path, so neighbouring rows differ in text and a
        // recycled row has to change what it shows.
        contact.branchPath = i % 2 ? "本甲科技-研发部-客户端组" : "本甲科技-市场部";
        // One photo id for all contacts, so scrolling does not bring in new pictures.
        contact.photoResId = kPickerBenchPhoto;
        contact.registered = i % 5 == 0 ? 0 : 1;
        made.push_back(std::move(contact));
    }
    return made;
}

// The contacts kept for the benchmark to deliver.
class PickerBenchServices final : public TqContactsServices {
public:
    void getOrganizationStructById(std::int64_t, const Org&, StructCallback) override {}
    void childrenOrgStructWithParent(const TqModelOrgStruct&, const Org&,
                                     ChildrenCallback) override {}
    std::int32_t countOrgMembersByStruct(const TqModelOrgStruct&, const Org&,
                                         CountCallback) override {
        return 0;
    }
    void orgStructChainWithOrgStruct(const TqModelOrgStruct&, const Org&, ChainCallback) override {}
    void queryModifiedStruct(const Org&, ModifiedCallback) override {}
    bool isHideOrgMemberCount(const Org&) override { return false; }
    std::vector<TqModelConversation> currentConversations(const Org&) override { return {}; }
    // Keeps the request unanswered, so that PickerList can deliver the contacts after the window
    // has been shown and painted empty.
    void allContactsWithOrg(const Org&, ContactsCallback cb) override { contacts = std::move(cb); }
    void showCardDetail(const Org&, QWidget*, const std::string&, const std::string&,
                        const std::string&, const QRect&) override {}
    void hideCardDetail() override {}
    void openChatWithInfo(const TqOpenConversationEvent&, const Org&) override {}
    TqResImageSource* imageSource() override { return &pictures; }

    ContactsCallback contacts;
    // Lent out as a plain pointer by imageSource, so the services must outlive whatever still uses
    // it.
    tqbench::OneAvatarPictures pictures;
};

// Members are destroyed in reverse order: the list controller first, then this struct's hold on
// the services, and last the window that the list's view is a child of.
struct PickerList {
    QWidget window;
    std::shared_ptr<PickerBenchServices> services = std::make_shared<PickerBenchServices>();
    std::unique_ptr<TqGroupCreateContactViewController> list;

    explicit PickerList(int count) {
        list = std::make_unique<TqGroupCreateContactViewController>(services);
        // The organisation shares the domain of six contacts in seven; the rest count as belonging
        // to another one.
        list->setSvrOrg(std::make_shared<LocalOrganization>(
            TqOrganization::organizationWithDomain(kPickerBenchDomain)));
        window.resize(kPickerBenchWindow);
        QWidget* view = list->view();
        // Setting a parent hides a widget, so this comes before window.show(), which then shows
        // the view along with the window.
        view->setParent(&window);
        // No layout manages the view, so its size is copied once from the window, which must
        // already have its final size.
        view->setGeometry(window.rect());
        window.show();
        pickerBenchPaintNow();
        // Called without a check, so the controller must have asked for its contacts by now, at
        // the latest while the window was shown and painted.
        services->contacts(pickerBenchContacts(count));
        pickerBenchPaintNow();
        // The shared picture made and shown.
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        pickerBenchPaintNow();
    }
    // Returned as the base class, so that the same scrolling code can drive this list and the
    // floor's.
    QAbstractScrollArea& scroller() const { return *list->contactTableView(); }
    // The search goes through all descendants, visible or not, so hidden cells kept for reuse
    // count too. A number that grew with the contacts would mean rows are not being recycled.
    double cellWidgets() const {
        return static_cast<double>(
            list->contactTableView()->findChildren<TqGroupCreateContactCellView*>().size());
    }
};

// The floor: the same contacts in a bare list, rows of the same height.
class PickerFloorModel final : public QAbstractListModel {
public:
    // Takes the vector by value and moves it, so thousands of contacts handed over as a temporary
    // are not copied.
    explicit PickerFloorModel(std::vector<TqModelContact> contacts)
        : contacts_(std::move(contacts)) {}
    // A valid parent is a row, and rows have no children here; the 0 keeps the model a flat list.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(contacts_.size());
    }
    // The contact is looked up before the role is checked, so the index must be a valid one of
    // this model. DisplayRole gives the name and UserRole the path, the two texts the delegate
    // draws; other roles get an empty value.
    QVariant data(const QModelIndex& index, int role) const override {
        const auto& contact = contacts_[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) {
            return QString::fromStdString(contact.name.value_or(""));
        }
        if (role == Qt::UserRole) {
            return QString::fromStdString(contact.branchPath.value_or(""));
        }
        return {};
    }

private:
    std::vector<TqModelContact> contacts_;
};

class PickerFloorDelegate final : public QStyledItemDelegate {
public:
    // The picture and fonts are made once, so painting a row only draws. The image already has the
    // size it is drawn at, which avoids scaling.
    PickerFloorDelegate() : picture_(36, 36, QImage::Format_ARGB32_Premultiplied) {
        picture_.fill(QColor(52, 115, 214));
        nameFont_ = tq::kitFont(14);
        pathFont_ = tq::kitFont(12);
    }
    // Draws everything itself without calling the base class, so no selection or hover background
    // is painted. In a row 320 wide, the avatar covers x 16 to 52 and the texts run from 62 to
    // 274, the name at y 8 to 28 and the path at 29 to 45.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect row = option.rect;
        painter->drawImage(QRect(row.x() + 16, row.y() + 9, 36, 36), picture_);
        painter->setFont(nameFont_);
        painter->setPen(QColor(17, 17, 17));
        painter->drawText(QRect(row.x() + 62, row.y() + 8, row.width() - 108, 20),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        painter->setFont(pathFont_);
        painter->setPen(QColor(153, 153, 153));
        painter->drawText(QRect(row.x() + 62, row.y() + 29, row.width() - 108, 16),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::UserRole).toString());
    }
    // The same size for every index, as setUniformItemSizes requires; the height is the picker's
    // own row height.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {kPickerBenchWindow.width(), TqGroupCreateContactViewController::kRowHeight};
    }

private:
    QImage picture_;
    QFont nameFont_;
    QFont pathFont_;
};

// The view owns neither its delegate nor its model, so both are members here. They are destroyed
// before the window, which deletes the view as its child.
struct PickerFloor {
    QWidget window;
    QListView* view = new QListView(&window);
    PickerFloorDelegate delegate;
    std::unique_ptr<PickerFloorModel> model;

    explicit PickerFloor(int count) {
        window.resize(kPickerBenchWindow);
        view->setGeometry(window.rect());
        view->setUniformItemSizes(true);
        // Makes the scroll bar count pixels instead of rows, so a page step is a distance in
        // pixels.
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setItemDelegate(&delegate);
        window.show();
        pickerBenchPaintNow();
        // The model is set after the first empty paint, the same order in which PickerList
        // receives its contacts.
        model = std::make_unique<PickerFloorModel>(pickerBenchContacts(count));
        view->setModel(model.get());
        pickerBenchPaintNow();
    }
    QAbstractScrollArea& scroller() const { return *view; }
    // The delegate paints straight onto the view, so no row has a widget.
    double cellWidgets() const { return 0; }
};

// A List needs a constructor taking the contact count, plus scroller() and cellWidgets(). Sharing
// the body gives the picker and the floor the same scrolling and paint step.
template <class List>
void pickerScrollFrames(benchmark::State& state) {
    // Built once, before the timed scrolling, so filling and first painting are not in the frame
    // times and all iterations scroll the same list.
    List list(static_cast<int>(state.range(0)));
    tqbench::scrollPagesTimed(state, list.scroller(), pickerBenchPaintNow);
    state.counters["contacts"] = static_cast<double>(state.range(0));
    // Read after the scrolling, so cells created on the way are counted as well as those of the
    // first page.
    state.counters["cell_widgets"] = list.cellWidgets();
}

void BM_PickerContactsScrollFrame(benchmark::State& state) {
    pickerScrollFrames<PickerList>(state);
}
void BM_FloorContactsListViewScrollFrame(benchmark::State& state) {
    pickerScrollFrames<PickerFloor>(state);
}

// A fixed 200 iterations keeps the worst frame comparable, since a longer run has more chances of
// meeting a slow one; the floor uses the same number and sizes.
BENCHMARK(BM_PickerContactsScrollFrame)
    ->Arg(100)
    ->Arg(5000)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorContactsListViewScrollFrame)
    ->Arg(100)
    ->Arg(5000)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Passed as a lambda so that the install happens when qtBenchMain calls it, not while main
// prepares the arguments.
int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] { return TqQtMainExecutor::install(); });
}
