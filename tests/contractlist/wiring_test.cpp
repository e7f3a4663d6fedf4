// What the contract list wires: the countersign editor behind the contract
// record's own-route submission, and the list's own rows kept up with what
// other windows write.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "contract/approval_route.h"
#include "contract/record_fixture.h"
#include "contractlist/contract_list_query.h"
#include "contractlist/department_tree.h"
#include "contractlist/frm合同会签提交处理.h"
#include "contractlist/frm合同管理.h"
#include "platform/controls.h"
#include "platform/grid.h"

using platform::Answer;
using Editor = frm合同会签提交处理;

namespace {

class ListWiring : public RecordDb {
protected:
    void SetUp() override {
        RecordDb::SetUp();
        insert("职能部门new", {{"职能部门编号", "0101"}, {"职能部门名称", "工程部"}});
        insert("职能部门new", {{"职能部门编号", "0102"}, {"职能部门名称", "财务部"}});
        insert("员工档案", {{"工号", "E2"}, {"姓名", "李四"}});
        insert("岗位信息new", {{"岗位代号", "F1"}, {"岗位名称", "会计"}, {"职能部门代号", "0102"}, {"工号", "E2"}});
        // Type 01 has no route of its own: the record asks for one.
        addContract(QStringLiteral("C1"));
        contract::routeEditorOpener() = nullptr;
        contractlist::wire();
    }
    void TearDown() override {
        platform::unloadForm<Editor>();
        platform::unloadForm<frm合同管理>();
        contract::routeEditorOpener() = nullptr;
        RecordDb::TearDown();
    }
};

TEST_F(ListWiring, TheRecordSubmitsThroughTheEditorAndTheListShowsTheSubmission) {
    // The list shows C1 among the contracts being signed.
    frm合同管理& list = platform::form<frm合同管理>();
    list.showChild();
    list.activate();
    list.Option4->setChecked(true);
    list.Command1_Click();
    int listRow = -1;
    for (int r = 1; r < list.MSFlexGrid1->rows(); ++r)
        if (list.MSFlexGrid1->textMatrix(r, contractlist::ColNumber) == u"C1") listRow = r;
    ASSERT_GE(listRow, 1);
    EXPECT_TRUE(list.MSFlexGrid1->textMatrix(listRow, contractlist::ColSubmitted).isEmpty());

    auto& record = openContract(QStringLiteral("C1"));
    ASSERT_EQ(record.Command9->text(), u"提交");
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("是否为审批通过"), Answer::No)
        .expect(QStringLiteral("是否采用自定义审批路径？"), Answer::Yes)
        .expect(QStringLiteral("没有设置01 维修合同的会签环节路径"));
    testsupport::Modals modals;
    modals.then([&](platform::Form& f) {
        auto& w = dynamic_cast<Editor&>(f);
        EXPECT_EQ(w.Text1[0]->text(), u"C1");
        // The departments are there to choose from.
        QTreeWidgetItem* finance = w.TreeView1->node(contractlist::departmentKey(QStringLiteral("0102")));
        ASSERT_NE(finance, nullptr);
        w.TreeView1->setCurrentItem(finance);
        w.TreeView1_NodeClick(finance);
        ASSERT_GE(w.Combo1->count(), 1);
        w.Combo1->setCurrentIndex(0);
        w.Command1->click();
        ASSERT_EQ(w.stepCount(), 1);
        w.Command3->click();
        if (platform::loadedForm<Editor>()) w.Command4->click();
    });
    record.Command9->click();
    EXPECT_TRUE(modals.allUsed());
    EXPECT_TRUE(boxes.allShown());

    EXPECT_FALSE(text(QStringLiteral("C1"), QStringLiteral("提交日期")).isEmpty());
    // The record shows a submitted contract: no more submitting, saving,
    // deleting or voiding.
    EXPECT_EQ(record.Command9->text(), u"流转情况");
    EXPECT_FALSE(record.Command2->isEnabled());
    EXPECT_FALSE(record.Command3->isEnabled());
    EXPECT_FALSE(record.Command10->isEnabled());
    // The list's row shows the submission time as stored.
    EXPECT_FALSE(list.MSFlexGrid1->textMatrix(listRow, contractlist::ColSubmitted).isEmpty());
    EXPECT_EQ(list.MSFlexGrid1->textMatrix(listRow, contractlist::ColState), text(QStringLiteral("C1"), QStringLiteral("合同状态")));
}

}  // namespace
