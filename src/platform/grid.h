#pragma once
// The flexible grid control: the cells of GridModel drawn in a scroll area,
// with the classic grid's events as callbacks. The window holds it under the
// name its controls have (MSFlexGrid1) and sets texts, look and selection
// through the GridModel methods it inherits.
//
// Coordinates and lengths given to or taken from the grid are in twips, 15 per
// pixel. Mouse positions are measured from the top left corner of the cells
// (inside the grid's border); cellLeft()/cellTop() from the grid's own top left
// corner, so that an editor box placed at the grid's position plus these lies
// over the cell.
#include "platform/fit_text.h"
#include "platform/grid_model.h"

#include <QAbstractScrollArea>

namespace platform {

// The widest a column is drawn, in pixels, in a grid whose cells are
// `visibleWidth` pixels wide: half of that, so that one long text (a contract
// name of hundreds of characters) cannot push every other column out of
// view. A column set wider keeps its width in the model (printing and export
// read it) and its cut texts read whole in their tooltips.
int columnWidthCeiling(int visibleWidth);

// Makes the application's style the platform's own with every scroll bar's
// thumb drawn darker than its track, enabled or not, the grids' and any
// other; once, at start, before the first window.
void installProgramStyle();

class FlexGrid : public QAbstractScrollArea, public GridModel {
public:
    // Mouse buttons and shift keys as the classic mouse events number them.
    enum Button { LeftButton = 1, RightButton = 2, MiddleButton = 4 };
    enum Shift { ShiftKey = 1, CtrlKey = 2, AltKey = 4 };

    explicit FlexGrid(QWidget* parent = nullptr);
    ~FlexGrid() override;

    // --- Events. A press and release of the left button on a cell gives
    // onMouseDown, the new current cell and selection (onEnterCell,
    // onRowColChange, onSelChange when they change), onMouseUp, onClick, and
    // onHeaderClick when the cell lies in a fixed row. A double click then adds
    // onDblClick and a last onMouseUp. The current-cell events come from the
    // user's mouse and keys, not from setRow()/setCol().
    std::function<void(int button, int shift, int x, int y)> onMouseDown;
    std::function<void(int button, int shift, int x, int y)> onMouseUp;
    std::function<void()> onClick;
    std::function<void()> onDblClick;
    std::function<void()> onEnterCell;
    std::function<void()> onRowColChange;
    std::function<void()> onSelChange;
    std::function<void(int col)> onHeaderClick;
    std::function<void()> onScroll;

    // --- Scrolling: the first data row and column shown after the fixed ones.
    int topRow() const { return topRow_; }
    void setTopRow(int r);
    int leftCol() const { return leftCol_; }
    void setLeftCol(int c);
    bool rowIsVisible(int r) const;
    bool colIsVisible(int c) const;
    // The cell under the mouse at its last press, move or release (-1: none).
    int mouseRow() const { return mouseRow_; }
    int mouseCol() const { return mouseCol_; }

    // The current cell's place and size, in twips; the grid scrolls to show it.
    int cellLeft();
    int cellTop();
    int cellWidth();
    int cellHeight();

    // What cell (r, c) shows of its text in its width on screen: whole,
    // smaller, cut at its end or marked as not fitting (fitShownText).
    ShownText shownText(int r, int c) const;
    // The text of cell (r, c) when the cell does not show it whole, for its
    // tooltip, wrapped to the screen's width; empty when it does.
    QString cellToolTip(int r, int c) const;

    // Sizes the columns to their texts within the width the grid shows: each
    // as wide as its widest text, header included, where they all fit, the
    // width left over going to column `stretch` (none when -1); where they
    // do not, columns of figures keep their width and the widest texts give
    // way (shareColumnWidths). A column of zero width stays hidden.
    void fitColumnsToView(int stretch = -1);

    // Drawing is held back while redraw is off.
    bool redraw() const { return redraw_; }
    void setRedraw(bool on);

    // Drives the grid as the user's mouse does, for the tests of windows: the
    // same events and selection as a press and release on the middle of cell
    // (r, c), which is scrolled into view first.
    void clickCell(int r, int c, int button = LeftButton, int shift = 0);
    void dblClickCell(int r, int c);

protected:
    void changed(Change change) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* e) override;
    QSize sizeHint() const override;

private:
    struct Span { int index; int pos; int size; };  // pixels within the viewport
    // Rows and columns lay out alike: one axis of the grid, in viewport
    // pixels.
    struct Axis {
        int count;
        int fixed;
        int first;   // the first scrolled row or column shown
        int extent;  // the viewport's height or width
        std::function<int(int)> size;
    };
    // Column c's width on screen, in pixels: its width, no wider than the
    // ceiling for this grid's visible width.
    int shownColWidth(int c) const;
    Axis rowAxis() const;
    Axis colAxis() const;
    static std::vector<Span> visible(const Axis& a);
    static int maxFirst(const Axis& a);
    static int offset(const Axis& a, int i);  // -1: scrolled out of view
    void scrollTo(int& first, int to, int fixed, class QScrollBar* bar);
    std::vector<Span> visibleRows() const;
    std::vector<Span> visibleCols() const;
    int maxTopRow() const;
    int maxLeftCol() const;
    void sync();
    void scheduleSync();
    void ensureCurrentVisible();
    QRect cellRect(int r, int c) const;  // viewport pixels; empty when not shown
    std::pair<int, int> hitTest(QPoint p) const;
    void press(int r, int c, int button, int shift, QPoint p);
    void release(int button, int shift, QPoint p);
    void selectByClick(int r, int c, bool extend);
    void moveCurrent(int r, int c);
    void notifySelection(int oldRow, int oldCol, int oldRowSel, int oldColSel);
    void paintBlock(class QPainter& p, int r, int c, const QRect& rect);

    int topRow_ = 1;
    int leftCol_ = 1;
    int fixedRowsSeen_ = 1;  // the fixed rows and columns topRow_ and leftCol_ were set against
    int fixedColsSeen_ = 1;
    int mouseRow_ = -1;
    int mouseCol_ = -1;
    bool redraw_ = true;
    bool syncPending_ = false;
    bool inSync_ = false;
    bool pressedInHeader_ = false;
    int pressedCol_ = -1;
    bool dragging_ = false;
    bool afterDouble_ = false;
};

}  // namespace platform
