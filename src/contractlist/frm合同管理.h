#pragma once
// The contract list: the contracts of one department, or of all departments
// for a post with the right, under the filter panel's eight filters; the hub
// from which the per-contract windows are opened for the selected row. A
// window that writes a contract announces it (contract_changes.h) and the
// list reads that contract's rows again; the contract record calls
// Command1_Click to reload the list.
#include <QPoint>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "contractlist/contract_list_query.h"
#include "contractlist/department_tree.h"
#include "platform/controls_fwd.h"
#include "platform/form.h"

namespace contractlist {

// Connects the list to the contract record, whose 退出 asks it to reload;
// the program calls it once at start.
void wire();
}  // namespace contractlist

class frm合同管理 : public platform::Form {
public:
    frm合同管理();
    ~frm合同管理() override;

    // Form.Activate: maximises the window; the first time it also builds the
    // tree, selects the user's department, looks up the all-departments
    // right and loads the list.
    void activate() override;

    // Reloads the list with the current filter, scope and department and
    // hides the filter panel.
    void Command1_Click();
    // The code-and-name text of a department in the tree; "" when it is not
    // there.
    QString 显示部门(const QString& code) const;

    // The criteria the filter panel, the switch and the department box give.
    contractlist::ListCriteria criteria() const;
    // Texts of one grid row.
    contractlist::RowCells rowCells(int row) const;

    // Header and department box.
    QLabel* Label3 = nullptr;                // " 合同列表"
    std::array<QLabel*, 4> Label1{};         // 0 "所属部门", 2 the count, 3 "天数范围"
    QLineEdit* Text1 = nullptr;              // the department: code and name
    QString Text1Tag;                        // its code
    QPushButton* Command12 = nullptr;        // "…": the tree drop-down
    platform::KeyedTree* TreeView1 = nullptr;
    QCheckBox* Check1 = nullptr;             // 所有部门的合同
    QPushButton* Command6 = nullptr;         // 合同筛选
    QPushButton* Command13 = nullptr;        // 快速查找
    platform::FlexGrid* MSFlexGrid1 = nullptr;

    // Button bar.
    QFrame* Picture1 = nullptr;
    QPushButton *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr, *Command5 = nullptr,
                *Command7 = nullptr, *Command8 = nullptr, *Command9 = nullptr, *Command10 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 8> StatusPanels{};  // panels 1 to 8

    // Filter panel.
    QFrame* Picture2 = nullptr;
    QLabel* Label5 = nullptr;
    std::array<QRadioButton*, 4> Option3{};
    std::array<QRadioButton*, 2> Option1{};
    QRadioButton* Option4 = nullptr;  // 签约中
    QRadioButton* Option2 = nullptr;  // 全部
    QLineEdit* Text2 = nullptr;       // day count
    QGroupBox* Frame2 = nullptr;
    std::array<QRadioButton*, 3> Option5{};
    platform::DatePicker* DTPicker1 = nullptr;  // from
    platform::DatePicker* DTPicker2 = nullptr;  // to
    QPushButton* Command1 = nullptr;   // 确定
    QPushButton* Command11 = nullptr;  // 关闭

    // Quick-find panel.
    QFrame* Picture3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* Text3 = nullptr;
    QListWidget* List1 = nullptr;
    QPushButton* Command14 = nullptr;  // 查找
    QPushButton* Command15 = nullptr;  // 关闭
    QPushButton* Command16 = nullptr;  // 查下一个
    std::array<QToolButton*, 1> Image1{};

    // Handlers, public so that the program's other windows and tests reach
    // them as the classic window's were reached.
    // Reloads the grid; the contract that was current stays current while
    // the list still holds it.
    bool LoadContractList();  // false after a failure, which is shown
    void LoadDepartmentTree();
    void MSFlexGrid1_Click();
    void TreeView1_NodeClick(QTreeWidgetItem* node);
    void TreeView1_DblClick();
    void Check1_Click();
    void Command2_Click();   // 修改/查看
    void Command3_Click();   // 新增
    void Command4_Click();   // 关闭
    void Command5_Click();   // 删除
    void Command6_Click();   // 合同筛选
    void Command7_Click();   // 合同付款处理 / 合同收款处理
    void Command8_Click();   // 合同履行计划
    void Command9_Click();   // 合同到期/中止处理 (hidden)
    void Command10_Click();  // 输出EXCEL
    void Command11_Click();
    void Command12_Click();
    void Command13_Click();  // open the quick find
    void Text3_Change();
    void Command14_Click();  // 查找
    void Command16_Click();  // 查下一个
    void Command15_Click();  // close the quick find
    void MSFlexGrid1_MouseDown(int button, int shift, int x, int y);

    const contractlist::DepartmentTree& departmentTree() const { return tree_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildFilterPanel();
    void buildQuickFind();
    void connectHandlers();
    void optionClicked(QRadioButton* option);
    void showFound(int row);
    bool hasContracts() const;
    // The contract number of the current row; empty when the list is.
    QString currentContract() const;
    // `afterSave` when the list follows a deletion just saved, which a
    // session lost under the read does not make look unsaved.
    bool LoadContractList(const QString& keep, bool afterSave = false);
    // After a press on a header: the row the sort left current becomes the
    // selected row again.
    void keepSortedRow();
    // Cuts the grid to its header row; no count stands under it.
    void cutList();
    void updateClock();
    // Another window wrote the contract: its rows show it as stored now.
    void contractChanged(const QString& number);

    bool activated_ = false;  // the first activation ran to its end
    contractlist::DepartmentTree tree_;
    std::unique_ptr<platform::ColumnFitter> fitter_;
    int lastFound_ = 1;
    int counted_ = -1;  // the rows the count label counts; -1 when it shows none
    // What the rows shown were read for; none while the grid shows none.
    std::optional<contractlist::ListCriteria> listed_;
    int sortedRow_ = -1;  // the row a press on a header left current; -1 after other presses
    bool dragging_ = false;
    QPoint dragFrom_;
    QTimer* clock_ = nullptr;
    int contractChanges_ = 0;  // the handle it listens to contract changes by
};
