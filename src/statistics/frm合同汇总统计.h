#pragma once
// Summary statistics: contracts counted and totalled by department,
// counterparty or type for the chosen departments, types, states,
// counterparties and date ranges, with a drill-down to the contracts behind
// each summary row.
#include <QStringList>
#include <initializer_list>

#include "platform/controls_fwd.h"
#include "platform/form.h"
#include "statistics/summary_rules.h"

namespace db {
class Reads;
}

class frm合同汇总统计 : public platform::Form {
public:
    frm合同汇总统计();

    // Form.Activate: maximises the window.
    void activate() override;

    // Window-level values.
    bool AllDepartmentsRight = false;
    // The chosen states and counterparties, each name whole (a name may hold
    // a comma or a quote).
    QStringList StatusList;
    QStringList CounterpartyList;
    statistics::SummaryConditions SummaryConditions;

    platform::FlexGrid* MSFlexGrid1 = nullptr;  // summary
    QFrame* Frame3 = nullptr;
    QPushButton* Command1 = nullptr;  // 统计条件
    QPushButton* Command3 = nullptr;  // 输出到Excel
    QPushButton* Command2 = nullptr;  // 退出
    QStatusBar* StatusBar1 = nullptr;
    QLabel* Panels[3] = {};

    // Condition panel.
    QFrame* Picture7 = nullptr;
    QCheckBox* Check4 = nullptr;  // 下级联动
    QCheckBox* Check1 = nullptr;  // 全部 (departments)
    platform::KeyedTree* TreeView1 = nullptr;
    QCheckBox* Check2 = nullptr;  // 全部 (types)
    platform::KeyedTree* TreeView2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QRadioButton *Option1 = nullptr, *Option2 = nullptr, *Option3 = nullptr;
    QCheckBox* Check3 = nullptr;  // 合同状态
    QLineEdit* Text3 = nullptr;
    QPushButton* Command14 = nullptr;
    QCheckBox* Check6 = nullptr;  // 起始日期
    QCheckBox* Check9 = nullptr;  // 终止日期
    platform::DatePicker *DTPicker1 = nullptr, *DTPicker2 = nullptr, *DTPicker3 = nullptr, *DTPicker4 = nullptr;
    QCheckBox* Check7 = nullptr;  // 对方单位
    QLineEdit* Text1 = nullptr;
    QPushButton* Command12 = nullptr;
    QPushButton* Command10 = nullptr;  // 确定
    QPushButton* Command9 = nullptr;   // 关闭
    QGroupBox* Frame4 = nullptr;       // 选择合同状态
    QListWidget* List1 = nullptr;
    QCheckBox* Check5 = nullptr;       // 全选
    QPushButton* Command11 = nullptr;  // 确定
    QPushButton* Command13 = nullptr;  // 取消
    QGroupBox* Frame2 = nullptr;       // 选择对方单位
    QListWidget* List2 = nullptr;
    QLineEdit* Text2 = nullptr;        // 模糊查找
    QPushButton* Command6 = nullptr;   // 确定

    // Drill-down.
    QPushButton* Command5 = nullptr;  // … over the summary
    QFrame* Picture2 = nullptr;
    QLabel* Label6 = nullptr;
    platform::FlexGrid* MSFlexGrid2 = nullptr;
    QPushButton* Command7 = nullptr;  // … over the detail
    QPushButton* Command8 = nullptr;  // 导出明细
    QPushButton* Command4 = nullptr;  // 关闭

    void LoadDeptTree();
    // Shows its own failure; the load goes on with the nodes added before it.
    void LoadScopedDeptTree();
    // Each adds its read to `reads`, filling its control once they ran.
    void 合同类型列表(db::Reads& reads);
    void 子节点联动(QTreeWidgetItem* node, platform::KeyedTree& tree);

    void Check1_Click();
    void Check2_Click();
    void Check3_Click();
    void Check5_Click();
    void Check6_Click();
    void Check7_Click();
    void Check9_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();
    void Command10_Click();
    void Command11_Click();
    void Command12_Click();
    void Command13_Click();
    void Command14_Click();
    void Text2_Change();
    void MSFlexGrid1_Click();
    void MSFlexGrid2_Click();
    void MSFlexGrid2_DblClick();
    void TreeView_NodeCheck(QTreeWidgetItem* node, platform::KeyedTree& tree);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildConditionPanel();
    void fitDatePickers(std::initializer_list<QWidget*> toLabels, QWidget* title);
    void buildDetailPanel();
    void fillStates(db::Reads& reads);
    void fillCounterparties(db::Reads& reads);
    void placePicker(QGroupBox* picker, QLineEdit* above);
    void showLoadError(const std::exception& e);
    void showRunError(const std::exception& e);
    void placeButton(platform::FlexGrid& grid, QPushButton* button);
    void placeDetailPanel();
    void openDetailRow();

    bool cascading_ = false;
    bool openFailed_ = false;  // its load met an error: it does not open
};
