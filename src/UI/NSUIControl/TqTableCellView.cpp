#include "UI/NSUIControl/TqTableCellView.h"

#include <QtCore/QEvent>
#include <QtGui/QMoveEvent>
#include <QtGui/QResizeEvent>

#include <algorithm>

#include "Controls/TqPaintCache.h"

// Keeps the cell told of what Qt no longer repaints for a view the cell
// paints: its moves, new sizes, showing and hiding; and hands a view that
// leaves the cell back to Qt.
class TqTableCellView::KeptViewWatch final : public QObject {
public:
    explicit KeptViewWatch(TqTableCellView* cell) : QObject(cell), cell_(cell) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* view = static_cast<QWidget*>(watched);
        switch (event->type()) {
            case QEvent::Move:
                if (tq::isDrawnByParent(*view) && view->parentWidget() == cell_) {
                    const auto* move = static_cast<QMoveEvent*>(event);
                    cell_->update(QRect(move->oldPos(), view->size()));
                    cell_->update(view->geometry());
                }
                break;
            case QEvent::Resize:
                if (tq::isDrawnByParent(*view) && view->parentWidget() == cell_) {
                    const auto* resize = static_cast<QResizeEvent*>(event);
                    cell_->update(QRect(view->pos(), resize->oldSize()));
                    cell_->update(view->geometry());
                }
                break;
            case QEvent::Show:
            case QEvent::Hide:
                if (tq::isDrawnByParent(*view) && view->parentWidget() == cell_) {
                    cell_->update(view->geometry());
                }
                break;
            case QEvent::ParentChange:
                if (view->parentWidget() != cell_) {
                    view->removeEventFilter(this);
                    if (!view->testAttribute(Qt::WA_ForceUpdatesDisabled)) {
                        view->setAttribute(Qt::WA_UpdatesDisabled, false);
                    }
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    TqTableCellView* cell_;
};

TqTableCellView::TqTableCellView(QWidget* parent) : QWidget(parent) {}

TqTableCellView::~TqTableCellView() = default;

void TqTableCellView::ensureSetUp() {
    if (setUp_) {
        return;
    }
    // Marked first: a set-up that shows the cell (and so polishes it)
    // must not run itself a second time.
    setUp_ = true;
    setUp();
}

void TqTableCellView::setBackgroundStyle(int /*style*/) { backgroundStyle_ = kBackgroundLight; }

bool TqTableCellView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Polish:
            // A cell shown outside a table still gets its set-up before it
            // first draws.
            ensureSetUp();
            break;
        case QEvent::Paint: {
            prefetchViews();
            const bool handled = QWidget::event(event);
            paintKeptViews();
            return handled;
        }
        case QEvent::ChildRemoved:
            // A view the cell painted may leave pixels behind.
            update();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void TqTableCellView::prefetchViews() const {
    // A list's frame meets each of its cells' views once, from memory: the
    // first look at each waits for memory view after view. Asked for all
    // at once here, they arrive while the cell paints itself.
    for (const QObject* child : children()) {
        __builtin_prefetch(child);
    }
}

void TqTableCellView::paintKeptViews() {
    // Straight into the surface this paint goes to, as the views' own
    // paints copy; a painter shared by a render() keeps its own clip.
    QPoint redirection;
    QPaintDevice* device = sharedPainter() == nullptr ? redirected(&redirection) : nullptr;
    const TqKeptSurface surface = TqKeptSurface::of(device);
    bool copying = surface.image != nullptr && updatesEnabled();
    // A copy of the list (shared, not copied): the first watch made below
    // becomes a child of the cell, and the list it joins may move.
    const QObjectList views = children();
    for (QObject* child : views) {
        if (!child->isWidgetType()) {
            continue;
        }
        auto* view = static_cast<QWidget*>(child);
        if (view->isWindow() || (view->isHidden() && !tq::isDrawnByParent(*view))) {
            continue;
        }
        TqKeptPixelsView* kept = TqKeptPixelsView::of(view);
        // Only a view Qt would paint alone, with nothing of its own above it.
        copying = copying && kept != nullptr && !view->testAttribute(Qt::WA_ForceUpdatesDisabled) &&
                  view->graphicsEffect() == nullptr && view->internalWinId() == 0 &&
                  std::none_of(view->children().cbegin(), view->children().cend(),
                               [](const QObject* o) { return o->isWidgetType(); });
        if (copying && !view->isHidden()) {
            copying = kept->copyKeptPixels(surface, view->pos() - redirection);
        }
        if (kept == nullptr || view->testAttribute(Qt::WA_ForceUpdatesDisabled)) {
            continue;
        }
        // Read by Qt as it paints the cell's views next, after this paint.
        if (copying && !view->testAttribute(Qt::WA_UpdatesDisabled)) {
            if (keptViewWatch_ == nullptr) {
                keptViewWatch_ = new KeptViewWatch(this);
            }
            view->installEventFilter(keptViewWatch_);
            view->setAttribute(Qt::WA_UpdatesDisabled, true);
        } else if (!copying && tq::isDrawnByParent(*view)) {
            view->setAttribute(Qt::WA_UpdatesDisabled, false);
        }
    }
}

#include "moc_TqTableCellView.cpp"
