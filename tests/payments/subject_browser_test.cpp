// The accounting subject browser: the nested tree, what a click or an
// expansion shows, and the pick in each mode.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include "payment_seed.h"
#include "payments/frm会计科目浏览.h"
#include "payments/frm合同付款处理.h"
#include "platform/controls.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"

using namespace payseed;

// Opens the subject browser on a small 财务科目 table and checks the tree, the boxes beside it and
// what a pick does. Rows must be in the table before platform::form creates the window, since the
// tree is there as soon as the window is. The tag set on the window decides whether Command1 hands
// the subject to the payment window. TearDown unloads both windows and runs their deferred deletes
// while the database is still up.
class SubjectBrowser : public SchemaDbTest {
protected:
    using Window = frm会计科目浏览;
    void SetUp() override {
        SchemaDbTest::SetUp();
        // 660101 is inserted ahead of its superior 6601, so the nesting cannot lean on the order
        // in which the rows were stored.
        exec(QStringLiteral("INSERT INTO 财务科目 (科目代号, 科目名称, 上级科目代号) VALUES "
                            "('660101', '办公 用品', '6601'), ('6601', '管理费用', ''), ('1001', '库存现金', NULL), "
                            "('660102', '差旅费', '6601'), ('66010101', '纸张', '660101')"));
    }
    void TearDown() override {
        platform::unloadForm<Window>();
        platform::unloadForm<frm合同付款处理>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SchemaDbTest::TearDown();
    }
    // Direct children only: the deeper level is checked by a second call on the child.
    static QStringList children(const QTreeWidgetItem* n) {
        QStringList out;
        for (int i = 0; i < n->childCount(); ++i) out << n->child(i)->text(0);
        return out;
    }
};

TEST_F(SubjectBrowser, SubjectsNestUnderTheirSuperiorsAndTheFirstIsShown) {
    auto& w = platform::form<Window>();
    ASSERT_EQ(w.TreeView1->topLevelItemCount(), 2);
    EXPECT_EQ(w.TreeView1->topLevelItem(0)->text(0), "1001 库存现金");
    const auto* fees = w.TreeView1->topLevelItem(1);
    EXPECT_EQ(children(fees), (QStringList{"660101 办公 用品", "660102 差旅费"}));
    EXPECT_EQ(children(fees->child(0)), (QStringList{"66010101 纸张"}));
    EXPECT_FALSE(fees->isExpanded());
    // The first subject fills the boxes without a click, while the tree itself is still folded.
    EXPECT_EQ(w.Text1[0]->text(), "1001");
    EXPECT_EQ(w.Text1[1]->text(), "库存现金");
}

TEST_F(SubjectBrowser, InThePaymentModeTheExpandedSubjectIsHandedOnWithTheFirstWordOfItsName) {
    auto& payment = platform::form<frm合同付款处理>();
    auto& w = platform::form<Window>();
    w.tag = QStringLiteral("合同付款");
    // A node's key is its subject code behind a $. Each expansion puts its own subject in the
    // boxes, so the later one, 660101, is what Command1 hands on.
    w.TreeView1->node(QStringLiteral("$660101"))->parent()->setExpanded(true);  // shows 6601
    w.TreeView1->node(QStringLiteral("$660101"))->setExpanded(true);
    EXPECT_EQ(w.Text1[0]->text(), "660101");
    w.Command1->click();
    // The pick unloads the browser, so w must not be used from here on; the checks go through
    // payment.
    EXPECT_EQ(platform::loadedForm<Window>(), nullptr);
    EXPECT_EQ(payment.Text10->text(), "660101");
    // The name 办公 用品 is cut at its first blank.
    EXPECT_EQ(payment.Text9->text(), "办公");
}

TEST_F(SubjectBrowser, TheMappingModePicksNothingAndNoSelectionKeepsTheWindowOpen) {
    auto& payment = platform::form<frm合同付款处理>();
    auto& w = platform::form<Window>();
    w.tag = QStringLiteral("会计科目转换");
    // With no current node there is nothing to pick, and the click leaves the window as it was.
    w.TreeView1->setCurrentItem(nullptr);
    w.Command1->click();
    EXPECT_NE(platform::loadedForm<Window>(), nullptr);
    w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(0));
    w.Command1->click();
    EXPECT_EQ(platform::loadedForm<Window>(), nullptr);
    // The payment window is open too and still receives nothing, because the tag names the mapping
    // mode.
    EXPECT_TRUE(payment.Text10->text().isEmpty());
}

TEST_F(SubjectBrowser, SuperiorsThatComeBackToThemselvesEndTheNesting) {
    // 11 and 22 name each other as superior; 33 names itself.
    exec(QStringLiteral("INSERT INTO 财务科目 (科目代号, 科目名称, 上级科目代号) VALUES ('11', '甲', '22'), ('22', '乙', '11'), "
                        "('33', '丙', '33')"));
    auto& w = platform::form<Window>();
    // Five seeded subjects and three new ones: each appears exactly once, so the loop neither
    // repeats a subject nor loses it.
    EXPECT_EQ(w.TreeView1->nodeCount(), 8);
    const auto* a = w.TreeView1->node(QStringLiteral("$11"));
    const auto* b = w.TreeView1->node(QStringLiteral("$22"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->parent(), nullptr);
    // Neither 11 nor 22 can be reached from a top subject, so one of them has to become one: 11
    // goes to the top and 22 hangs below it. 33 goes to the top in the same way.
    EXPECT_EQ(b->parent(), a);
    EXPECT_EQ(w.TreeView1->node(QStringLiteral("$33"))->parent(), nullptr);
}
