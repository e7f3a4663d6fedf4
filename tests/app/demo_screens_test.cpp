// The demonstration organisation's windows as a newcomer sees them in a
// 1366 × 768 main window: grids whose columns follow their contents show
// dates and short texts whole inside the window, and 窗口 → 平铺 lays the
// windows side by side with every button within reach.
#include <QAbstractButton>
#include <QApplication>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextStream>

#include "app/child_windows.h"
#include "app/setup_database.h"
#include "bills/frm开票项目设置.h"
#include "contract/frm合同信息.h"
#include "contractlist/contract_list_query.h"
#include "contractlist/frm合同管理.h"
#include "frame_fixture.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/twips.h"
#include "support/fit_check.h"
#include "support/platform_fakes.h"

namespace {

class DemoScreens : public FrameTest {
protected:
    // The demonstration's user logged in, the main window at the screen's size.
    void logInAtScreenSize(const QString& user) {
        logInToTheDemo(user);
        if (HasFatalFailure()) return;
        mainWindow()->resize(1366, 768);
        mainWindow()->show();
        QApplication::processEvents();
    }
    testsupport::ProgramFont font_;
};

int rowWith(const platform::FlexGrid& grid, int col, const QString& text) {
    for (int r = 1; r < grid.rows(); ++r)
        if (grid.textMatrix(r, col) == text) return r;
    return -1;
}

// What of a grid's cells the user cannot read whole, as "row,col: text"
// (columns in `cutWithTip` may be cut when the whole text is in the tooltip),
// and whether the columns together fit the grid's visible width.
QStringList unreadable(platform::FlexGrid& g, QList<int> cutWithTip = {}) {
    QStringList out;
    int total = 0;
    for (int c = 0; c < g.cols(); ++c)
        total += std::min(platform::pxNearest(g.colWidth(c)), platform::columnWidthCeiling(g.viewport()->width()));
    if (total > g.viewport()->width())
        out << QStringLiteral("columns %1 px in %2 px").arg(total).arg(g.viewport()->width());
    for (int r = 0; r < g.rows(); ++r)
        for (int c = 0; c < g.cols(); ++c) {
            if (g.colWidth(c) == 0) continue;  // a hidden column
            const QString text = g.textMatrix(r, c);
            const platform::ShownText shown = g.shownText(r, c);
            if (shown.text == text) continue;
            if (cutWithTip.contains(c) && !shown.text.contains(platform::kNotFittingMark) &&
                g.cellToolTip(r, c).remove(u'\n') == QString(text).remove(u'\n'))
                continue;
            out << QStringLiteral("%1,%2: %3 shown as %4").arg(r).arg(c).arg(text, shown.text);
        }
    return out;
}

}  // namespace

// GC-00000005 is in approval: its first step answered, the second waiting.
TEST_F(DemoScreens, TheApprovalProgressShowsEachStepWholeWithTheRemarksWidest) {
    ASSERT_NO_FATAL_FAILURE(logInAtScreenSize(QStringLiteral("1004")));
    mainWindow()->menu(QStringLiteral("合同信息"))->trigger();
    auto* list = platform::loadedForm<frm合同管理>();
    ASSERT_NE(list, nullptr);
    list->Command6->click();
    list->Option2->click();
    list->Command1->click();
    const int row = rowWith(*list->MSFlexGrid1, contractlist::ColNumber, QStringLiteral("GC-00000005"));
    ASSERT_GT(row, 0);
    list->MSFlexGrid1->clickCell(row, 1);
    list->Command2->click();
    auto* record = platform::loadedForm<Frm合同信息>();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->Command9->text(), QStringLiteral("流转情况"));
    record->Command9->click();
    QApplication::processEvents();

    ASSERT_TRUE(record->Picture10->isVisible());
    EXPECT_TRUE(record->rect().contains(record->Picture10->geometry()))
        << record->Picture10->geometry().right() << " > " << record->width();
    platform::FlexGrid& g = *record->MSFlexGrid1;
    ASSERT_EQ(g.rows(), 3);
    ASSERT_FALSE(g.textMatrix(1, 3).isEmpty());
    EXPECT_EQ(unreadable(g, {4}).join(u'\n').toStdString(), "");
    for (int c = 0; c < g.cols(); ++c)
        if (c != 4) EXPECT_GT(g.colWidth(4), g.colWidth(c)) << "column " << c;

    // A remark too long for the panel keeps its beginning and reads whole in
    // the tooltip; the other columns stay whole.
    sqlExec(QStringLiteral("UPDATE 合同流转信息表 SET 意见 = ? WHERE 合同编号 = 'GC-00000005' AND 意见 IS NOT NULL"),
             {QStringLiteral("同意。") + QString(80, QChar(u'款'))});
    record->Command9->click();
    QApplication::processEvents();
    EXPECT_EQ(unreadable(g, {4}).join(u'\n').toStdString(), "");
    EXPECT_NE(g.shownText(1, 4).text, g.textMatrix(1, 4));
    EXPECT_TRUE(g.shownText(1, 4).text.startsWith(QStringLiteral("同意。")));
}

TEST_F(DemoScreens, TheInvoicingItemsShowTheirTaxableSubjectsWhole) {
    ASSERT_NO_FATAL_FAILURE(logInAtScreenSize(QStringLiteral("1004")));
    bool shown = false;
    testsupport::Modals modals;
    modals.then([&](platform::Form& f) {
        auto& w = dynamic_cast<frm开票项目设置&>(f);
        shown = true;
        QApplication::processEvents();
        EXPECT_EQ(unreadable(*w.MSFlexGrid1).join(u'\n').toStdString(), "") << "opened";
        ASSERT_GT(w.Combo1->count(), 0);
        w.Combo1->setCurrentIndex(0);
        emit w.Combo1->activated(0);
        QApplication::processEvents();
        EXPECT_EQ(unreadable(*w.MSFlexGrid1).join(u'\n').toStdString(), "") << "office chosen";
        w.Command2->click();
    });
    bills::openItemSettings();
    EXPECT_TRUE(shown);
}

namespace {

// Where tiled windows fail the user: two that overlap, a button cut off by
// its own window's edge, a window the area's scroll bars cannot bring into
// view.
QStringList tilingFaults(QMdiArea& area) {
    QStringList out;
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* sub : area.subWindowList())
        if (sub->isVisible() && !sub->isMinimized()) subs << sub;
    const QSize view = area.viewport()->size();
    const QScrollBar& across = *area.horizontalScrollBar();
    const QScrollBar& down = *area.verticalScrollBar();
    // The whole extent the scroll bars reach, in viewport coordinates.
    const QRect reach(-across.value(), -down.value(), view.width() + across.maximum(),
                      view.height() + down.maximum());
    for (qsizetype i = 0; i < subs.size(); ++i) {
        QMdiSubWindow& sub = *subs[i];
        const QString name = sub.windowTitle();
        if (sub.isMaximized()) out << name + QStringLiteral(" maximised");
        for (qsizetype j = i + 1; j < subs.size(); ++j)
            if (sub.geometry().intersects(subs[j]->geometry()))
                out << name + QStringLiteral(" covers ") + subs[j]->windowTitle();
        if (!reach.contains(sub.geometry()))
            out << QStringLiteral("%1 at %2,%3 %4x%5 beyond reach").arg(name).arg(sub.x()).arg(sub.y()).arg(sub.width()).arg(sub.height());
        QWidget* content = sub.widget();
        for (QAbstractButton* b : content->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(content) || b->text().isEmpty()) continue;
            // Every widget between the button and the window clips it.
            for (QWidget* w = b; w != content; w = w->parentWidget()) {
                const QRect inParent(b->mapTo(w->parentWidget(), QPoint(0, 0)), b->size());
                if (!w->parentWidget()->rect().contains(inParent)) {
                    out << name + QStringLiteral(": ") + b->text() + QStringLiteral(" cut off");
                    break;
                }
            }
        }
    }
    return out;
}

}  // namespace

// The user 1001 opens the list, the reminder, the summary and the receipt
// and payment statistics, tiling after the third and the fourth.
TEST_F(DemoScreens, TiledWindowsNeitherCoverEachOtherNorCutOffTheirButtons) {
    ASSERT_NO_FATAL_FAILURE(logInAtScreenSize(QStringLiteral("1001")));
    MDIForm1& m = *mainWindow();
    int opened = 0;
    for (const char* menu : {"合同信息", "合同到期提醒", "合同汇总统计", "合同收付款统计"}) {
        SCOPED_TRACE(menu);
        QAction* a = m.menu(QString::fromUtf8(menu));
        ASSERT_NE(a, nullptr);
        a->trigger();
        QApplication::processEvents();
        if (++opened < 3) continue;
        platform::tileChildWindows(*m.MdiArea);
        QApplication::processEvents();
        EXPECT_EQ(tilingFaults(*m.MdiArea).join(u'\n').toStdString(), "");
    }
}
