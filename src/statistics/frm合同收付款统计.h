#pragma once
// Receipt and payment statistics: for the departments ticked in the tree and
// a range of plan dates, the planned receipts (first tab) or payments (second
// tab), one row per plan line, against what was received or paid.
#include "platform/controls_fwd.h"
#include "platform/form.h"

class frm合同收付款统计 : public platform::Form {
public:
    frm合同收付款统计();

    // Form.Activate: maximises the window.
    void activate() override;

    QTabWidget* SSTab1 = nullptr;
    platform::FlexGrid* MSFlexGrid1 = nullptr;  // receipts
    platform::FlexGrid* MSFlexGrid2 = nullptr;  // payments
    QFrame* Picture3 = nullptr;
    QPushButton* Command5 = nullptr;  // 统计条件
    QPushButton* Command2 = nullptr;  // 输出EXCEL
    QPushButton* Command4 = nullptr;  // 退出
    QFrame* Picture2 = nullptr;       // condition panel
    QLabel* Label5 = nullptr;
    QCheckBox* Check1 = nullptr;      // 全部
    platform::KeyedTree* TreeView1 = nullptr;
    platform::DatePicker* DTPicker1 = nullptr;
    platform::DatePicker* DTPicker2 = nullptr;
    QPushButton* Command1 = nullptr;  // 统计
    QPushButton* Command3 = nullptr;  // 关闭
    QStatusBar* StatusBar1 = nullptr;

    void LoadDeptTree();
    // Shows its own failure; the window opens with the nodes added before it.
    void LoadScopedDeptTree();
    void ReceiptStat();
    void PaymentStat();
    void Check1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool openFailed_ = false;  // its load met an error: it does not open
    void centreConditionPanel();

    void buildControls();
    bool tickedDepartments(QStringList& codes);
    void showError(const std::exception& e);
};
