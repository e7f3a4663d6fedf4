#pragma once
// The bill query: the bills the user's department issued against one receipt
// contract, each with its state; the selected bill's payer, totals and item
// lines; its void, reopen and the receipt of a pre-issued bill; the view of
// the electronic invoice that replaced it and a new request for an
// electronic bill whose invoice was not issued.
#include <QList>
#include <QString>
#include <array>

#include "billquery/bill_query.h"
#include "platform/controls_fwd.h"
#include "platform/form.h"

namespace billquery {
// Opens the bill query modally for a contract, as the receipt window's
// 已开票据查询 does; the window is unloaded when it closes.
void openBillQuery(const QString& contractNumber);
}  // namespace billquery

class frm票据查询 : public platform::Form {
public:
    frm票据查询();
    ~frm票据查询() override;

    // Item grid columns.
    enum Col { ColItem = 0, ColSummary, ColUnit, ColQuantity, ColPrice, ColAmount, ColRate, ColTax, ColStripe, ColSubject };

    // The tag of Label2(0): the contract the window was opened for.
    QString contractNumber() const;
    void setContractNumber(const QString& number);

    // Form.Activate.
    void activate() override;
    // False, having shown the failure, when the bills could not be read.
    bool LoadBillList();
    void ShowEInvoice(const QString& book, const QString& number);
    void ShellOpenFile(const QString& fileOrAddress);
    // `why`: the reason no answer came, when none did.
    bool RequestEInvoiceReissue(const QString& number, QString* why = nullptr);

    // The bill of the selected entry, or nullptr.
    const billquery::ListedBill* selectedBill() const;

    platform::ListBox* List1 = nullptr;
    QFrame* Picture1 = nullptr;
    std::array<QLabel*, 10> Label2{};
    platform::FlexGrid* MSFlexGrid1 = nullptr;
    QComboBox* Combo1 = nullptr;  // 作废原因
    QFrame* Picture2 = nullptr;   // receipt strip
    platform::ComboBox* Combo2 = nullptr;       // 收款方式
    platform::DatePicker* DTPicker1 = nullptr;  // 收款日期
    platform::ComboBox* Combo3 = nullptr;       // 收款人
    QPushButton* Command3 = nullptr;   // 票据重开
    QPushButton* Command1 = nullptr;   // 票据作废
    QPushButton* Command2 = nullptr;   // 预开发票收款确认
    QPushButton* Command13 = nullptr;  // 电子票补开
    QPushButton* Command14 = nullptr;  // 查看电子发票
    QPushButton* Command4 = nullptr;   // 退出
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 7> StatusPanels{};

    // One record per entry of List1, at the same index.
    QList<billquery::ListedBill> ListedBills;

    void List1_Click();
    // The selected bill shown; false, having shown the failure, when its
    // lines could not be read: the pane then keeps the bill it showed, whole,
    // and the list goes back to it.
    bool showSelected();
    void Command1_Click();  // 票据作废
    void Command3_Click();  // 票据重开
    void Command2_Click();  // 预开发票收款确认
    void Command13_Click();  // 电子票补开
    void Command14_Click();  // 查看电子发票
    void Command4_Click();   // 退出

protected:
    bool queryUnload() override;

private:
    void build();
    void load();
    // The opening's reads, the bills with the load's lists: false, having
    // shown the failure, when any could not be read.
    bool openBills();
    void clearList();
    void fillList(const QList<billquery::ListedBill>& bills);
    // The selected bill shown, its lines read.
    void showBill(const QList<billquery::BillLine>& lines);
    void updateClock();
    void clearBill();
    void showLines(const QList<billquery::BillLine>& lines);
    void setBillButtons(const billquery::BillButtons& b);
    void rewriteSelected();

    friend void billquery::openBillQuery(const QString&);
    bool requestRunning_ = false;  // a reissue waits for the service
    int shownRow_ = -1;            // the entry the pane shows, -1 for none
    // A mouse press that moves the selection shows the bill already; the
    // click that ends it does not read it again.
    int changedTo_ = -1;
    bool clickShown_ = false;
    QTimer* clock_ = nullptr;
};
