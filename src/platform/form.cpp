#include "platform/form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace platform {
namespace {
QPointer<QMdiArea> g_mdi;
ModalHook g_modalHook;
std::map<std::type_index, QPointer<QWidget>>& registry() {
    static std::map<std::type_index, QPointer<QWidget>> r;
    return r;
}
}  // namespace

void setMdiArea(QMdiArea* area) {
    g_mdi = area;
    if (!area || area->property("ql_maximises").toBool()) return;
    area->setProperty("ql_maximises", true);
    QObject::connect(area, &QMdiArea::subWindowActivated, area, [](QMdiSubWindow* sub) {
        auto* f = sub ? dynamic_cast<Form*>(sub->widget()) : nullptr;
        if (!f) return;
        if (f->maximisedWhenActive() && !sub->isMaximized()) sub->showMaximized();
        // The area maximises whatever follows a maximised window; a window of
        // its own size (the about box) keeps that size.
        else if (!f->maximisedWhenActive() && sub->isMaximized()) sub->showNormal();
    });
}
QMdiArea* mdiArea() { return g_mdi; }
void setModalHook(ModalHook hook) { g_modalHook = std::move(hook); }

namespace {
// `total` pixels shared out as evenly as the least each part needs allows:
// a part that needs more than an even share gets what it needs, the others
// share the rest evenly. When even the least of each does not fit, the
// shares are even, and a window larger than its share keeps its size where
// it is placed.
QList<int> shareOut(int total, const QList<int>& least) {
    const qsizetype n = least.size();
    QList<int> out(least);
    if (n == 0) return out;
    qsizetype need = 0;
    for (int l : least) need += l;
    if (need > total) {
        for (qsizetype i = 0; i < n; ++i) out[i] = total / int(n) + (i < total % n ? 1 : 0);
        return out;
    }
    // Those needing more than an even share of what is left take what they
    // need, until no part does.
    QList<bool> fixed(n, false);
    int left = total;
    qsizetype open = n;
    for (bool changed = true; changed && open > 0;) {
        changed = false;
        for (qsizetype i = 0; i < n; ++i) {
            if (fixed[i] || least[i] <= left / open) continue;
            fixed[i] = true;
            left -= least[i];
            --open;
            changed = true;
        }
    }
    int done = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (fixed[i]) continue;
        out[i] = left / int(open) + (done < left % open ? 1 : 0);
        ++done;
    }
    return out;
}
}  // namespace

QList<QRect> tileRects(const QSize& area, const QList<QSize>& least) {
    QList<QRect> out;
    const int n = int(least.size());
    if (n <= 0) return out;
    const int columns = int(std::ceil(std::sqrt(double(n))));
    const int rows = (n + columns - 1) / columns;
    QList<int> rowLeast(rows, 0);
    for (int i = 0; i < n; ++i) rowLeast[i / columns] = std::max(rowLeast[i / columns], least[i].height());
    const QList<int> heights = shareOut(area.height(), rowLeast);
    int y = 0;
    for (int r = 0; r < rows; ++r) {
        const int inRow = std::min(columns, n - r * columns);
        QList<int> columnLeast;
        for (int c = 0; c < inRow; ++c) columnLeast << least[r * columns + c].width();
        const QList<int> widths = shareOut(area.width(), columnLeast);
        int x = 0;
        for (int c = 0; c < inRow; ++c) {
            out << QRect(x, y, widths[c], heights[r]);
            x += widths[c];
        }
        y += heights[r];
    }
    return out;
}

namespace {
QList<QMdiSubWindow*> shownChildren(QMdiArea& area) {
    QList<QMdiSubWindow*> out;
    for (QMdiSubWindow* sub : area.subWindowList())
        if (sub->isVisible() && !sub->isMinimized()) out << sub;
    return out;
}

// Puts a child at `want` within the limits of its own size, moved back into
// the area when it would stick out and can fit.
void place(QMdiSubWindow& sub, QRect want, const QSize& area) {
    if (sub.isMaximized()) sub.showNormal();
    QSize size = want.size().expandedTo(sub.minimumSizeHint()).expandedTo(sub.minimumSize());
    if (QWidget* w = sub.widget()) {
        // A window of fixed size (the about box) does not grow with its share.
        const QSize frame = sub.size() - w->size();
        const QSize most = w->maximumSize();
        if (most.width() < QWIDGETSIZE_MAX) size.setWidth(std::min(size.width(), most.width() + frame.width()));
        if (most.height() < QWIDGETSIZE_MAX) size.setHeight(std::min(size.height(), most.height() + frame.height()));
    }
    const int x = std::clamp(want.x(), 0, std::max(0, area.width() - size.width()));
    const int y = std::clamp(want.y(), 0, std::max(0, area.height() - size.height()));
    sub.setGeometry(QRect(QPoint(x, y), size));
}
}  // namespace

void tileChildWindows(QMdiArea& area) {
    const QList<QMdiSubWindow*> subs = shownChildren(area);
    const QSize size = area.viewport()->size();
    QList<QSize> least;
    for (QMdiSubWindow* sub : subs) least << sub->minimumSizeHint().expandedTo(sub->minimumSize());
    const QList<QRect> tiles = tileRects(size, least);
    for (qsizetype i = 0; i < subs.size(); ++i) place(*subs[i], tiles[i], size);
}

void cascadeChildWindows(QMdiArea& area) {
    const QList<QMdiSubWindow*> subs = shownChildren(area);
    const QSize size = area.viewport()->size();
    // Each step shows the title bar of the window behind.
    const int step = std::max(20, area.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &area));
    const int n = int(subs.size());
    const QSize each(std::max(size.width() * 2 / 3, size.width() - step * (n - 1)),
                     std::max(size.height() * 2 / 3, size.height() - step * (n - 1)));
    for (int i = 0; i < n; ++i) {
        place(*subs[i], QRect(QPoint(i * step, i * step), each), size);
        subs[i]->raise();
    }
}

QWidget* FormRegistry::find(std::type_index t) {
    auto it = registry().find(t);
    return it == registry().end() ? nullptr : it->second.data();
}
void FormRegistry::put(std::type_index t, QWidget* w) { registry()[t] = w; }
void FormRegistry::remove(QWidget* w) {
    for (auto it = registry().begin(); it != registry().end();) {
        if (it->second == w || it->second.isNull()) it = registry().erase(it);
        else ++it;
    }
}
QList<QWidget*> FormRegistry::all() {
    QList<QWidget*> out;
    for (auto& [t, w] : registry())
        if (w) out << w.data();
    return out;
}

void unloadAllForms(QWidget* keep) {
    for (QWidget* w : FormRegistry::all()) {
        if (w == keep) continue;
        if (auto* f = dynamic_cast<Form*>(w)) f->unload();
    }
}

QEvent::Type nameChangeEvent() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void Form::nameChanged() {
    if (!sub_) return;
    QEvent e(nameChangeEvent());
    QCoreApplication::sendEvent(sub_, &e);
}

Form::Form(QWidget* parent) : QWidget(parent) {}
Form::~Form() { FormRegistry::remove(this); }

namespace {
// A modal window while its show is under way (its show event reads what it
// shows and may close it), and whether it was closed meanwhile. The window
// system puts a window on show only after its show event: a modal window
// hidden any earlier stays on show there, invisible and modal, and every
// other window ignores the user for good. So the hide waits for the show.
struct ShowUnderWay {
    Form* form;
    ShowUnderWay* outer;
    bool closed = false;
};
ShowUnderWay* g_showing = nullptr;

ShowUnderWay* showUnderWay(const Form* f) {
    for (ShowUnderWay* s = g_showing; s; s = s->outer)
        if (s->form == f) return s;
    return nullptr;
}
}  // namespace

void Form::showModal() {
    if (sub_) {
        // A window that lives in the MDI area cannot also be modal; show it
        // on its own for the modal run.
        sub_->setWidget(nullptr);
        sub_->deleteLater();
        sub_ = nullptr;
        setParent(nullptr);
    }
    const QPointer<Form> self(this);
    // However the run ends (a window that failed to open, an error thrown
    // through it), the program is left as modal as it was before.
    struct Undo {
        const QPointer<Form>& w;
        ~Undo() {
            if (!w) return;
            w->quitModal_ = nullptr;
            --w->modalDepth_;
            if (w->modalDepth_ == 0) w->setWindowModality(Qt::NonModal);
        }
    };
    setWindowModality(Qt::ApplicationModal);
    ++modalDepth_;
    Undo undo{self};
    bool closedWhileShown = false;
    {
        ShowUnderWay showing{this, g_showing};
        g_showing = &showing;
        struct Pop {
            ShowUnderWay& s;
            ~Pop() { g_showing = s.outer; }
        } pop{showing};
        show();
        closedWhileShown = showing.closed;
    }
    if (!self) return;
    if (closedWhileShown) hideForm();
    if (g_modalHook) {
        g_modalHook(*this);
        if (self && isVisible()) hide();
    } else {
        QEventLoop loop;
        quitModal_ = [&loop] { loop.quit(); };
        if (isVisible()) loop.exec();
    }
}

void Form::showChild() {
    if (g_mdi) {
        QMdiSubWindow* active = g_mdi->activeSubWindow();
        auto* by = active ? dynamic_cast<Form*>(active->widget()) : nullptr;
        if (by && by != this) opener_ = by;
    }
    if (g_mdi && !sub_ && !isModalShowing()) {
        sub_ = g_mdi->addSubWindow(this);
        sub_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    if (sub_) {
        sub_->show();
        g_mdi->setActiveSubWindow(sub_);
        if (!maximisedWhenActive_ && sub_->isMaximized()) sub_->showNormal();
    }
    show();
    raise();
}

void Form::hideForm() {
    if (ShowUnderWay* s = showUnderWay(this)) {
        s->closed = true;
        return;
    }
    if (sub_) sub_->hide();
    hide();
}

void Form::unload() {
    if (unloading_) return;
    unloading_ = true;
    const QPointer<Form> back = opener_;
    const bool wasChild = sub_ != nullptr;
    hideForm();
    FormRegistry::remove(this);
    if (sub_) {
        sub_->setWidget(nullptr);
        sub_->deleteLater();
        sub_ = nullptr;
    }
    // The area would hand over to the next window in the order they were
    // made; the user expects the one this window was opened from.
    if (wasChild && back && back->sub_ && back->sub_->isVisible() && g_mdi) g_mdi->setActiveSubWindow(back->sub_);
    deleteLater();
}

void Form::closeEvent(QCloseEvent* e) {
    if (!unloading_ && !queryUnload()) {
        e->ignore();
        return;
    }
    e->accept();
    if (!unloading_) unload();
}

void Form::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (quitModal_) quitModal_();
}

}  // namespace platform
