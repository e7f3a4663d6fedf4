#pragma once
// The template bill print window: shows a receipt's bill on its template,
// numbers it (by the program, or a bill chosen from an open bill book),
// writes it to the register, prints it, asks whether it printed correctly
// and hands the bill key back to the receipt window (bill_windows.h), or
// lets the user reprint, void the misprinted bill and choose another.
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "bills/bill_fill.h"
#include "bills/bill_register.h"
#include "bills/bill_template.h"
#include "platform/controls_fwd.h"
#include "platform/form.h"
#include "receipts/bill_windows.h"

namespace bills {
// Opens the window modally for the receipt's bill, as the receipt
// window's print button asks. `endProgram` ends the program when a void
// cannot reach the server.
void openTemplatePrinter(const receipts::TemplatePrint& print, std::function<void()> endProgram);
}  // namespace bills

class frm自定义票据打印 : public platform::Form {
public:
    frm自定义票据打印();

    // Form.Activate: the book list in bill-book mode, then the receipt's data.
    void activate() override;
    // The same; false, having shown the failure, when what it reads could
    // not be read.
    bool activated();

    // The receipt the bill is for, as the receipt window handed it; nothing
    // when the window was opened otherwise.
    std::optional<receipts::ReceiptBill> receipt;

    QString panel6() const;
    void setPanel6(const QString& text);

    // Procedures.
    bool 获取前台收款数据();
    // Data sources no window of this program invokes: a renovation bill
    // (the template named in Picture3's tag, nothing filled), and the bills
    // of the suite's exchange windows, which hand over what their grid and
    // boxes hold.
    void 获取装修票据数据();
    void 获取调换票处理数据(const bills::ExchangeBill& source);
    void 获取内换票处理数据(const bills::ExchangeBill& source);
    // Each shows its failure and returns false: the action that called it
    // ends there. `afterVoid` when the numbers show a void just made, which
    // a session lost under the read does not make look unsaved.
    bool 票据簿列表();
    bool ListUnusedBillNumbers(bool afterVoid = false);
    // Failed when the void failed (the user was told): nothing follows it.
    // Taken when it was refused for a bill taken meanwhile (the user was
    // told), which the numbers read again then show.
    enum class VoidOutcome { Made, Taken, Failed };
    VoidOutcome 票据作废();

    // Handlers.
    void Command1_Click();  // 打印 / 重新打印
    void Command2_Click();  // 退出
    void Command3_Click();  // 选择打印机
    void Command4_Click();  // 票据选择
    void Command5_Click();  // 确定
    void Command6_Click();  // 作废票据
    void Combo1_Click();
    void Combo2_Click();

    QFrame* Picture1 = nullptr;  // preview viewport
    QWidget* Picture2 = nullptr; // canvas
    QScrollBar* HScroll1 = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QFrame* Picture3 = nullptr;  // button bar
    QPushButton* Command4 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command1 = nullptr;
    QLabel* Label2 = nullptr;
    QFrame* Picture4 = nullptr;  // bill selection panel
    platform::ComboBox* Combo1 = nullptr;  // bill books
    platform::ComboBox* Combo2 = nullptr;  // free numbers; item data: the bill's ID
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 7> StatusPanels{};

    // The content boxes, one per box of the sheet, in its order.
    QList<QLineEdit*> boxes;

    // Working values.
    QString TemplatePrefix;
    bool BookManaged = false;
    QString BillNumber;
    bills::BillValues values;
    bills::BillSheet sheet;

    std::function<void()> endProgram;

protected:
    bool queryUnload() override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildCanvas(const bills::BillTemplate& t);
    // Loads the named template into the preview; false, having said so and
    // blocked printing, when there is none.
    bool loadTemplate(const QString& name);
    void fillFromExchange(const bills::ExchangeBill& source);
    void showSheet();
    void showFitted(int i);
    void takeTypedTexts();
    void showChosenNumber();
    void placeScrollBars();
    void leave(const QString& key);
    void afterMisprint();
    // A bill-book bill misprinted here and not yet voided stays in reach:
    // listed under its book and chosen, and nothing else is printed, nor the
    // window left, until it is voided. False, having said so, while there
    // is one.
    bool noMisprintLeft();
    void chooseMisprint();
    // Says so and answers true when a figure of `toPrint` would not print
    // whole, before a number is taken for it.
    bool refusedAsTooNarrow(const bills::BillSheet& toPrint);
    void showError(const std::exception& e);
    // The bill of a press whose COMMIT lost its answer and that the server
    // could not be asked about: it may stand issued, so the next press or
    // the way out reads it back before anything else.
    void takeIssued(const bills::IssuedBill& bill);
    // False when the window stays open for the bill found issued.
    bool settleMaybeIssued();
    std::optional<bills::IssuedBill> maybeIssued_;

    qint64 issuedId_ = -1;   // the bill-book bill this opening issued
    struct Misprint {
        qint64 id = 0;
        QString book;  // the book number
        QString number;
    };
    std::optional<Misprint> misprint_;
    bool blocked_ = false;   // nothing may be printed in this opening
    bool leaving_ = false;
    bool activated_ = false;  // the opening runs once, when first shown
};
