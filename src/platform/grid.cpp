/*
 * Lays out, paints and scrolls a grid of cells, and turns mouse and key input into selection
 * changes and callbacks. Rows and columns share the same layout code: each is described as an
 * Axis, from which painting, hit testing and cell rectangles take their pixel positions. topRow_
 * and leftCol_ hold the scroll position; sync() clamps them and copies them to the scroll bars,
 * and scrollContentsBy() reads the user's scrolling back. Model changes only schedule a sync(), so
 * code that needs current geometry at once calls it first. Mouse events and clickCell() share
 * press() and release(), which rely on flags kept between the two.
 */
#include "platform/grid.h"
#include "platform/column_fitter.h"
#include "platform/deferred.h"
#include "platform/fit_text.h"
#include "platform/fonts.h"
#include "platform/window_system_hold.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionSlider>
#include <QScrollBar>
#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>
#include <algorithm>

namespace platform {
namespace {

int tw(int pixels) { return pixels * GridModel::kTwipsPerPixel; }

// Other buttons give 0. press() and release() still report those through onMouseDown and
// onMouseUp, but they select nothing and give no click.
int buttonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return FlexGrid::LeftButton;
    case Qt::RightButton: return FlexGrid::RightButton;
    case Qt::MiddleButton: return FlexGrid::MiddleButton;
    default: return 0;
    }
}

int shiftOf(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? FlexGrid::ShiftKey : 0) | (m & Qt::ControlModifier ? FlexGrid::CtrlKey : 0) |
           (m & Qt::AltModifier ? FlexGrid::AltKey : 0);
}

// Apart from AlignGeneral, the code counts down the vertical positions within each horizontal one,
// so 5 gives 5 / 3 = 1, centred, and 5 % 3 = 2, bottom. It indexes the tables unchecked and must
// lie in 0 to 8. The text matters only for AlignGeneral, where numbers go right.
Qt::Alignment qtAlignment(int a, const QString& text) {
    if (a == AlignGeneral) return (isNumberText(text) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    static const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static const Qt::Alignment v[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    return h[a / 3] | v[a % 3];
}

// A cell's font. One the data names but that is not installed draws in the
// installed CJK font, as the column fitting measures.
QFont fontOf(const CellStyle& s) {
    QFont f(installedFontFamily(s.fontName));
    f.setPointSizeF(s.fontSize);
    f.setBold(s.fontBold);
    f.setItalic(s.fontItalic);
    f.setUnderline(s.fontUnderline);
    return f;
}

// The room a cell's text has inside its drawn rectangle.
QRect textRoom(const QRect& cell) { return cell.adjusted(2, 1, -2, -1); }

// Keeps scroll bar updates made by the grid itself from reading back as
// scrolling by the user.
struct Flag {
    bool& f;
    explicit Flag(bool& flag) : f(flag) { f = true; }
    ~Flag() { f = false; }
};

// The scroll bars' thumb drawn darker than its track, as the thumb of a
// Windows scroll bar is. Qt's own style draws it lighter than the track, and
// the eye took the track's dark remainder for the thumb: on a wide grid, whose
// thumb is long, that remainder stands at the right while the first columns
// show and moves left as the grid scrolls right. A disabled bar (a grid
// while a window in front takes the input) is drawn the same way, only
// lighter, so it does not read otherwise the moment it is disabled.
class ThumbStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override {
        // The base style paints the complete bar first; the thumb is then painted over it, so
        // track and arrows keep the platform's look.
        QProxyStyle::drawComplexControl(cc, opt, p, w);
        if (cc != CC_ScrollBar || !(opt->subControls & SC_ScrollBarSlider)) return;
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        // With an empty range there is nothing to scroll, and the bar stays as the base style drew
        // it.
        if (!bar || bar->minimum == bar->maximum) return;
        const QRect thumb = subControlRect(cc, opt, SC_ScrollBarSlider, w);
        const bool enabled = opt->state & State_Enabled;
        const bool active = enabled && (opt->activeSubControls & SC_ScrollBarSlider) &&
                            (opt->state & (State_MouseOver | State_Sunken));
        // The Active colour group is used even for a disabled bar, so that the palette's disabled
        // colours do not come in. lighter(100) leaves a colour as it is; 115 makes it slightly
        // lighter.
        const QColor colour = opt->palette.color(QPalette::Active, active ? QPalette::Dark : QPalette::Mid)
                                  .lighter(enabled ? 100 : 115);
        const bool horizontal = bar->orientation == Qt::Horizontal;
        p->save();
        // The inset is 2 pixels across the bar and 1 along it, so a strip of the base style's
        // drawing stays visible around the thumb.
        p->fillRect(thumb.adjusted(horizontal ? 1 : 2, horizontal ? 2 : 1, horizontal ? -1 : -2, horizontal ? -2 : -1), colour);
        p->restore();
    }
};


// The text broken into lines no wider than `room` pixels in `fm`: a line
// breaks after its last blank where it has one, otherwise between two
// characters (never inside a surrogate pair). The text's own line ends stay.
QString wrapToWidth(const QString& text, const QFontMetrics& fm, int room) {
    QStringList out;
    for (const QString& whole : text.split(u'\n')) {
        QString rest = whole;
        while (fm.horizontalAdvance(rest) > room) {
            // Gives the index just after the character at i: two units on for a surrogate pair,
            // otherwise one.
            const auto step = [&rest](qsizetype i) {
                return i + (rest.at(i).isHighSurrogate() && i + 1 < rest.size() ? 2 : 1);
            };
            // The first character is taken without measuring it. Each pass therefore shortens the
            // rest by at least one character, and the loop ends even where a single character is
            // wider than the room.
            qsizetype n = step(0);
            while (n < rest.size()) {
                const qsizetype next = step(n);
                if (fm.horizontalAdvance(rest.left(next)) > room) break;
                n = next;
            }
            const qsizetype blank = rest.left(n).lastIndexOf(u' ');
            // With room for five characters, "ab cdef" first gives n = 5, inside the second word;
            // the blank at 2 moves n to 3, leaving "ab " and "cdef". Nothing moves when the next
            // character is itself a blank, since the line then already ends at a word's end. A
            // blank at 0 is not used, as it would leave a line of nothing but that blank.
            if (blank > 0 && n < rest.size() && rest.at(n) != u' ') n = blank + 1;
            out << rest.left(n);
            rest = rest.mid(n);
        }
        out << rest;
    }
    return out.join(u'\n');
}

}  // namespace

void installProgramStyle() {
    // A second call finds the style already in place and does nothing. QApplication takes
    // ownership of the style passed to setStyle().
    if (dynamic_cast<ThumbStyle*>(QApplication::style())) return;
    QApplication::setStyle(new ThumbStyle);
}

FlexGrid::FlexGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    // The seen counts start equal to the model's, so that the first changed() shifts the scroll
    // position only by a real difference.
    topRow_ = fixedRowsSeen_ = fixedRows();
    leftCol_ = fixedColsSeen_ = fixedCols();
    sync();
}

FlexGrid::~FlexGrid() = default;

QSize FlexGrid::sizeHint() const { return {320, 200}; }

// ---------------------------------------------------------------- layout

FlexGrid::Axis FlexGrid::rowAxis() const {
    // Count, fixed lines, first line and extent are copied here, while sizes are asked of the
    // model on each call. An Axis is therefore built afresh for each use and not kept across a
    // model change.
    return {rows(), fixedRows(), topRow_, viewport()->height(), [this](int r) { return pxNearest(rowHeight(r)); }};
}

FlexGrid::Axis FlexGrid::colAxis() const {
    return {cols(), fixedCols(), leftCol_, viewport()->width(), [this](int c) { return shownColWidth(c); }};
}

// The lower bound of 1 keeps the ceiling positive while the viewport has no width yet.
int columnWidthCeiling(int visibleWidth) { return std::max(visibleWidth / 2, 1); }

int FlexGrid::shownColWidth(int c) const {
    // In a viewport 600 pixels wide the ceiling is 300, so a column of 6000 twips, 400 pixels, is
    // drawn 300 wide. A hidden column stays at 0.
    return std::min(pxNearest(colWidth(c)), columnWidthCeiling(viewport()->width()));
}

// The fixed lines, then the scrolled ones from the first shown until the
// viewport is full.
std::vector<FlexGrid::Span> FlexGrid::visible(const Axis& a) {
    std::vector<Span> out;
    int pos = 0;
    const auto add = [&](int i) {
        const int size = a.size(i);
        out.push_back({i, pos, size});
        pos += size;
    };
    for (int i = 0; i < std::min(a.fixed, a.count); ++i) add(i);
    // The last line added may reach past the extent and show only in part. Lines of zero size are
    // listed too, so those who use the spans have to skip them.
    for (int i = std::max(a.first, a.fixed); i < a.count && pos < a.extent; ++i) add(i);
    return out;
}

// The last line that may be the first scrolled one shown: the one from which
// the remaining lines just fit beside the fixed ones.
int FlexGrid::maxFirst(const Axis& a) {
    int avail = a.extent;
    for (int i = 0; i < std::min(a.fixed, a.count); ++i) avail -= a.size(i);
    int t = a.count, sum = 0;
    while (t > a.fixed) {
        sum += a.size(t - 1);
        if (sum > avail) break;
        --t;
    }
    // If even the last line is too big for the room, t is still the count, and the clamp brings it
    // back to that last line so it can be reached. With no scrolled lines at all the result is the
    // fixed count.
    return std::clamp(t, a.fixed, std::max(a.count - 1, a.fixed));
}

int FlexGrid::offset(const Axis& a, int i) {
    int pos = 0;
    if (i >= a.fixed) {
        // Only lines scrolled off before the first one give -1. A line beyond the far edge still
        // gets its position, past the extent, which callers compare with the viewport's size.
        if (i < a.first) return -1;
        for (int j = 0; j < a.fixed; ++j) pos += a.size(j);
        for (int j = a.first; j < i; ++j) pos += a.size(j);
    } else {
        for (int j = 0; j < i; ++j) pos += a.size(j);
    }
    return pos;
}

std::vector<FlexGrid::Span> FlexGrid::visibleRows() const { return visible(rowAxis()); }
std::vector<FlexGrid::Span> FlexGrid::visibleCols() const { return visible(colAxis()); }
int FlexGrid::maxTopRow() const { return maxFirst(rowAxis()); }
int FlexGrid::maxLeftCol() const { return maxFirst(colAxis()); }

void FlexGrid::changed(Change) {
    // The first scrolled row and column keep their distance from the fixed
    // ones when these change: a grid made without a fixed column still shows
    // its first column, with its scroll bar at the start.
    topRow_ += fixedRows() - fixedRowsSeen_;
    leftCol_ += fixedCols() - fixedColsSeen_;
    fixedRowsSeen_ = fixedRows();
    fixedColsSeen_ = fixedCols();
    // The shift above is made even while redraw is off: with topRow_ 5, going from one fixed row
    // to two gives 6. Only the view's update waits, until setRedraw(true) calls sync().
    if (redraw_) scheduleSync();
}

// Many changes come in a row while a window fills the grid; the view catches
// up once, when the event loop next runs.
void FlexGrid::scheduleSync() {
    if (syncPending_) return;
    syncPending_ = true;
    // A direct sync(), from a resize or setTopRow() for example, may have run in the meantime and
    // cleared the flag; the deferred call then has nothing left to do.
    later(this, [this] { if (syncPending_) sync(); });
}

void FlexGrid::sync() {
    syncPending_ = false;
    // Both limits come from the current viewport and model. Clamping to them may move the scroll
    // position, for instance after rows were removed, and this does not call onScroll.
    const int mt = maxTopRow(), ml = maxLeftCol();
    topRow_ = std::clamp(topRow_, fixedRows(), mt);
    leftCol_ = std::clamp(leftCol_, fixedCols(), ml);
    {
        // Changing a bar's range or value can call scrollContentsBy(), which reads both bars.
        // Without the flag it would take a value not yet updated for the user's scrolling and
        // overwrite topRow_ or leftCol_.
        Flag f(inSync_);
        verticalScrollBar()->setRange(0, mt - fixedRows());
        verticalScrollBar()->setValue(topRow_ - fixedRows());
        // A page is the number of scrolled rows on view, a partly shown last one included.
        // keyPressEvent() uses it for Page Up and Page Down as well.
        verticalScrollBar()->setPageStep(std::max(1, int(visibleRows().size()) - fixedRows()));
        horizontalScrollBar()->setRange(0, ml - fixedCols());
        horizontalScrollBar()->setValue(leftCol_ - fixedCols());
        horizontalScrollBar()->setPageStep(std::max(1, int(visibleCols().size()) - fixedCols()));
    }
    viewport()->update();
}

void FlexGrid::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    sync();
}

void FlexGrid::scrollContentsBy(int, int) {
    if (inSync_) return;
    // The bars count lines, not pixels, and start at 0 for the first line after the fixed ones:
    // with one fixed row, a value of 4 means topRow_ 5.
    const int t = fixedRows() + verticalScrollBar()->value();
    const int l = fixedCols() + horizontalScrollBar()->value();
    if (t == topRow_ && l == leftCol_) return;
    topRow_ = t;
    leftCol_ = l;
    viewport()->update();
    if (onScroll) onScroll();
}

void FlexGrid::setTopRow(int r) {
    if (r < 0 || r >= rows()) throw RuntimeError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    // Brings the bar's range up to date with pending model changes first; a bar limits its value
    // to its range, so a stale range could hold back the new position. A row that exists but
    // cannot stand first is clamped, not refused: row 0 under one fixed row gives 1.
    sync();
    scrollTo(topRow_, std::clamp(r, fixedRows(), maxTopRow()), fixedRows(), verticalScrollBar());
}

void FlexGrid::setLeftCol(int c) {
    if (c < 0 || c >= cols()) throw RuntimeError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    sync();
    scrollTo(leftCol_, std::clamp(c, fixedCols(), maxLeftCol()), fixedCols(), horizontalScrollBar());
}

// Makes `to` the first scrolled line shown on one axis, with its scroll bar
// in step.
void FlexGrid::scrollTo(int& first, int to, int fixed, QScrollBar* bar) {
    // Nothing is reported when the position stays the same. When it moves, the flag below keeps
    // scrollContentsBy() out, so that onScroll is called here once and not a second time through
    // the bar.
    if (to == first) return;
    first = to;
    {
        Flag f(inSync_);
        bar->setValue(to - fixed);
    }
    viewport()->update();
    if (onScroll) onScroll();
}

QRect FlexGrid::cellRect(int r, int c) const {
    const int x = offset(colAxis(), c), y = offset(rowAxis(), r);
    if (x < 0 || y < 0) return {};
    return {x, y, shownColWidth(c), pxNearest(rowHeight(r))};
}

bool FlexGrid::rowIsVisible(int r) const {
    if (r < 0 || r >= rows()) throw RuntimeError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    if (r < fixedRows()) return true;
    if (r < topRow_) return false;
    const QRect rc = cellRect(r, 0);
    return rc.y() < viewport()->height();
}

bool FlexGrid::colIsVisible(int c) const {
    if (c < 0 || c >= cols()) throw RuntimeError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    if (c < fixedCols()) return true;
    if (c < leftCol_ || rows() == 0) return false;
    const QRect rc = cellRect(0, c);
    return rc.x() < viewport()->width();
}

void FlexGrid::ensureCurrentVisible() {
    sync();
    if (row() >= fixedRows()) {
        const QRect rc = cellRect(row(), std::min(col(), cols() - 1));
        if (row() < topRow_ || rc.bottom() >= viewport()->height()) setTopRow(row());
    }
    if (col() >= fixedCols()) {
        const QRect rc = cellRect(std::min(row(), rows() - 1), col());
        if (col() < leftCol_ || rc.right() >= viewport()->width()) setLeftCol(col());
    }
}

int FlexGrid::cellLeft() {
    ensureCurrentVisible();
    // Scrolling has to come first, because it changes the position cellRect() gives. mapTo() then
    // adds the viewport's offset inside the grid, which the border causes.
    return tw(viewport()->mapTo(this, cellRect(row(), col()).topLeft()).x());
}
int FlexGrid::cellTop() {
    ensureCurrentVisible();
    return tw(viewport()->mapTo(this, cellRect(row(), col()).topLeft()).y());
}
int FlexGrid::cellWidth() {
    ensureCurrentVisible();
    // This is the width as drawn, after the ceiling, and can be less than the model's colWidth().
    return tw(shownColWidth(col()));
}
int FlexGrid::cellHeight() {
    ensureCurrentVisible();
    return tw(pxNearest(rowHeight(row())));
}

ShownText FlexGrid::shownText(int r, int c) const {
    // A cell out of range gives an empty result instead of an error. cellToolTip() relies on this
    // when hitTest() found no cell and passes -1.
    if (r < 0 || r >= rows() || c < 0 || c >= cols()) return {};
    QString text = textMatrix(r, c);
    text.remove(u'\r');
    const CellStyle s = cellStyle(r, c);
    if (text.isEmpty()) return {text, s.fontSize, {}};
    const int room = textRoom(QRect(0, 0, shownColWidth(c), pxNearest(rowHeight(r)))).width();
    return fitShownText(text, fontOf(s), room, viewport());
}

void FlexGrid::fitColumnsToView(int stretch) {
    ColumnFitter fit(*this);
    QList<int> shown;
    QList<ColumnClaim> claims;
    for (int c = 0; c < cols(); ++c) {
        // Hidden columns make no claim, so positions in `claims` differ from column numbers;
        // `shown` leads back from one to the other.
        if (colWidth(c) == 0) continue;
        bool figures = false, texts = false;
        // One text that is not a figure settles the column, and the scan stops there. Empty cells
        // do not count either way, and a column with only empty data cells is not one of figures.
        for (int r = fixedRows(); r < rows() && !texts; ++r) {
            const QStringView t = textView(r, c);
            if (t.isEmpty()) continue;
            if (isFigureText(t)) figures = true;
            else texts = true;
        }
        shown << c;
        claims << ColumnClaim{pxNearest(fit.widestTwips(*this, c) + ColumnFitter::kPaddingTwips), figures && !texts};
    }
    // Measured from the grid's own size, which a grid not shown yet already
    // has; rows that will not all show bring the vertical scroll bar, which
    // takes its width from the columns' room.
    const QRect inside = contentsRect();
    int room = inside.width();
    int height = 0;
    // The sum stops once it passes the visible height, as only whether the rows overflow matters;
    // a long grid is not walked to its end.
    for (int r = 0; r < rows() && height <= inside.height(); ++r) height += pxNearest(rowHeight(r));
    if (height > inside.height()) room -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // A cut text keeps a character or two and its "…".
    const int floor = QFontMetrics(makeFont(fontName(), fontSize(), fontBold())).horizontalAdvance(QStringLiteral("国国…")) + 4;
    // The stretch column is passed as its position among the shown ones: with column 1 of four
    // hidden, column 3 becomes 2. A hidden stretch column is not found and gives -1, the same as
    // none.
    const QList<int> widths = shareColumnWidths(claims, room, shown.indexOf(stretch), floor);
    const int ceiling = columnWidthCeiling(room);
    for (qsizetype i = 0; i < shown.size(); ++i) setColWidth(shown[i], std::min(widths[i], ceiling) * kTwipsPerPixel);
}

QString FlexGrid::cellToolTip(int r, int c) const {
    const QString whole = shownText(r, c).toolTip;
    if (whole.isEmpty()) return {};
    // A tooltip does not wrap by itself: a long text would run off the
    // screen, unread; it is wrapped to the screen's width.
    const QScreen* on = screen();
    // Leaves 40 pixels of the screen's width free, so a screen 1920 wide gives lines of up to
    // 1880. Without a screen 800 is assumed, and the room never falls below 100.
    const int room = (on ? on->availableGeometry().width() : 800) - 40;
    return wrapToWidth(whole, QFontMetrics(QToolTip::font()), std::max(room, 100));
}

bool FlexGrid::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const auto [r, c] = hitTest(help->pos());
        const QString tip = cellToolTip(r, c);
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tip, viewport(), cellRect(r, c));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void FlexGrid::setRedraw(bool on) {
    redraw_ = on;
    if (on) sync();
}

// ---------------------------------------------------------------- painting

void FlexGrid::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(128, 128, 128));
    const std::vector<Span> rs = visibleRows(), cs = visibleCols();
    const size_t nr = rs.size(), nc = cs.size();
    // One mark per visible cell, indexed by its place on screen and not by its row and column in
    // the model.
    std::vector<char> done(nr * nc, 0);
    for (size_t i = 0; i < nr; ++i) {
        for (size_t j = 0; j < nc; ++j) {
            if (done[i * nc + j]) continue;
            const int r = rs[i].index, c = cs[j].index;
            // A merged block is drawn once, from its first visible cell.
            size_t i2 = i, j2 = j;
            // A block grows to the right first, and downwards only if it did not grow to the
            // right, so it is one row or one column. Neighbours on screen must also be neighbours
            // in the model: with column 0 fixed and column 4 shown first after it, the two are not
            // joined.
            while (j2 + 1 < nc && cs[j2 + 1].index == cs[j2].index + 1 && !done[i * nc + j2 + 1] &&
                   mergedWithLeft(r, cs[j2 + 1].index))
                ++j2;
            if (j2 == j) {
                while (i2 + 1 < nr && rs[i2 + 1].index == rs[i2].index + 1 && !done[(i2 + 1) * nc + j] &&
                       mergedWithAbove(rs[i2 + 1].index, c))
                    ++i2;
            }
            for (size_t a = i; a <= i2; ++a)
                for (size_t b = j; b <= j2; ++b) done[a * nc + b] = 1;
            // The corner points of a QRect are inclusive, hence the - 1. A block of hidden lines
            // comes out with no width or height and is not painted.
            const QRect rect(QPoint(cs[j].pos, rs[i].pos),
                             QPoint(cs[j2].pos + cs[j2].size - 1, rs[i2].pos + rs[i2].size - 1));
            if (rect.width() > 0 && rect.height() > 0) paintBlock(p, r, c, rect);
        }
    }
}

void FlexGrid::paintBlock(QPainter& p, int r, int c, const QRect& rect) {
    const CellStyle s = cellStyle(r, c);
    const bool fixed = r < fixedRows() || c < fixedCols();
    // A selection of a single cell is not coloured; that cell is marked only by the dotted frame
    // below, while the grid has the focus.
    const bool manySelected = row() != rowSel() || col() != colSel();
    const bool sel = !fixed && manySelected && isSelected(r, c);
    const QColor bg = sel ? backColorSel() : s.backColor.isValid() ? s.backColor : fixed ? backColorFixed() : backColor();
    const QColor fg = sel ? foreColorSel() : s.foreColor.isValid() ? s.foreColor : fixed ? foreColorFixed() : foreColor();
    p.fillRect(rect, bg);
    p.save();
    p.setClipRect(rect);

    if (!s.picture.isNull()) {
        if (s.pictureAlignment == PictureStretch) {
            p.drawImage(rect, s.picture);
        } else {
            const QSize sz = s.picture.size();
            // Coded like the text alignment, horizontal by / 3 and vertical by % 3. A picture 40
            // wide in a cell from 10 to 109 starts at 10, 40 or 70; the clip set above cuts one
            // larger than the cell.
            const int h = s.pictureAlignment / 3, v = s.pictureAlignment % 3;
            const int x = h == 0 ? rect.left() : h == 1 ? rect.left() + (rect.width() - sz.width()) / 2
                                                        : rect.right() + 1 - sz.width();
            const int y = v == 0 ? rect.top() : v == 1 ? rect.top() + (rect.height() - sz.height()) / 2
                                                       : rect.bottom() + 1 - sz.height();
            p.drawImage(QPoint(x, y), s.picture);
        }
    }
    if (s.ticked) {
        // The tick takes three fifths of the cell's shorter side, at least 6 pixels: a cell of 100
        // by 20 gets 12.
        const int side = std::max(6, std::min(rect.width(), rect.height()) * 3 / 5);
        const QRectF box(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side);
        QPainterPath tick;
        tick.moveTo(box.left() + side * 0.1, box.top() + side * 0.55);
        tick.lineTo(box.left() + side * 0.4, box.top() + side * 0.85);
        tick.lineTo(box.left() + side * 0.9, box.top() + side * 0.15);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(fg, 2));
        p.drawPath(tick);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    const QString& text = textMatrix(r, c);
    if (!text.isEmpty()) {
        // Shown whole, or smaller, or cut at its end, or marked as not
        // fitting: never with its first characters clipped off.
        QString whole = text;
        whole.remove(u'\r');
        QFont f = fontOf(s);
        const QRect room = textRoom(rect);
        const ShownText shown = fitShownText(whole, f, room.width(), viewport());
        f.setPointSizeF(shown.pointSize);
        p.setFont(f);
        p.setPen(fg);
        // Alignment is judged from the cell's full text, not from what is shown, so a number keeps
        // its side even when it was cut or replaced by a mark.
        p.drawText(room, int(qtAlignment(s.alignment, text)), shown.text);
    }
    p.restore();

    p.setPen(fixed ? gridColor().darker(160) : gridColor());
    // Each block draws only its right and bottom lines; the blocks before it supply the other two,
    // so lines between cells stay one pixel wide.
    p.drawLine(rect.topRight(), rect.bottomRight());
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    if (!fixed && r == row() && c == col() && hasFocus()) {
        QPen pen(fg, 1, Qt::DotLine);
        p.setPen(pen);
        // drawRect() with a one-pixel pen reaches one pixel beyond the rectangle's size, so taking
        // 2 off the far sides puts the frame just inside the grid lines.
        p.drawRect(rect.adjusted(1, 1, -2, -2));
    }
}

// ---------------------------------------------------------------- mouse and keys

std::pair<int, int> FlexGrid::hitTest(QPoint pt) const {
    int r = -1, c = -1;
    for (const Span& s : visibleRows())
        if (s.size > 0 && pt.y() >= s.pos && pt.y() < s.pos + s.size) r = s.index;
    for (const Span& s : visibleCols())
        if (s.size > 0 && pt.x() >= s.pos && pt.x() < s.pos + s.size) c = s.index;
    // Missing on either axis counts as no cell at all, so callers never see a valid row paired
    // with a column of -1.
    if (r < 0 || c < 0) return {-1, -1};
    return {r, c};
}

void FlexGrid::notifySelection(int oldRow, int oldCol, int oldRowSel, int oldColSel) {
    // Compares the values the caller saved before its changes with the model's present ones, so it
    // must be called after the last change. The result is kept because a handler may itself move
    // the current cell.
    const bool moved = row() != oldRow || col() != oldCol;
    if (moved && onEnterCell) onEnterCell();
    if (moved && onRowColChange) onRowColChange();
    if ((moved || rowSel() != oldRowSel || colSel() != oldColSel) && onSelChange) onSelChange();
}

// A press on a fixed cell selects what it heads: the data rows of a column,
// the data columns of a row, or every data cell from the corner.
void FlexGrid::selectByClick(int r, int c, bool extend) {
    const int oldRow = row(), oldCol = col(), oldRowSel = rowSel(), oldColSel = colSel();
    const bool dataRows = rows() > fixedRows(), dataCols = cols() > fixedCols();
    if (r < fixedRows() && c < fixedCols()) {
        // In a grid of ten rows with one fixed, a click on the header of column 2 selects rows 1
        // to 9 of it. Without data rows there is nothing to span, and only the column is set; the
        // corner then does nothing.
        if (dataRows && dataCols) {
            setRow(fixedRows());
            setCol(fixedCols());
            setRowSel(rows() - 1);
            setColSel(cols() - 1);
        }
    } else if (r < fixedRows()) {
        if (dataRows) {
            setRow(fixedRows());
            setCol(c);
            setRowSel(rows() - 1);
        } else {
            setCol(c);
        }
    } else if (c < fixedCols()) {
        if (dataCols) {
            setRow(r);
            setCol(fixedCols());
            setColSel(cols() - 1);
        } else {
            setRow(r);
        }
    } else if (extend) {
        setRowSel(r);
        setColSel(c);
    } else {
        setRow(r);
        setCol(c);
    }
    notifySelection(oldRow, oldCol, oldRowSel, oldColSel);
}

void FlexGrid::press(int r, int c, int button, int shift, QPoint pt) {
    // An ordinary press ends the double-click state, so its release counts as a click again. The
    // mouse cell is stored before onMouseDown, so that the handler can read it.
    afterDouble_ = false;
    mouseRow_ = r;
    mouseCol_ = c;
    if (onMouseDown) onMouseDown(button, shift, tw(pt.x()), tw(pt.y()));
    // The handler may have changed the grid under the mouse.
    const bool onCell = r >= 0 && c >= 0 && r < rows() && c < cols();
    pressedInHeader_ = button == LeftButton && onCell && r < fixedRows();
    pressedCol_ = c;
    // Only a press on a data cell can start a drag. These flags are set after the handler has run,
    // from the cell checked against the grid as it now is.
    dragging_ = button == LeftButton && onCell && r >= fixedRows() && c >= fixedCols();
    if (button == LeftButton && onCell) selectByClick(r, c, shift & ShiftKey);
}

void FlexGrid::release(int button, int shift, QPoint pt) {
    dragging_ = false;
    if (onMouseUp) onMouseUp(button, shift, tw(pt.x()), tw(pt.y()));
    // The release that ends a double click gives onMouseUp alone. A header click reports the
    // column where the button went down, wherever it was let go.
    if (button == LeftButton && !afterDouble_) {
        if (onClick) onClick();
        if (pressedInHeader_ && onHeaderClick) onHeaderClick(pressedCol_);
    }
    pressedInHeader_ = false;
    afterDouble_ = false;
}

void FlexGrid::mousePressEvent(QMouseEvent* e) {
    // Focus moves before the hit test, so anything the widget losing it does to the grid is
    // already counted when the cell is looked up.
    setFocus(Qt::MouseFocusReason);
    const QPoint pt = e->position().toPoint();
    const auto [r, c] = hitTest(pt);
    press(r, c, buttonOf(e->button()), shiftOf(e->modifiers()), pt);
}

void FlexGrid::mouseMoveEvent(QMouseEvent* e) {
    const auto [r, c] = hitTest(e->position().toPoint());
    mouseRow_ = r;
    mouseCol_ = c;
    if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
    // The -1 of hitTest() is below any fixed count, so this also covers a mouse outside the cells;
    // the selection then stays as it was.
    if (r < fixedRows() || c < fixedCols()) return;
    const int oldRow = row(), oldCol = col(), oldRowSel = rowSel(), oldColSel = colSel();
    if (r == oldRowSel && c == oldColSel) return;
    setRowSel(r);
    setColSel(c);
    notifySelection(oldRow, oldCol, oldRowSel, oldColSel);
}

void FlexGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (endsLostPress(*e)) {
        // Drops the state of the press without onMouseUp or onClick, so that nothing of it carries
        // over to the next one.
        dragging_ = false;
        pressedInHeader_ = false;
        afterDouble_ = false;
        return;
    }
    const QPoint pt = e->position().toPoint();
    const auto [r, c] = hitTest(pt);
    mouseRow_ = r;
    mouseCol_ = c;
    release(buttonOf(e->button()), shiftOf(e->modifiers()), pt);
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Qt sends this event in place of the second press, so press() does not run for it. The flag
    // tells the release that follows not to give a second onClick.
    afterDouble_ = true;
    if (onDblClick) onDblClick();
}

void FlexGrid::clickCell(int r, int c, int button, int shift) {
    if (r < 0 || r >= rows() || c < 0 || c >= cols())
        throw RuntimeError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    // Pending model changes are applied at once, since the caller may not return to the event loop
    // before the click. The cell's middle is taken only after the scrolling, which can move it.
    sync();
    if (r >= fixedRows() && !rowIsVisible(r)) setTopRow(r);
    if (c >= fixedCols() && !colIsVisible(c)) setLeftCol(c);
    const QRect rc = cellRect(r, c);
    const QPoint centre(rc.x() + rc.width() / 2, rc.y() + rc.height() / 2);
    press(r, c, button, shift, centre);
    release(button, shift, centre);
}

void FlexGrid::dblClickCell(int r, int c) {
    clickCell(r, c);
    afterDouble_ = true;
    if (onDblClick) onDblClick();
    // The handlers may have removed rows or columns, so the cell is limited to those that remain
    // before its middle is worked out.
    const QRect rc = cellRect(std::min(r, rows() - 1), std::min(c, cols() - 1));
    release(LeftButton, 0, QPoint(rc.x() + rc.width() / 2, rc.y() + rc.height() / 2));
}

void FlexGrid::moveCurrent(int r, int c) {
    const int oldRow = row(), oldCol = col(), oldRowSel = rowSel(), oldColSel = colSel();
    setRow(r);
    setCol(c);
    // The cell is brought into view before the callbacks run, so any onScroll comes ahead of
    // onEnterCell.
    ensureCurrentVisible();
    notifySelection(oldRow, oldCol, oldRowSel, oldColSel);
}

void FlexGrid::keyPressEvent(QKeyEvent* e) {
    // Without a data cell the clamps below would have a lower bound above the upper one, which
    // std::clamp does not allow.
    if (rows() <= fixedRows() || cols() <= fixedCols()) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    // A current cell in the fixed part counts as the first data row or column, and the key moves
    // on from there.
    int r = std::max(row(), fixedRows()), c = std::max(col(), fixedCols());
    const int page = std::max(1, verticalScrollBar()->pageStep());
    switch (e->key()) {
    case Qt::Key_Up: --r; break;
    case Qt::Key_Down: ++r; break;
    case Qt::Key_Left: --c; break;
    case Qt::Key_Right: ++c; break;
    case Qt::Key_PageUp: r -= page; break;
    case Qt::Key_PageDown: r += page; break;
    case Qt::Key_Home:
        if (e->modifiers() & Qt::ControlModifier) r = fixedRows();
        c = fixedCols();
        break;
    case Qt::Key_End:
        if (e->modifiers() & Qt::ControlModifier) r = rows() - 1;
        c = cols() - 1;
        break;
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    // Steps past an edge stop at it: Page Down by 10 from row 95 of 100 goes to row 99. A key that
    // changes nothing still scrolls the current cell into view, but gives no selection callbacks.
    r = std::clamp(r, fixedRows(), rows() - 1);
    c = std::clamp(c, fixedCols(), cols() - 1);
    moveCurrent(r, c);
}

}  // namespace platform
