#pragma once
// The performance plan of one contract: its control nodes (stage,
// requirement, due date), added, changed and deleted in edit mode (tag
// "编辑"), and inspected one at a time in check mode (any other tag), where
// the completion, the checker and the check date of a node are recorded.
#include <QString>
#include <array>

#include "platform/controls_fwd.h"
#include "platform/form.h"

class frm合同履行计划 : public platform::Form {
public:
    // Edit grid columns; the check grid has 完成情况, 检查人 and 检查日期 after
    // 时间节点 and its ID in column 7.
    enum Col { ColNo = 0, ColStage = 1, ColRequirement = 2, ColDue = 3, ColEditId = 4,
               ColCompletion = 4, ColChecker = 5, ColCheckDate = 6, ColCheckId = 7 };

    frm合同履行计划();

    // Form.Activate: loads the nodes of the contract in Text4(0) into the
    // grid of the mode. Runs each time the window is shown.
    void activate() override;

    bool editMode() const { return tag == QStringLiteral("编辑"); }
    bool addMode() const;

    std::array<QLineEdit*, 2> Text4{};  // contract number, contract name
    QGroupBox* Frame1 = nullptr;

    // Edit mode.
    QGroupBox* Frame2 = nullptr;
    platform::FlexGrid* MSFlexGrid1 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLineEdit* Text1 = nullptr;       // 阶段
    QPlainTextEdit* Text2 = nullptr;  // 要求
    QLineEdit* Text3 = nullptr;       // 时间节点
    QPushButton* Command3 = nullptr;  // 新增 / 取消新增
    QPushButton* Command1 = nullptr;  // 确定
    QPushButton* Command4 = nullptr;  // 删除
    QPushButton* Command2 = nullptr;  // 关闭

    // Check mode.
    QFrame* Picture1 = nullptr;
    QGroupBox* Frame4 = nullptr;
    platform::FlexGrid* MSFlexGrid2 = nullptr;
    QGroupBox* Frame5 = nullptr;
    QPlainTextEdit* Text5 = nullptr;  // 完成情况
    QLineEdit* Text6 = nullptr;       // 检查人
    platform::DatePicker* DTPicker1 = nullptr;  // 检查日期
    QPushButton* Command5 = nullptr;  // 确定
    QPushButton* Command6 = nullptr;  // 退出

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void MSFlexGrid1_Click();
    void MSFlexGrid2_Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildControls();
    void connectHandlers();
    void enterAddMode();
    void highlight(platform::FlexGrid& grid);
    bool currentId(const platform::FlexGrid& grid, int idCol, long long& id) const;
};
