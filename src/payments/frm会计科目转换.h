#pragma once
// Maintenance of the invoice-to-accounting subject mappings (票据科目转换).
#include <QString>
#include <array>

#include "platform/controls_fwd.h"
#include "platform/form.h"

namespace payments {
// The accounting subject browser's way in: the picked subject goes to Text3
// as code, a blank, name, when the window is loaded.
void takeAccountingSubject(const QString& code, const QString& name);
}  // namespace payments

class frm会计科目转换 : public platform::Form {
public:
    frm会计科目转换();

    platform::ListBox* List1 = nullptr;
    QLineEdit* Text1 = nullptr;       // 发票科目代号
    QLineEdit* Text2 = nullptr;       // 发票科目名称
    QLineEdit* Text3 = nullptr;       // 会计科目: code, a blank, name
    QPlainTextEdit* Text4 = nullptr;  // 备注
    QPushButton* Command1 = nullptr;  // 新增 / 取消
    QPushButton* Command2 = nullptr;  // 确定
    QPushButton* Command3 = nullptr;  // 删除
    QPushButton* Command4 = nullptr;  // 退出
    QPushButton* Command5 = nullptr;  // opens the accounting subject browser
    std::array<QLabel*, 7> StatusBar1{};

    bool LoadSubjectMap();  // false after a failure, which is shown
    void List1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command5_Click();

    bool newEntry() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void loadSubjectMap();  // throws
    void showEntry();       // the selected entry in the boxes; throws
    // After a save or deletion: the list read again; a failure is told in
    // words that do not take the change back, and the window, out of date,
    // closes (false).
    bool reloadAfterSaved(const QString& done);
    bool openFailed_ = false;  // its load met an error: it does not open
    void clearBoxes();
    QString selectedCode() const;
    // Selects the entry the boxes show again, or none while they show none.
    void selectShownEntry();
    int shownRow_ = -1;  // the list row whose entry the boxes show; -1 for none
};
