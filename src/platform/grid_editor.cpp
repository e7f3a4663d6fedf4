#include "platform/grid_editor.h"

#include <QLineEdit>

#include "platform/grid.h"
#include "platform/twips.h"

namespace platform {

void placeOverCell(QWidget& box, FlexGrid& grid) {
    // The cell's place is measured from the grid's outer corner; through the
    // window, so that a box inside the grid's frame lies where one beside it
    // does.
    const int left = grid.cellLeft(), top = grid.cellTop();
    QWidget* window = grid.window();
    const QPoint origin = box.parentWidget()->mapFrom(window, grid.mapTo(window, QPoint(0, 0)));
    box.setGeometry(origin.x() + px(left), origin.y() + px(top), px(grid.cellWidth()), px(grid.cellHeight()));
}

void openEditor(QLineEdit& box, const QString& text) {
    box.setText(text);
    box.show();
    box.raise();
    box.setFocus();
    // setText leaves the caret at the end with nothing selected; selected
    // once the box has the focus, so that no focus-in undoes it.
    box.selectAll();
}

void openOverCell(QLineEdit& box, FlexGrid& grid, const QString& text) {
    placeOverCell(box, grid);
    openEditor(box, text);
}

}  // namespace platform
