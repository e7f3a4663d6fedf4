#pragma once
// Ending one contract: completed at expiry or terminated early, with the
// termination data, the write-off of untouched plan rows, and a renewal
// contract starting on the termination date. The contract list opens it
// modally; told that the contract changed, it shows the new date and state.
#include <array>

#include "platform/controls_fwd.h"
#include "platform/form.h"

namespace statistics {
// The contract list's hand-off: the window for the contract, shown modally.
void openExpiryHandling(const QString& number, const QString& name);
}

class frm合同到期处理 : public platform::Form {
public:
    frm合同到期处理();

    // Form.Activate: fills the window from the contract in Text1(0).
    void activate() override;

    // Text1(0) number, (1) name, (2) 生效日期, (3) 终止日期, (4) 余款, (5) 已付.
    std::array<QLineEdit*, 6> Text1{};
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QComboBox* Combo1 = nullptr;  // 终止类型
    platform::DatePicker* DTPicker1 = nullptr;  // 中止日期
    QCheckBox* Check2 = nullptr;  // 合同续签
    QPushButton* Command3 = nullptr;  // 续签合同
    QPlainTextEdit* Text2 = nullptr;  // 中止原因
    QComboBox* Combo2 = nullptr;  // 违约金处理
    QLineEdit* Text3 = nullptr;   // 违约金
    platform::DatePicker* DTPicker2 = nullptr;  // 违约金收/付日期
    QLabel* Label1_8 = nullptr;
    QCheckBox* Check1 = nullptr;  // 余款勾销
    QPushButton* Command1 = nullptr;  // 确定
    QPushButton* Command2 = nullptr;  // 退出

    void Check2_Click();
    // Whether a renewal may be made now (throws).
    void offerRenewal();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildControls();
    void showError(const std::exception& e);
};
