#pragma once
// The contract browse window: one contract's register fields, its receipt or
// payment plan and its performance nodes, read only. The opener sets the
// contract number (Text1) and the department whose suppliers are listed (the
// tag of Text10).
#include <QString>

#include "platform/controls_fwd.h"
#include "platform/form.h"

namespace contractlist {
// Prepares the window for a contract and a department and shows it as a
// window of its own.
void openContractBrowse(const QString& number, const QString& deptCode);
}  // namespace contractlist

class frm合同信息浏览 : public platform::Form {
public:
    frm合同信息浏览();

    // Rebuilds the lists and fills everything from the database again.
    void activate() override;

    void LoadTypeAndSupplierLists();
    void ShowContractDetail();

    QTabWidget* SSTab1 = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr, *Text5 = nullptr,
              *Text6 = nullptr, *Text7 = nullptr, *Text8 = nullptr, *Text9 = nullptr, *Text10 = nullptr,
              *Text12 = nullptr;
    QPlainTextEdit* Text11 = nullptr;  // 主要条款
    QString Text10Tag;                 // the department code
    QComboBox *Combo1 = nullptr, *Combo2 = nullptr, *Combo3 = nullptr, *Combo4 = nullptr;
    QCheckBox* Check1 = nullptr;  // 合格供方
    platform::DatePicker *DTPicker1 = nullptr, *DTPicker2 = nullptr, *DTPicker3 = nullptr, *DTPicker4 = nullptr;
    platform::FlexGrid* MSFlexGrid1 = nullptr;  // plan
    QLabel* Label20 = nullptr;                  // plan totals
    platform::FlexGrid* MSFlexGrid2 = nullptr;  // performance nodes
    QPushButton* Command4 = nullptr;            // 关闭

    void Check1_Click();
    void Combo2_Click();
    void Command4_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    // The window is modeless and on its own: each time it becomes the
    // program's active window again it reads the contract again, except
    // when it comes back from a box it showed itself (a failed load would
    // otherwise come round for ever).
    void changeEvent(QEvent* e) override;

private:
    void buildControls();
    void connectHandlers();
    bool leftAway_ = false;     // deactivated since it was shown or last active
    bool leftForABox_ = false;  // ... by a modal box
};
