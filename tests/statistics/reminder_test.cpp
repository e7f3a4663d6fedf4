/*
 * Checks the expiry reminder from its stored setting to its window: the days saved for a
 * department and post give a limit date, and contracts ending by that date fill a detail grid and
 * a count per type, separately for receipts and payments. The tests share one seed in which most
 * contracts differ by a single reason for being listed or left out, so a contract added there
 * changes the lists expected in several tests. Rights and settings have to be stored before the
 * window is opened, since opening it loads the lists. The last test follows a contract from the
 * grids into the record window and the export.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QApplication>
#include <QClipboard>

#include "common/frm_to_excel.h"
#include "platform/grid.h"
#include "statistics/Frm合同到期提醒.h"
#include "statistics/reminder_rules.h"
#include "values/values.h"
#include "stats_fixture.h"

using namespace statistics;
using namespace statstest;
using listseed::addContract;
using testsupport::Boxes;
using testsupport::Modals;

namespace {

// Seeded end dates and expected limits are all counted from this one value, so they stay in step
// whatever day the tests run.
const QDate kToday = QDate::currentDate();

class Reminder : public StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        using namespace listseed;
        addDepartment("01", "总部");
        addDepartment("02", "分公司");
        addDepartment("021", "项目甲");
        addDepartment("03", "其他");
        addLink("021", "02", QDate(2019, 1, 1));
        setCategory("02", "分公司区域");
        setCategory("021", "管理项目");
        addOffice("G1", "021");
        addType("R", "服务合同", "收款合同");
        addType("R2", "维修合同", "收款合同");
        addType("P", "采购合同", "付款合同");
        addType("L", "租赁合同", "收款合同");
        // Well inside the default limit of 60 days. R2 below ended 400 days ago and is still
        // expected, as being overdue does not take a contract off the list.
        addContract(Contract{"R1", "R", "02"}.set("合同终止日期", kToday.addDays(30)).set("合同起始日期", QDate(2024, 1, 2)));
        addContract(Contract{"R2", "R2", "021"}.set("合同终止日期", kToday.addDays(-400)));
        // One day past the default limit, so it shows that the limit is not overstepped.
        addContract(Contract{"R3", "R", "02"}.set("合同终止日期", kToday.addDays(61)));
        addContract(Contract{"R4", "R", "02", "中止"}.set("合同终止日期", kToday));
        addContract(Contract{"R5", "R", "03"}.set("合同终止日期", kToday));
        addContract(Contract{"R6", "R", "99"}.set("合同终止日期", kToday));  // no department row
        addContract(Contract{"L1", "L", "02"}.set("合同终止日期", kToday));
        addContract(Contract{"P1", "P", "02"}.set("合同终止日期", kToday.addDays(1)));
    }

    // Starts below the heading in row 0, so a grid with nothing but its heading gives an empty
    // list.
    static QStringList column(const platform::FlexGrid& g, int c) {
        QStringList out;
        for (int r = 1; r < g.rows(); ++r) out << g.textMatrix(r, c);
        return out;
    }
    // The window reads the setting and fills its grids here, so a test stores what it needs first.
    // The reference is good until TearDown unloads the form.
    Frm合同到期提醒& open() {
        auto& w = platform::form<Frm合同到期提醒>();
        w.showChild();
        w.activate();
        return w;
    }
};

}  // namespace

TEST_F(Reminder, SettingDefaultsAndSaving) {
    EXPECT_EQ(readReminderSetting("02", "P02").days, 60);
    EXPECT_TRUE(readReminderSetting("02", "P02").enabled);
    saveReminderSetting("02", "P02", "60", true);
    // The second save for the same department and post replaces the first, so the count below is 1
    // and not 2.
    saveReminderSetting("02", "P02", "7", false);
    const ReminderSetting s = readReminderSetting("02", "P02");
    EXPECT_EQ(s.days, 7);
    EXPECT_FALSE(s.enabled);
    db::Query n(QStringLiteral("SELECT COUNT(*) FROM 合同提醒设置"));
    n.exec();
    EXPECT_EQ(db::scalar(n).toInt(), 1);
    EXPECT_THROW(saveReminderSetting("02", "P02", "", true), std::exception);
    EXPECT_EQ(readReminderSetting("02", "P02").days, 7);

    // A row with NULLs is not the same as no row: it reads as 0 days and switched off, where a
    // missing row gives 60 days and switched on.
    db::exec(QStringLiteral("UPDATE 合同提醒设置 SET 提前天数 = NULL, 启用提醒 = NULL"));
    EXPECT_EQ(readReminderSetting("02", "P02").days, 0);
    EXPECT_FALSE(readReminderSetting("02", "P02").enabled);

    // 2024 is a leap year: nine days after 20 February is the 29th, and the tenth is 1 March. An
    // empty text counts as 0 days.
    EXPECT_EQ(reminderLimitDate(QDate(2024, 2, 20), "10"), QDate(2024, 3, 1));
    EXPECT_EQ(reminderLimitDate(QDate(2024, 2, 20), ""), QDate(2024, 2, 20));
    // A day count whose limit leaves the calendar is refused, not turned into
    // an empty list or a server error.
    for (const char* days : {"3000000", "2147483647", "99999999999999"}) {
        // The first count leads past the year 9999, the second is the largest signed 32-bit number
        // and the third does not fit one, yet all three must end in the same message.
        try {
            reminderLimitDate(QDate(2024, 2, 20), QString::fromLatin1(days));
            // Reached only when nothing was thrown; it records the failure and lets the loop go on
            // to the next count.
            ADD_FAILURE() << days;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "天数范围超出日期范围") << days;
        }
    }
}

TEST_F(Reminder, ListsDueContractsOfTheScopeByTab) {
    auto& w = open();
    EXPECT_EQ(w.Text1->text(), QStringLiteral("60"));
    EXPECT_TRUE(w.Check1->isChecked());
    EXPECT_EQ(w.limitDate(), kToday.addDays(60));
    // Receipts: by department name, then type; the lease, the ended, the
    // out-of-scope and the department-less contracts are left out.
    EXPECT_EQ(column(*w.MSFlexGrid2, 2), (QStringList{"R1", "R2"}));
    EXPECT_EQ(column(*w.MSFlexGrid2, 1), (QStringList{"02 分公司", "021 项目甲"}));
    EXPECT_EQ(w.MSFlexGrid2->textMatrix(1, 6), QStringLiteral("2024-01-02"));
    EXPECT_EQ(w.MSFlexGrid2->textMatrix(1, 0), QStringLiteral("1"));
    EXPECT_GT(w.MSFlexGrid2->rowData(1), 0);
    EXPECT_EQ(column(*w.MSFlexGrid1, 1), (QStringList{"服务合同", "维修合同"}));
    EXPECT_EQ(column(*w.MSFlexGrid1, 2), (QStringList{"1", "1"}));
    EXPECT_EQ(column(*w.MSFlexGrid3, 2), QStringList{"P1"});
    EXPECT_EQ(column(*w.MSFlexGrid4, 1), QStringList{"采购合同"});

    // 设置 with fewer days: the types that drop out go from the counts.
    w.Text1->setText("0");
    w.Check1->setChecked(false);
    // With 0 days the limit is today: R1 (in 30 days) and P1 (tomorrow) drop out, and only the
    // overdue R2 stays. The lists reload even though the reminder is being switched off.
    w.Command3->click();
    EXPECT_EQ(column(*w.MSFlexGrid2, 2), QStringList{"R2"});
    EXPECT_EQ(column(*w.MSFlexGrid1, 1), QStringList{"维修合同"});
    EXPECT_EQ(w.MSFlexGrid3->rows(), 1);
    EXPECT_EQ(w.MSFlexGrid4->rows(), 1);
    EXPECT_FALSE(readReminderSetting("02", "P02").enabled);

    // An empty box is refused by the save and nothing reloads.
    w.Text1->setText("");
    {
        Boxes boxes;
        boxes.expect("错误号：0错误描述：");
        w.Command3->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("系统提示"));
    }
    // Still the 0 saved above, so the refused save has not touched the stored row.
    EXPECT_EQ(readReminderSetting("02", "P02").days, 0);

    // So is a day count beyond the calendar: the box says why, nothing is stored.
    w.Text1->setText("3000000");
    {
        Boxes boxes;
        boxes.expect("错误号：0错误描述：天数范围超出日期范围");
        w.Command3->click();
        EXPECT_TRUE(boxes.allShown());
    }
    EXPECT_EQ(readReminderSetting("02", "P02").days, 0);
}

TEST_F(Reminder, TheRightListsEveryDepartment) {
    listseed::grantAllDepartments("02", "P02");
    auto& w = open();
    // The right brings in R5 of department 03, but not R6, whose department 99 has no row, nor the
    // ended R4 or the lease L1.
    EXPECT_EQ(column(*w.MSFlexGrid2, 2), (QStringList{"R5", "R1", "R2"}));  // 其他 sorts before 分公司
}

TEST_F(Reminder, DaysBoxTakesDigitsAndBackspaceOnly) {
    auto& w = open();
    w.Text1->setText("6");
    w.Text1->setFocus();
    w.Text1->end(false);
    for (auto [key, text] : std::initializer_list<std::pair<int, QString>>{
             {Qt::Key_A, "a"}, {Qt::Key_Minus, "-"}, {Qt::Key_Return, "\r"}, {Qt::Key_5, "5"}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        // sendEvent delivers at once and does not take ownership, which is why the event can live
        // on the stack.
        QApplication::sendEvent(w.Text1, &press);
    }
    EXPECT_EQ(w.Text1->text(), QStringLiteral("65"));
    // Sent without any text, so the box has to recognise Backspace by its key code.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(w.Text1, &back);
    EXPECT_EQ(w.Text1->text(), QStringLiteral("6"));
}

TEST_F(Reminder, DaysBoxTakesTheEditingKeys) {
    auto& w = open();
    w.Text1->setText("60");
    w.Text1->setFocus();
    const auto press = [&](int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w.Text1, &e);
    };
    // Ctrl+A sends its control character on most platforms.
    press(Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    // The digit keys have consecutive codes, so '4' gives Key_4. Reading 400 and not 60400 proves
    // that Ctrl+A selected the old text.
    for (const char* digit : {"4", "0", "0"}) press(Qt::Key_0 + (digit[0] - '0'), Qt::NoModifier, digit);
    EXPECT_EQ(w.Text1->text(), QStringLiteral("400"));
    press(Qt::Key_Z, Qt::ControlModifier, QString(QChar(26)));
    // Asks only that something was undone, as how many typed digits one undo takes back is left
    // open.
    EXPECT_NE(w.Text1->text(), QStringLiteral("400"));
    // A paste is taken as the same text typed: digits only.
    struct Case { const char* clip; const char* after; };
    // One wrong character refuses the whole paste: 9a leaves the selected 60 in place and does not
    // shorten to 9.
    for (const Case& c : {Case{"90", "90"}, Case{"9a", "60"}, Case{"-5", "60"}}) {
        w.Text1->setText("60");
        w.Text1->selectAll();
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.clip));
        press(Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
        EXPECT_EQ(w.Text1->text(), QString::fromLatin1(c.after)) << c.clip;
    }
}

TEST_F(Reminder, HighlightSortOpenAndExport) {
    auto& w = open();
    // Clicking the summary's second type colours its detail rows.
    w.MSFlexGrid1->clickCell(2, 1);
    EXPECT_EQ(w.MSFlexGrid2->cellStyle(2, 3).backColor, QColor(100, 255, 255));
    EXPECT_EQ(w.MSFlexGrid2->cellStyle(2, 3).foreColor, QColor(0, 0, 255));
    EXPECT_EQ(w.MSFlexGrid2->cellStyle(1, 3).backColor, QColor(255, 255, 255));
    // The colouring leaves column 1 alone, so no background was ever set there.
    EXPECT_FALSE(w.MSFlexGrid2->cellStyle(2, 1).backColor.isValid());

    // A double-click on the 合同编号 header sorts, then opens the current row.
    w.MSFlexGrid2->dblClickCell(0, 2);
    EXPECT_EQ(column(*w.MSFlexGrid2, 2), (QStringList{"R1", "R2"}));
    w.MSFlexGrid2->dblClickCell(0, 2);
    // A second double-click on the same heading turns the order round.
    EXPECT_EQ(column(*w.MSFlexGrid2, 2), (QStringList{"R2", "R1"}));
    Frm合同信息* record = platform::loadedForm<Frm合同信息>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->tag, QStringLiteral("查看"));
    // The 终止日期 header sorts nothing.
    w.MSFlexGrid2->dblClickCell(0, 7);
    EXPECT_EQ(column(*w.MSFlexGrid2, 2), (QStringList{"R2", "R1"}));

    // A click on a payment row opens its contract.
    w.MSFlexGrid3->clickCell(1, 3);
    // The record window opened earlier is used again, so the same pointer now shows P1.
    EXPECT_EQ(record->text1(1), QStringLiteral("P1"));
    EXPECT_EQ(Frm合同信息::tagOf(record->Text3), QStringLiteral("02"));

    // The export follows the tab in front, so the payment grid MSFlexGrid3 is the one handed over
    // below.
    w.SSTab1->setCurrentIndex(1);
    Modals modals;
    // The checks run inside the modal export window, so they are queued before the click that
    // opens it; allUsed then proves that it did open.
    modals.then([&](platform::Form& f) {
        auto& x = dynamic_cast<frmToExcel&>(f);
        EXPECT_EQ(x.Text1[2]->text(), QStringLiteral("付款到期合同"));
        EXPECT_EQ(x.Text1[1]->text(), values::formatDate(kToday.addDays(60)) + QStringLiteral("到期合同"));
        EXPECT_EQ(x.Grid1->cols(), 8);
        EXPECT_EQ(x.Grid1->textMatrix(1, 7), QStringLiteral("√"));
        EXPECT_EQ(x.Grid.data(), w.MSFlexGrid3);
    });
    w.Command1->click();
    EXPECT_TRUE(modals.allUsed());
}
