#pragma once
// The route modification window: the stored approval route of one contract
// (the window's tag) changed while the approval is under way. The leading
// steps already passed (their count in the tag of Text13) keep their place.
#include <QString>
#include <array>
#include <memory>

#include "platform/controls_fwd.h"
#include "platform/form.h"

namespace contractlist {
class RouteDepartmentTree;
// Prepares the window for a contract and the count of its passed steps and
// shows it as a dialog; returns when it closes.
void openRouteModification(const QString& number, int passedSteps);
}  // namespace contractlist

class frm合同流转路径修改 : public platform::Form {
public:
    enum Col { ColNo = 0, ColNumber = 1, ColDept = 2, ColPost = 3, ColDecision = 4, ColStep = 5, ColMode = 6,
               ColId = 7 };

    frm合同流转路径修改();
    ~frm合同流转路径修改() override;

    // Rebuilds the tree, reloads the grid and takes the route mode.
    void activate() override;

    // Department tree procedures.
    void DataToTreeView();
    void 寻找上级(const QString& deptCode);

    QLineEdit* Text13 = nullptr;  // department of the step to add
    QString Text13Tag;            // the passed-step count
    QPushButton* Command3 = nullptr;
    platform::KeyedTree* TreeView1 = nullptr;
    QComboBox* Combo5 = nullptr;
    QCheckBox* Check1 = nullptr;  // 单级流转
    QCheckBox* Check2 = nullptr;  // 决策权
    QLineEdit* Text14 = nullptr;  // 环节序号, unused
    platform::FlexGrid* MSFlexGrid1 = nullptr;
    std::array<QPushButton*, 2> Command32{};  // ↑ ↓
    QPushButton* Command6 = nullptr;          // 添加
    QPushButton* Command8 = nullptr;          // 删除

    void Command3_Click();
    void TreeView1_DblClick();
    void Text13_Change();
    void Command6_Click();
    void Command8_Click();
    void Command32_Click(int index);
    void MSFlexGrid1_Click();

    // A step row lies among the passed ones.
    bool isPassed(int row) const;
    int stepCount() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildControls();
    void connectHandlers();
    void LoadRouteGrid();
    int passedCount() const;
    void fitRow(int r);
    void selectWhole(int r);
    void showNewNodes(int from);

    std::unique_ptr<contractlist::RouteDepartmentTree> tree_;  // what TreeView1 shows
};
