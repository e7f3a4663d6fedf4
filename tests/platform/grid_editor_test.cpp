// The editor a click opens over a grid's cell: laid over that cell whether
// it lives in the grid or beside it, holding the cell's value selected, so
// that the keys the user types replace the value.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/grid.h"
#include "platform/grid_editor.h"
#include "platform/twips.h"

namespace {

using platform::px;

TEST(GridEditor, AClickOpensItOverTheCellWithTheValueSelectedAndTypingReplacesIt) {
    for (const bool insideGrid : {false, true}) {
        SCOPED_TRACE(insideGrid ? "a box in the grid" : "a box beside the grid");
        QWidget window;
        window.resize(500, 300);
        auto* grid = new platform::FlexGrid(&window);
        grid->setGeometry(30, 40, 400, 200);
        grid->setCols(4);
        grid->setRows(6);
        for (int r = 1; r < 6; ++r) grid->setTextMatrix(r, 2, QString::number(r * 1000) + QStringLiteral(".00"));
        QLineEdit* box = new QLineEdit(insideGrid ? grid->viewport() : &window);
        box->hide();
        grid->onClick = [&] {
            platform::openOverCell(*box, *grid, grid->textMatrix(grid->row(), grid->col()));
        };
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();

        // The user's click on the middle of cell (3, 2).
        grid->setRow(3);
        grid->setCol(2);
        const QPoint corner(px(grid->cellLeft()), px(grid->cellTop()));
        const QSize size(px(grid->cellWidth()), px(grid->cellHeight()));
        const QPoint middle = grid->viewport()->mapFrom(grid, corner + QPoint(size.width() / 2, size.height() / 2));
        grid->setRow(1);
        grid->setCol(1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, middle);
        QCoreApplication::processEvents();

        ASSERT_TRUE(box->isVisible());
        EXPECT_EQ(box->mapTo(&window, QPoint(0, 0)), grid->mapTo(&window, corner));
        EXPECT_EQ(box->size(), size);
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_EQ(box->selectedText(), QStringLiteral("3000.00"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("250"));
        EXPECT_EQ(box->text(), QStringLiteral("250"));
    }
}

}  // namespace
