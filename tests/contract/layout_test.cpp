// The record shows every value whole on a 1366 × 768 screen, at the size it
// opens with and maximised.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>

#include "record_fixture.h"
#include "support/fit_check.h"

class RecordLayout : public RecordDb {};

TEST_F(RecordLayout, BoxesShowTheirWholeValue) {
    testsupport::ProgramFont font;
    insert("合同类型", {{"合同类型编号", "1001"}, {"合同类型", "物业服务合同"}, {"合同类别", "收款合同"}, {"公用", 1}});
    const QDate d(2026, 12, 14);
    addContract(QStringLiteral("WY-00000001"),
                {{"合同类型", "1001"}, {"合同状态", "履行中"}, {"合同签订日期", d}, {"合同生效日期", d},
                 {"合同中止日期", d}, {"合同起始日期", d}, {"合同终止日期", d.addYears(1)}});
    QMdiArea area;  // the main window's client area on a 1366 × 768 screen
    area.resize(1366, 680);
    area.show();
    platform::setMdiArea(&area);
    auto& w = openContract(QStringLiteral("WY-00000001"));
    ASSERT_EQ(w.text1(3), QStringLiteral("1001 物业服务合同"));
    w.Text5[5]->setText(w.text1(3));  // the supplement's type, as its list puts it
    for (int i : {2, 3}) w.Text5[i]->setText(QStringLiteral("2027-12-14"));
    w.Picture6->show();
    w.Option2[1]->click();  // a supplement shows its type box

    struct Case {
        const char* what;
        QLineEdit* box;
    };
    const Case boxes[] = {
        {"type", w.Text1[3]},          {"supplement type", w.Text5[5]}, {"from", w.Text1[5]},
        {"to", w.Text1[6]},            {"signed", w.Text1[10]},         {"in force", w.Text1[11]},
        {"terminated", w.Text1[12]},   {"supplement from", w.Text5[2]}, {"supplement to", w.Text5[3]},
    };
    for (bool maximised : {false, true}) {
        if (maximised) w.subWindow()->showMaximized();
        else w.subWindow()->showNormal();
        QApplication::processEvents();
        EXPECT_LE(w.subWindow()->width(), area.width());
        for (const Case& c : boxes)
            EXPECT_TRUE(testsupport::showsWhole(*c.box))
                << c.what << (maximised ? " maximised: " : " normal size: ") << c.box->text().toStdString() << " in "
                << testsupport::textRoom(*c.box) << " px";
    }
    platform::setMdiArea(nullptr);
}

TEST_F(RecordLayout, TypeListsStayInsideTheRecord) {
    // A long type name widens its box; the list opened under it must still
    // lie wholly inside the record rather than run past its right edge.
    const QString longName = QStringLiteral("物业服务") + QString(60, QChar(u'长')) + QStringLiteral("合同");
    insert("合同类型", {{"合同类型编号", "1001"}, {"合同类型", longName}, {"合同类别", "收款合同"}, {"公用", 1}});
    const QDate d(2026, 12, 14);
    addContract(QStringLiteral("WY-00000001"),
                {{"合同类型", "1001"}, {"合同状态", "履行中"}, {"合同签订日期", d}, {"合同生效日期", d},
                 {"合同中止日期", d}, {"合同起始日期", d}, {"合同终止日期", d.addYears(1)}});
    QMdiArea area;
    area.resize(1366, 680);
    area.show();
    platform::setMdiArea(&area);
    auto& w = openContract(QStringLiteral("WY-00000001"));
    w.Text5[5]->setText(w.text1(3));
    w.Picture6->show();
    QApplication::processEvents();
    w.Command5->setEnabled(true);
    w.Command5->click();
    ASSERT_TRUE(w.List1->isVisible());
    EXPECT_TRUE(QRect(QPoint(0, 0), w.size()).contains(w.List1->geometry()))
        << w.List1->geometry().right() << " > " << w.width();
    w.Command23[0]->setEnabled(true);
    w.Command23[0]->click();
    ASSERT_TRUE(w.List2->isVisible());
    const QWidget* panel = w.List2->parentWidget();
    EXPECT_TRUE(QRect(QPoint(0, 0), panel->size()).contains(w.List2->geometry()))
        << w.List2->geometry().right() << " > " << panel->width();
}
