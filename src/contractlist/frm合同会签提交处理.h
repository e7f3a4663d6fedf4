#pragma once
// The countersign route editor: the approval route of one contract whose
// type has none, proposed from the type and edited step by step, then
// submitted (提交确定) or left (退出).
#include <QList>
#include <QString>
#include <array>

#include "contractlist/countersign_route.h"
#include "platform/controls_fwd.h"
#include "platform/form.h"

namespace contractlist {

// What the contract record hands over when it submits a contract along a
// route of its own.
struct CountersignOpening {
    QString number;    // 合同编号
    QString name;      // 合同名称
    QString typeText;  // type code, a blank, type name
};

// Opens the editor modally the way the contract record does: tag "合同信息",
// the department tree as the contract list shows it (read afresh, whether or
// not the list is open), the three contract fields. Returns when the editor
// has closed: true when the route was submitted. The record then sets its
// buttons for a submitted contract and reloads it. A failure to read the
// departments is shown and opens nothing.
bool openCountersignEditor(const CountersignOpening& o);

}  // namespace contractlist

class frm合同会签提交处理 : public platform::Form {
public:
    enum Col { ColNo = 0, ColDept = 1, ColPost = 2, ColHolder = 3, ColDecision = 4 };

    frm合同会签提交处理();

    // Builds the proposed route (Form.Activate).
    void activate() override;

    // The department's posts in Combo1; false, having shown the failure, when
    // they could not be read, Combo1 then left empty.
    bool 岗位列表(const QString& deptCode);

    std::array<QLineEdit*, 3> Text1{};  // number, name, type text
    platform::KeyedTree* TreeView1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QCheckBox* Check1 = nullptr;  // 决策权
    QCheckBox* Check2 = nullptr;  // 平行会签
    platform::FlexGrid* MSFlexGrid1 = nullptr;
    QPushButton* Command1 = nullptr;  // 添加 / 修改确定
    QPushButton* Command2 = nullptr;  // 删除
    QPushButton* Command3 = nullptr;  // 提交确定
    QPushButton* Command4 = nullptr;  // 退出
    std::array<QPushButton*, 2> Command5{};  // ↑ ↓

    void TreeView1_NodeClick(QTreeWidgetItem* node);
    void MSFlexGrid1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Check2_Click();
    void Command5_Click(int index);

    // The steps in grid order.
    QList<contractlist::CountersignStep> steps() const;
    int stepCount() const;

    // Set by the opener; true once a submission has been stored.
    bool* submitted = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildControls();
    void connectHandlers();
    void appendStep(const contractlist::CountersignStep& s);
    void renumber();
    void highlightRow();
};
