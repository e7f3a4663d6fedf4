// The workbook export window is a dialog like any other: it has a title bar
// with its caption, so that the user can move it off the grid it exports,
// and closing it there is the same as 退出.
#include <gtest/gtest.h>

#include <QApplication>

#include "common/frm_to_excel.h"
#include "support/harness.h"

TEST(ExportWindowFrame, HasATitleBarAndMovesLikeAnyDialog) {
    frmToExcel& w = platform::form<frmToExcel>();
    EXPECT_EQ(w.windowTitle().toStdString(), "输出到Excel文件");
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    // Without the customising hint the window system gives the dialog its
    // usual frame; with it, only the hints named here are shown.
    if (flags.testFlag(Qt::CustomizeWindowHint)) {
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    }

    w.show();
    QApplication::processEvents();
    const QPoint from = w.pos();
    w.move(from + QPoint(40, 30));
    QApplication::processEvents();
    EXPECT_EQ(w.pos(), from + QPoint(40, 30));

    // The title bar's close box unloads it as 退出 does.
    w.close();
    EXPECT_EQ(platform::loadedForm<frmToExcel>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
