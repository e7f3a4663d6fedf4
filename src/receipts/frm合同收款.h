#pragma once
// The receipt window: the receipt plan rows of one receipt contract with
// what is received and outstanding on each; the user ticks rows, sets this
// receipt's amounts and, in the bill panel, describes the bill with charge
// items and VAT, chooses how it is made and finishes the receipt by printing
// it, recording it against a bill written by hand, or issuing an electronic
// invoice. The bill printers read the panel's controls and hand the issued
// bill back through the tag of Command16 (bill_windows.h).
#include <QDate>
#include <QHash>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "db/connection.h"
#include "platform/controls_fwd.h"
#include "platform/form.h"
#include "receipts/bill_windows.h"
#include "receipts/bill_choice.h"
#include "receipts/charge_items.h"
#include "receipts/receipt_plan.h"
#include "receipts/receipt_records.h"

namespace receipts {
// Opens the receipt window modally for a contract: its number, its name and
// its department as a code-and-name text.
void openReceipt(const QString& number, const QString& name, const QString& department);
// A bill printer's way back: the printed bill's key goes to Command16's tag
// when the receipt window is loaded.
void handBackBillKey(const QString& key);
// The VAT invoice window's word, when it closes without a bill key, that the
// invoicing software has issued invoice `number` all the same: the receipt
// window then keeps the receipt in its log for the invoice to be recorded.
void handBackUnregisteredInvoice(const QString& number);
}  // namespace receipts

class frm合同收款 : public platform::Form {
public:
    frm合同收款();
    ~frm合同收款() override;

    // Fills the three inputs the opener hands over, runs the activation and
    // shows the window modally; not shown when the activation failed.
    void open(const QString& number, const QString& name, const QString& department);
    // Form.Activate: offices and charge items, the payer, the plan rows.
    void activate() override;
    // The activation's reads; false, having shown the failure, when one
    // failed.
    bool refresh();

    // The tag of a control (Text3(0) holds the contract number, Command16
    // the bill key a bill printer hands back).
    static QString tagOf(const QWidget* w);
    static void setTag(QWidget* w, const QString& tag);
    QString contractNumber() const { return tagOf(Text3[0]); }

    // Procedures other windows and the handlers call. Each that reads the
    // database shows its failure and returns false: the action that called
    // it ends there.
    bool LoadReceiptPlanGrid();
    bool LoadManagementOffices();
    bool 收费项目设置刷新();
    // The shown parts of the three above, from what was read.
    void showReceiptPlanGrid(const QList<receipts::PlanRow>& rows);
    void showManagementOffices(const QList<receipts::Office>& offices);
    void showCatalogue(const receipts::ChargeItemCatalogue& catalogue);
    bool LoadBillBooks();
    bool LoadBillNumbers();
    // Writes the receipt records of the ticked rows with a non-zero amount
    // against a bill a template printer handed back; false when they could
    // not be written (the user was told, and may have tried again). The
    // other ways of finishing a receipt write the same records in the
    // transaction that issues their bill.
    bool 处理收款计划(const QString& book, const QString& number);
    // Procedures no control of the program calls. The scan-to-pay address
    // (off until this reads it); the plan grid without its ticked rows; the
    // bill of an issue reply that carries the invoice itself; the invoice's
    // PDF, opened by the shell, which opens only web addresses and local
    // files (false, having told the user, otherwise).
    void 获取扫码支付接口设置();
    void 自定义票据最终处理();
    bool 电子发票开具成功处理(const QString& reply);
    void OpenInvoicePdf(const QString& book, const QString& number);
    bool ShellOpenFile(const QString& file);
    // The ticked plan rows with a non-zero amount, as the records take them.
    QList<receipts::ReceiptLine> receiptLines() const;
    bool isTicked(int row) const;
    // The code of the chosen bill type; 0 when none is chosen.
    int billTypeCode() const;
    QString officeCode() const;
    QStringList billKeyParts() const { return BillKeyParts; }
    const receipts::ChargeItemCatalogue& chargeItemCatalogue() const { return ChargeItemCatalogue; }

    // Frame and plan grid.
    std::array<QLineEdit*, 3> Text3{};  // 合同名称 (tag: number), 对应部门, 合计收款
    std::array<QLabel*, 4> Label3{};
    platform::ComboBox* Combo3 = nullptr;  // 对应管理处
    platform::FlexGrid* MSFlexGrid1 = nullptr;
    QLineEdit* Text2 = nullptr;  // amount editor over a 本次收款 cell
    QPushButton* Command2 = nullptr;  // 分摊
    QPushButton* Command5 = nullptr;  // 收款处理
    QPushButton* Command3 = nullptr;  // 已开票据查询
    QPushButton* Command4 = nullptr;  // 关闭
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 7> StatusPanels{};  // panels 1 to 7

    // Bill panel.
    QFrame* Picture4 = nullptr;
    std::array<QToolButton*, 1> Image4{};
    platform::ComboBox* Combo2 = nullptr;  // 票据类型; item data: the code
    platform::ComboBox* Combo5 = nullptr;  // 票据簿
    platform::ComboBox* Combo8 = nullptr;  // 票据; item data: the bill's ID
    QLineEdit* Text10 = nullptr;           // 定位票据
    QCheckBox* Check6 = nullptr;           // 无需打印票据
    QCheckBox* Check2 = nullptr;           // 预开票据
    std::array<QRadioButton*, 2> Option2{};  // 电子发票, 纸质发票
    std::array<QLineEdit*, 5> Text5{};       // 付款人, 税号, 地址, 账号, 备注
    platform::FlexGrid* MSFlexGrid2 = nullptr;  // item grid
    QPushButton* Command8 = nullptr;            // the charge item drop-down
    platform::KeyedTree* TreeView3 = nullptr;
    QLineEdit* Text4 = nullptr;  // item cell editor
    std::array<QLineEdit*, 6> Text1{};  // 1 合计, 2 合计收入, 3 合计税额, 4 移动电话号码, 5 邮箱地址
    platform::DatePicker* DTPicker1 = nullptr;  // 收款日期
    platform::DatePicker* DTPicker2 = nullptr;  // 开票日期
    platform::ComboBox* Combo1 = nullptr;       // 收款方式
    platform::ComboBox* Combo6 = nullptr;       // 开票人
    platform::ComboBox* Combo7 = nullptr;       // 收款人
    QPushButton* Command16 = nullptr;  // 票据打印
    QPushButton* Command1 = nullptr;   // 收款确定
    QPushButton* Command22 = nullptr;  // 开票项目设置
    QPushButton* Command26 = nullptr;  // 扫码收款

    // Scan-to-pay panel.
    QFrame* Picture7 = nullptr;
    std::array<QLineEdit*, 2> Text12{};  // 条码, 金额
    QPushButton* Command19 = nullptr;    // 取消

    // The charge items of the chosen office and the last bill key split.
    receipts::ChargeItemCatalogue ChargeItemCatalogue;
    QStringList BillKeyParts;
    // An invoice the VAT invoice window reported issued but not handed back.
    QString unregisteredInvoice;

    // Handlers.
    void MSFlexGrid1_Click();
    void Text2_KeyPress(int keyAscii);
    void Command2_Click();  // 分摊
    void Command5_Click();  // 收款处理
    void Command3_Click();  // 已开票据查询
    void Command4_Click();  // 关闭
    void Image4_Click();
    void Combo3_Click();
    void Combo1_Click();
    void Command26_Click();
    void Command19_Click();
    void Combo2_Click();
    void Check6_Click();
    void Option2_Click(int index);
    void Combo5_Click();
    void Text10_KeyPress(int keyAscii);
    void Command8_Click();
    void TreeView3_NodeClick(QTreeWidgetItem* node);
    void MSFlexGrid2_Click();
    void Text4_KeyPress(int keyAscii);
    void Command22_Click();  // 开票项目设置
    void Command1_Click();   // 收款确定
    void Command16_Click();  // 票据打印

protected:
    bool queryUnload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFrame();
    void buildBillPanel();
    void buildScanPanel();
    void connectHandlers();
    bool InitReceiptLists();
    // With `read`, the types read with the window's other lists.
    bool initBillTypes(const QList<receipts::BillType>* read = nullptr);
    // The choice of a bill type and of 无需打印票据, with the bill books
    // they list; false when the books could not be read.
    bool chooseBillType();
    bool noPrintChanged();
    void updateClock();

    void recomputeReceiptTotal();
    void openAmountEditor(int row);
    // The editors over the two grids' cells: what is typed into one is
    // stored in the cell it was opened over (and the editor closes), or
    // refused with a box and the editor stays; false then. takeEditors runs
    // before anything else reads the grids.
    bool takeAmountEditor();
    bool takeItemEditor();
    bool takeEditors();
    // Stores the item editor's text; the cell Enter moves on to, in `next`.
    bool storeItemCell(std::optional<std::pair<int, int>>& next);
    bool setNoPrint(bool on);
    void showLineTotals();
    // After a saved receipt: the bill panel emptied and the rows reloaded.
    void resetBillPanel();
    // The bill panel emptied alone, where the activation that follows reads
    // the rows again.
    void clearBillPanel();
    // The reads of the window's lists and rows. While `afterSave_` is set
    // they show a receipt just saved, which a session lost under them does
    // not make look unsaved: they are made once more on a new one.
    template <class Read>
    auto reading(Read read) -> decltype(read()) {
        return afterSave_ ? db::readAfterSave(read) : read();
    }
    // The failure of such a read: after a saved receipt the box says that
    // it was saved and that the window closes, since what it shows is out
    // of date; the caller closes it.
    void showReadError(const std::exception& e);
    // The activation after a bill window that may have saved a receipt.
    void activateAfterSave();
    receipts::BillIssue billIssue() const;
    // False, having told the user, when the bill's total is above the money
    // this receipt records against the ticked rows.
    bool billWithinReceipt() const;
    // False, having told the user and reloaded the plan rows, when a ticked
    // row was received on since the rows were loaded.
    bool planStillAsLoaded();
    void planReceivedMeanwhile(const receipts::PlanRowReceived& e);
    // The plan date a listed row shows; empty when it is not listed.
    QString planDateOf(qint64 planId) const;

    // The ways of finishing a receipt.
    void recordWithoutPrinting();
    bool 票据打印();
    void 票据最终处理();
    receipts::VatInvoiceFill vatInvoiceFill() const;
    receipts::ReceiptBill receiptBill() const;
    bool 电子发票处理New();
    bool ProcessPcTicketReply(const QString& reply);
    bool SaveElectronicInvoiceBill(const QString& book, const QString& number, const QString& pdfUrl,
                                   const QString& secondUrl);
    // False when the invoice was not requested with success; `why` then
    // says why no reply came, when none did.
    bool RequestEInvoice(const QString& ticket, QString* why = nullptr);
    // Completes a bill that is already issued outside the database (printed,
    // made by the invoicing software or ticketed by the service), named to
    // the user as `bill`: first its register side (`registerBill`, when the
    // printer has not written it already), then the receipt records, each
    // committed on its own and offered again when it fails, unless a plan
    // row is gone or was received on meanwhile, which no retry mends. False
    // when the receipt could not be recorded; it then went into a log file.
    bool completeIssuedBill(const QString& bill, const QString& book, const QString& number,
                            const std::function<void()>& registerBill);
    bool retryWrite(const QString& question, const std::function<void()>& write);
    // `why`, when given, leads the box that names the log file.
    bool logUnsavedReceipt(const QString& book, const QString& number, bool maybeSaved = false,
                           const QString& why = QString());

    // What each listed plan row owed when the rows were loaded, by its ID:
    // a receipt is written only while its rows owe that still.
    QHash<qint64, Decimal> loadedOutstanding_;
    int amountRow_ = 0;                  // the plan row the amount editor was opened over
    std::pair<int, int> itemCell_{0, 0};  // the item cell the item editor was opened over
    bool loaded_ = false;  // the lists of Form.Load were read
    bool afterSave_ = false;
    bool requestRunning_ = false;  // an electronic-invoice request is waiting
    QString scanPayUrl_;          // nothing fills it, so scan-to-pay stays off
    QTimer* clock_ = nullptr;
};
