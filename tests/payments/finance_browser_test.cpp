// The payment window's finance subject picker: the budget tree under its
// formula groups, the subject tree under its ancestors, and the pick.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include "payment_seed.h"
#include "payments/frm合同付款处理.h"
#include "payments/frm财务科目浏览.h"
#include "platform/controls.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"
#include "support/harness.h"

using namespace payseed;
using Browser = frm财务科目浏览;

TEST(FormulaReference, AFormulaRefersToALineByRAndE) {
    struct Case { const char* formula; int line; bool refers; } cases[] = {
        {"R1E+R2E", 1, true}, {"R11E", 1, false}, {"R11E", 11, true}, {"r1e", 1, false}, {"", 1, false}};
    for (const auto& c : cases) EXPECT_EQ(Browser::refersTo(QString::fromUtf8(c.formula), c.line), c.refers) << c.formula;
}

class FinanceBrowser : public SchemaDbTest {
protected:
    // The windows are unloaded before the base fixture's teardown, even when a test stopped at a
    // failed assertion. Objects given to deleteLater are destroyed only when their event is
    // delivered, and no event loop runs here, so those events are sent by hand.
    void TearDown() override {
        platform::unloadForm<Browser>();
        platform::unloadForm<frm合同付款处理>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SchemaDbTest::TearDown();
    }
    // Flattens the tree depth first into one string, with a dash per level, so one comparison
    // checks texts, order and nesting: A holding B holding C gives "A,-B,--C".
    static QString tree(const QTreeWidget& t) {
        QStringList out;
        // The type is spelled out because the lambda calls itself, which a variable declared auto
        // could not do inside its own initializer.
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int depth) {
            out << QString(depth, u'-') + n->text(0);
            for (int i = 0; i < n->childCount(); ++i) walk(n->child(i), depth + 1);
        };
        for (int i = 0; i < t.topLevelItemCount(); ++i) walk(t.topLevelItem(i), 0);
        return out.join(u',');
    }
};

TEST_F(FinanceBrowser, BudgetLinesStandUnderTheFormulaLinesThatTotalThem) {
    exec(QStringLiteral("INSERT INTO 预算计划 (计划编号, 部门代号, 年度, 审核通过, 审核完成日期) VALUES ('B1', 'D1', ?, 1, ?)"),
         {QDate::currentDate().year(), QDate(2020, 1, 1)});
    // 6600 and 6603 are filed under 别类 while the tree is asked for 办公. 6600 still has to show,
    // because it totals 6605; 6603 has to stay out, because it neither has the category nor totals
    // a line that does.
    for (auto [code, name, category] : std::initializer_list<std::array<const char*, 3>>{
             {"6600", "费用合计", "别类"}, {"6601", "办公费", "办公"}, {"6602", "差旅费", "办公"}, {"6603", "车费", "别类"},
             {"6604", "电费", "办公"}, {"6605", "小计", "办公"}}) {
        addSubject(QString::fromUtf8(code), QString::fromUtf8(name));
        exec(QStringLiteral("INSERT INTO 科目类别对应科目 (科目代号, 类别) VALUES (?, ?)"),
             {QString::fromUtf8(code), QString::fromUtf8(category)});
    }
    // 1 = R5E + R6E (another category), 5 = R2E + R3E, 4 stands alone,
    // 6 = R11E, which does not take line 1.
    exec(QStringLiteral("INSERT INTO 预算详细 (计划编号, 科目代码, 序, 公式) VALUES ('B1', '6600', 1, 'R5E+R6E'), "
                        "('B1', '6601', 2, NULL), ('B1', '6602', 3, NULL), ('B1', '6604', 4, NULL), ('B1', '6605', 5, 'R2E+R3E'), "
                        "('B1', '6603', 6, 'R11E')"));
    // The window is not shown. Its inputs are set by hand and must be in place before
    // LoadSubjectTree: the department code in tag, then the nature and the category in Text1Tag.
    auto& b = platform::form<Browser>();
    b.tag = QStringLiteral("D1");
    b.Text1Tag = {QStringLiteral("预算"), QStringLiteral("办公")};
    b.LoadSubjectTree();
    EXPECT_EQ(tree(*b.TreeView1), "6600 费用合计,-6605 小计,--6601 办公费,--6602 差旅费,6604 电费");
}

TEST_F(FinanceBrowser, SubjectsComeUnderTheirAncestorsAndThePickGoesToThePaymentWindow) {
    // Just 660101 and 660102 are both 非预算 and mapped to 办公费. 66 and 6601 carry 非预算 0 and appear
    // merely as ancestors, and 1001 drops out because it is mapped to 差旅费.
    exec(QStringLiteral("INSERT INTO 财务科目 (科目代号, 科目名称, 上级科目代号, 非预算, 费用类别) VALUES "
                        "('66', '费用', NULL, 0, NULL), ('6601', '管理 费用', '66', 0, NULL), "
                        "('660101', '办公 用品', '6601', 1, '办公费'), ('660102', '其他用品', '6601', 1, NULL), "
                        "('1001', '现金', NULL, 1, NULL)"));
    exec(QStringLiteral("INSERT INTO 科目类别对应科目 (科目代号, 类别) VALUES ('660101', '办公费'), ('660102', '办公费'), "
                        "('1001', '差旅费')"));
    addCategory(QStringLiteral("办公费"));
    addContract(QStringLiteral("HT-1"));
    addPlanRow(QStringLiteral("HT-1"), QDate::currentDate().addMonths(1), QStringLiteral("100"));
    testsupport::Modals modals;
    // The handlers are used in the order the modal windows open. Clicking Command5 opens the
    // browser, so the second handler runs inside that click, and the checks on Text10 and Text9
    // see the finished pick.
    modals.then([&](platform::Form& f) {
        auto& w = static_cast<frm合同付款处理&>(f);
        EXPECT_EQ(w.Combo3->currentText(), "办公费");
        w.Combo2->setCurrentIndex(1);  // 非预算, kept from the defaults' subject
        w.Command5->click();
        EXPECT_EQ(w.Text10->text(), "660102");
        EXPECT_EQ(w.Text9->text(), "其他用品");
        w.Command2->click();
    }).then([&](platform::Form& f) {
        auto& b = static_cast<Browser&>(f);
        EXPECT_EQ(tree(*b.TreeView1), "66 费用,-6601 管理 费用,--660101 办公 用品,--660102 其他用品");
        EXPECT_EQ(b.TreeView1->currentItem()->text(0), "660101 办公 用品");  // preselected
        EXPECT_EQ(b.Text1[1]->text(), "办公 用品");  // the name as handed in
        auto* other = b.TreeView1->node(QStringLiteral("660102 K"));
        b.TreeView1->setCurrentItem(other);
        // Selecting an item from code is not a mouse click, so the click handler is called
        // directly before Command1 confirms the choice.
        b.TreeView1_NodeClick(other);
        b.Command1->click();
    });
    payments::openPaymentWindow({QStringLiteral("HT-1"), QStringLiteral("1"), QStringLiteral("保洁"), QStringLiteral("100"),
                                 QStringLiteral("0200 物业部"), QStringLiteral("660101"), QStringLiteral("0105 财务部"),
                                 QStringLiteral("0105"), QString(), QString(), QString()});
}

TEST_F(FinanceBrowser, EmptyTextAndNullSuperiorsAreTopLevelAndCyclesEndTheNesting) {
    // 66 has an empty-text superior; 7701 and 7702 name each other.
    exec(QStringLiteral("INSERT INTO 财务科目 (科目代号, 科目名称, 上级科目代号, 其他) VALUES "
                        "('66', '费用', '', 0), ('6601', '管理费用', '66', 1), ('1001', '现金', '', 1), "
                        "('1002', '银行', NULL, 1), ('7701', '甲', '7702', 1), ('7702', '乙', '7701', 1)"));
    exec(QStringLiteral("INSERT INTO 科目类别对应科目 (科目代号, 类别) VALUES ('6601', '办公费'), ('1001', '办公费'), "
                        "('1002', '办公费'), ('7701', '办公费'), ('7702', '办公费')"));
    auto& b = platform::form<Browser>();
    // No department tag and no budget plan are needed for this nature: the tree comes from the
    // subjects and their category mapping. 66 has 其他 0 and shows as the parent of 6601.
    b.Text1Tag = {QStringLiteral("其他"), QStringLiteral("办公费")};
    EXPECT_NO_THROW(b.LoadSubjectTree());
    // 7701 and 7702 each name the other as superior, so following superiors without a stop would
    // not end. The loop is cut at 7701, which stands at the top with 7702 beneath it, and each
    // appears once.
    EXPECT_EQ(tree(*b.TreeView1), "1001 现金,1002 银行,66 费用,-6601 管理费用,7701 甲,-7702 乙");
}
