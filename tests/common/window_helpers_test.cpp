/*
 * Checks how forms are centred and how grid columns are fitted to their texts. Expected values are
 * worked out in the tests from Qt's own geometry and font metrics, so they hold on differing
 * screens and fonts. CenterForm is handed only the form; the main window it centres over is
 * registered beforehand through platform::setMdiArea. That registration outlives a test, so a test
 * that sets it sets it back to nullptr at its end, before its local QMdiArea goes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include "common/window_helpers.h"
#include "platform/form.h"
#include "platform/grid_model.h"
#include "support/fit_check.h"

using platform::GridModel;

TEST(CenterForm, CentredPositionTable) {
    struct Case {
        QSize area, window;
        QPoint expected;
    };
    // Each axis gets half the space left over: (800 - 400) / 2 = 200 and (600 - 200) / 2 = 200. A
    // window larger than the area gets a negative position, (800 - 900) / 2 = -50; nothing is
    // clamped at this level.
    const Case cases[] = {
        {{800, 600}, {800, 600}, {0, 0}},
        {{800, 600}, {400, 200}, {200, 200}},
        {{800, 600}, {900, 600}, {-50, 0}},
        {{800, 600}, {1000, 1000}, {-100, -200}},
    };
    for (const Case& c : cases) EXPECT_EQ(Module1::centredPosition(c.area, c.window), c.expected);
}

TEST(CenterForm, ChildWindowIsCentredInTheMainWindowsClientArea) {
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    platform::setMdiArea(&area);
    auto* form = new platform::Form;
    form->resize(300, 200);
    form->showChild();
    ASSERT_NE(form->subWindow(), nullptr);
    Module1::CenterForm(*form);
    // The viewport is what the sub windows move in, and the sub window's size takes in its own
    // title bar and border, so the form's 300 x 200 would be the wrong size to centre.
    const QSize client = area.viewport()->size(), sub = form->subWindow()->size();
    EXPECT_EQ(form->subWindow()->pos(),
              QPoint((client.width() - sub.width()) / 2, (client.height() - sub.height()) / 2));
    platform::setMdiArea(nullptr);
    delete form;
}

TEST(CenterForm, WithoutAMainWindowTheScreenStandsIn) {
    platform::Form form;
    form.resize(200, 100);
    Module1::CenterForm(form);
    // The work area need not begin at (0, 0), for instance with a task bar at the top or left, so
    // its corner is added to the centred offset.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(form.pos(), work.topLeft() + QPoint((work.width() - 200) / 2, (work.height() - 100) / 2));
}

namespace {
// Font metrics give pixels while the grid keeps widths in twips. The margin of 120 twips is left
// to the caller.
int textTwips(const QWidget& w, const QString& text) {
    return QFontMetrics(w.font()).horizontalAdvance(text) * GridModel::kTwipsPerPixel;
}
}  // namespace

TEST(FitGridColWidth, ColumnsTakeTheirWidestTextPlus120Twips) {
    QWidget window;
    QFont f = window.font();
    f.setPointSize(9);
    window.setFont(f);

    GridModel grid;
    grid.setFontSize(30);  // the window's font measures, not the grid's
    grid.setCols(4);
    grid.setRows(3);
    grid.setTextMatrix(0, 0, QStringLiteral("序"));
    grid.setTextMatrix(1, 0, QStringLiteral("1"));
    grid.setTextMatrix(2, 0, QStringLiteral("10"));
    grid.setTextMatrix(0, 1, QStringLiteral("合同名称很长的表头"));
    grid.setTextMatrix(1, 1, QStringLiteral("短"));
    grid.setColWidth(2, 0);  // hidden and empty
    grid.setTextMatrix(1, 3, QStringLiteral("不量"));
    // The column holds a text, so a width still at 777 comes from the alignment and not from a
    // lack of anything to measure.
    grid.setColWidth(3, 777);
    grid.setFixedAlignment(3, platform::AlignGeneral);

    Module1::FitGridColWidth(grid, window);
    const int w0 = std::max({textTwips(window, "序"), textTwips(window, "1"), textTwips(window, "10")}) + 120;
    EXPECT_EQ(grid.colWidth(0), w0);
    EXPECT_EQ(grid.colWidth(1), textTwips(window, QStringLiteral("合同名称很长的表头")) + 120)
        << "the header text counts";
    EXPECT_EQ(grid.colWidth(2), 120) << "an empty column becomes 120 twips, also a hidden one";
    EXPECT_EQ(grid.colWidth(3), 777) << "General fixed alignment keeps the width";
}

// An empty column in a grid with rows shrinks to 120 twips, but without rows nothing is fitted: a
// width set by hand and an untouched default both stay.
TEST(FitGridColWidth, AGridWithoutRowsKeepsItsWidths) {
    QWidget window;
    GridModel grid;
    grid.setFixedRows(0);
    grid.setRows(0);
    grid.setColWidth(0, 333);
    Module1::FitGridColWidth(grid, window);
    EXPECT_EQ(grid.colWidth(0), 333);
    EXPECT_EQ(grid.colWidth(1), GridModel::kDefaultColWidth);
}

TEST(FitGridColWidth, TheProgramsTextsMeasureAsWholeTextsLineByLine) {
    // Measured through the cached character widths, the columns come out as
    // wide as the whole texts make them, the widest line of a text counting.
    testsupport::ProgramFont programFont;
    QWidget window;
    const QFontMetrics fm(window.font());
    const QStringList columns[] = {
        {QStringLiteral("合同编号"), QStringLiteral("HT-00001234"), QStringLiteral("HT-2026-0815")},
        {QStringLiteral("金额"), QStringLiteral("1234567.89"), QStringLiteral("-0.05"), QStringLiteral("98,765,432.10")},
        {QStringLiteral("日期"), QStringLiteral("2015-01-01"), QStringLiteral("2026/12/14 09:30:00")},
        {QStringLiteral("对方单位"), QStringLiteral("上海某某物业服务有限公司12"), QStringLiteral("中国工商银行上海分行第12支行")},
        {QStringLiteral("备注"), QStringLiteral("第一行\r\n第二行比第一行长"), QStringLiteral("Contract (A) 物业费 1月")},
    };
    GridModel grid;
    grid.setCols(5);
    grid.setRows(4);
    // The lists hold three or four texts, so the inner loop runs to each list's own size and the
    // shorter columns leave their last row empty.
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < columns[c].size(); ++r) grid.setTextMatrix(r, c, columns[c][r]);

    Module1::FitGridColWidth(grid, window);
    // The maximum is taken in pixels over whole lines and only then turned into twips. A text with
    // "\r\n" counts as two lines, its carriage return measured in neither.
    for (int c = 0; c < 5; ++c) {
        int widest = 0;
        for (const QString& text : columns[c])
            for (QString line : text.split(u'\n')) widest = std::max(widest, fm.horizontalAdvance(line.remove(u'\r')));
        EXPECT_EQ(grid.colWidth(c), widest * GridModel::kTwipsPerPixel + 120) << c;
    }
}

TEST(CenterForm, ADialogCentresOverTheMainWindowAndStaysOnTheScreen) {
    QMdiArea area;
    area.setGeometry(QRect(QPoint(300, 200), QSize(600, 400)));
    area.show();
    platform::setMdiArea(&area);
    const QRect work = area.screen()->availableGeometry();
    // A dialog is a top-level window placed in screen coordinates, so the client area is mapped to
    // the screen first.
    const QRect client(area.viewport()->mapToGlobal(QPoint(0, 0)), area.viewport()->size());

    // The dialog is framed as the shown window is.
    const QSize frame = area.frameGeometry().size() - area.size();
    platform::Form small;
    small.resize(200, 100);
    Module1::CenterForm(small);
    // pos() is the corner of the frame, so half the framed size is added to reach the dialog's
    // centre, which must meet the client area's centre.
    EXPECT_EQ(small.pos() + QPoint((200 + frame.width()) / 2, (100 + frame.height()) / 2),
              client.topLeft() + QPoint(client.width() / 2, client.height() / 2));

    platform::Form tall;
    // At 200 pixels more than the work area this dialog cannot fit. Its top edge must then lie at
    // the top of the work area, which keeps the title bar in reach.
    tall.resize(300, work.height() + 200);
    Module1::CenterForm(tall);
    EXPECT_EQ(tall.pos().y(), work.top());
    EXPECT_GE(tall.pos().x(), work.left());
    platform::setMdiArea(nullptr);
}

TEST(CenterForm, ADialogLiesWithItsFrameInsideTheWorkArea) {
    // A shown window tells the frame the window manager draws.
    QWidget framed;
    framed.resize(200, 100);
    framed.show();
    QCoreApplication::processEvents();
    const QMargins frame(framed.geometry().left() - framed.frameGeometry().left(),
                         framed.geometry().top() - framed.frameGeometry().top(),
                         framed.frameGeometry().right() - framed.geometry().right(),
                         framed.frameGeometry().bottom() - framed.geometry().bottom());
    // With no frame to count, the checks below would pass even if CenterForm ignored frames.
    ASSERT_FALSE(frame.isNull()) << "the platform draws no frames";

    // A dialog that fits the screen only with its frame counted, placed
    // before it is shown.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    platform::Form dialog;
    // Client height plus frame equals the work area's height exactly, leaving a single vertical
    // position that passes.
    dialog.resize(400, work.height() - frame.top() - frame.bottom());
    Module1::CenterForm(dialog);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(work.contains(dialog.frameGeometry()))
        << dialog.frameGeometry().y() << " " << dialog.frameGeometry().bottom() << " " << work.bottom();
}
