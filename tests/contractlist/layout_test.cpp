// The list shows every value whole on a 1366 × 768 screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "list_window_fixture.h"
#include "support/fit_check.h"

using namespace listtest;

// C9 adds long names, an account number and a two-digit month to the seeded rows, so the widths
// are tested against wide values.
TEST_F(ListWindow, EveryCellAndTheStatusBarShowTheirWholeValue) {
    testsupport::ProgramFont font;
    listseed::addContract(Contract{"C9", "R", "02"}
                              .set("对方单位", "上海某某电梯工程有限公司")
                              .set("对方开户行", "中国工商银行股份有限公司上海市分行营业部")
                              .set("对方帐号", "1001 2345 6789 0123 456")
                              .set("签约人", "欧阳明月")
                              .set("对方签约人", "司马长风先生")
                              .set("合同签订日期", QDate(2026, 12, 14)));
    QMdiArea area;  // the main window's client area on a 1366 × 768 screen
    area.resize(1366, 680);
    area.show();
    // Set before the form is shown, so that it gets the subwindow whose state is switched below.
    platform::setMdiArea(&area);
    frm合同管理& w = platform::form<frm合同管理>();
    w.showChild();
    w.activate();
    // Without C9 in the grid the later checks would pass on the short seeded values alone, so its
    // absence ends the test.
    ASSERT_GE(rowOf(w, QStringLiteral("C9")), 1);
    EXPECT_EQ(testsupport::clippedCells(*w.MSFlexGrid1), QStringList());
    for (bool maximised : {false, true}) {
        if (maximised) w.subWindow()->showMaximized();
        else w.subWindow()->showNormal();
        // Lets Qt carry out the pending resize and layout before the panels are measured.
        QApplication::processEvents();
        for (int i : {1, 3, 5, 6, 7})
            EXPECT_TRUE(testsupport::showsWhole(*w.StatusPanels[i]))
                << (maximised ? "maximised " : "normal size ") << i << ": " << w.StatusPanels[i]->text().toStdString();
    }
    // area is a local, so the platform must not keep its address after the test.
    platform::setMdiArea(nullptr);
}
