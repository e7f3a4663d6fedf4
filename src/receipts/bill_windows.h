#pragma once
// The windows the receipt window hands a receipt to. They belong to other
// subsystems, whose libraries build on this one, so each is reached through
// an entry here that the program fills where it wires its windows. An empty
// entry opens nothing.
//
// The bill printers hand the issued bill back through the tag of the receipt
// window's print button: frm合同收款::setTag(Command16, key), where the key is
// the bill book number, a comma and the bill number (a VAT invoice adds a
// comma and the bill row's ID). A printer writes the key only once the user
// has confirmed the issued bill, and leaves the tag empty whenever it closes
// otherwise. The template printer is handed the receipt's bill fields and
// item rows as a value.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace receipts {

// What the template printer is given of the receipt window.
struct ReceiptBill {
    QString billTypeText;   // Combo2: 编号字, a blank, 格式名称
    QString paymentMethod;  // Combo1
    QDate billDate;         // DTPicker2
    QDate receiptDate;      // DTPicker1
    bool preIssue = false;  // Check2
    QString payer;          // Text5(0)
    QString address;        // Text5(2)
    QString remark;         // Text5(4)
    QString contractNumber; // tag of Text3(0)
    QString taxTotal;       // Text1(3)
    QList<QStringList> items;  // item grid rows 1, 2, ..., by column number
};

// frm自定义票据打印, shown modally with its tag "前台收款", for `bill`. For a
// template kept in bill books (code 3) its status-bar panel 6 takes the bill
// type's text, its 票据选择 button (Command4) is shown and enabled and its
// 打印 button (Command1) disabled; code 2 leaves them as the window loads
// them.
struct TemplatePrint {
    int code = 0;
    QString billTypeText;
    ReceiptBill bill;
};

// frm增值税发票打印, filled with these and shown modally with its tag
// "前台收款".
struct VatInvoiceFill {
    QString invoiceTypeCaption;  // Label1(0)
    QString officeText;          // tag of the buyer grid MSFlexGrid2
    int itemRowCount = 1;        // rows of the item grid MSFlexGrid1, heading included
    // Columns 0 to 8 of item rows 1, 2, ...: SKXM, the shortened summary,
    // unit, quantity, unit price and amount without tax, rate, tax, SKDH.
    QList<std::array<QString, 9>> items;
    std::array<QString, 5> buyer;  // column 1 of rows 1 to 5 of MSFlexGrid2
    QString totalsCaption;         // Label1(2)
};

struct BillWindows {
    std::function<void(const TemplatePrint&)> templatePrinter;
    std::function<void(const VatInvoiceFill&)> vatPrinter;
    // frm票据查询 for the contract (its Label2(0) tag), shown modally.
    std::function<void(const QString& contractNumber)> billQuery;
    // frm开票项目设置, shown modally.
    std::function<void()> itemSettings;
};
BillWindows& billWindows();

// The bill key split at every comma: 0 the book, 1 the number, 2 the ID.
QStringList splitBillKey(const QString& key);

}  // namespace receipts
