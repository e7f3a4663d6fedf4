#pragma once
// The VAT invoice window: hands a receipt's invoice to the invoicing software
// as an import document, finds the printed invoice among the open bill books
// and hands its key back to the receipt window.
#include <QString>
#include <array>
#include <chrono>

#include "bills/vat_files.h"
#include "platform/controls_fwd.h"
#include "platform/form.h"
#include "receipts/bill_windows.h"

class frm增值税发票打印 : public platform::Form {
public:
    frm增值税发票打印();

    // What the receipt window leaves before showing the window.
    void fill(const receipts::VatInvoiceFill& f);

    // How long an automatic export waits for the invoicing software's reply.
    std::chrono::milliseconds replyWait{90'000};

    std::array<QLabel*, 11> Label1{};
    platform::FlexGrid* MSFlexGrid1 = nullptr;  // items
    platform::FlexGrid* MSFlexGrid2 = nullptr;  // buyer
    platform::ComboBox* Combo1 = nullptr;       // VAT bill type
    platform::ComboBox* Combo2 = nullptr;       // bill books
    QLineEdit* Text1 = nullptr;                 // invoice number
    QLineEdit* Text2 = nullptr;                 // commodity code version
    platform::ListBox* List1 = nullptr;         // skipped numbers; item data: ID
    QFrame* Picture1 = nullptr;                 // locating panel
    QPushButton* Command1 = nullptr;  // 批量导出文件
    QPushButton* Command2 = nullptr;  // 打印完成
    QPushButton* Command3 = nullptr;  // 取消打印
    QPushButton* Command4 = nullptr;  // 标志为废票
    QPushButton* Command5 = nullptr;  // 手动导出文件
    QPushButton* Command6 = nullptr;  // 导出成功
    QPushButton* Command7 = nullptr;  // 导出失败
    QPushButton* Command8 = nullptr;  // 保存 (version)
    QLabel* Label2 = nullptr;         // the reply wait: what is awaited, how long still
    QPushButton* Command9 = nullptr;  // 取消等待

    // The tags the window keeps on its controls.
    QString keptBillType;   // Label1(0): the default kept in ZPDYPJLX.INI
    QString officeText;     // MSFlexGrid2: "code name" of the office
    QString invoiceId;      // Text1: the ID of the located bill row
    // The book and number of that row, as located: the key handed back
    // names this one bill, whatever the boxes hold by then.
    QString locatedBook;
    QString locatedNumber;

    // The values of the last export.
    std::array<QString, 4> folders;
    qint64 prefix = 0;
    qint64 start = 0;
    QString documentNo;

    // Each shows its failure and returns false: the action that called it
    // ends there. `afterVoid` when the numbers show a void just made, which
    // a session lost under the read does not make look unsaved.
    bool 票据类型列表();
    bool ListVatBillBooks();
    bool ListSkippedBillNumbers(bool afterVoid = false);
    // False when what the window opens with could not be read (the user
    // was told): the window is not shown.
    bool loaded() const { return loaded_; }
    bool 建立接口文件(bool manual);
    void 解析回写文件();
    void 票据定位();

    void Combo1_Click();
    void Combo2_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();

    // Ends the window's work without a bill, however it is closed: the
    // import document of an export not completed is taken back, and an
    // invoice the invoicing software reported issued is handed back to the
    // receipt window as issued but unregistered.
    void leaveWithoutBill();

protected:
    bool queryUnload() override;

private:
    void build();
    void fitGridColumns();
    // Export steps shared by both exports: false when a check refused.
    bool readFolders(bool manual);
    // The folders the export uses, checked as folders; on success the one
    // it empties is held in emptied_.
    bool checkFolders(bool manual);
    // The document as the grids and boxes give it, its number not set.
    bills::VatDocument document() const;
    // What the export needs (the office's numbering, the version, every
    // item's commodity code) and whether the document can hold every text;
    // false when the user was told what is missing. Runs before the number
    // is taken, so that a refused export leaves the office's next number.
    bool checkDocument();
    bool takeDocumentNumber();
    // Makes the new file the document is written into, in its folder (the
    // manual folder held, or the export folder), before its number is
    // taken: what refuses it (another process holding each hidden file
    // made) refuses the export while 起始编号 stays. Throws FolderError.
    void makeDocumentFile(bool manual);
    void setExportButtons(bool on);
    void closeWithoutBill();
    // The reply file of the last export.
    QString replyPath() const;
    void showLocatingPanel();
    // Deletes the import document of the last export when it is still
    // where it was written: an export given up must not be issued later.
    // Only that file: whatever else has come to stand under its name stays.
    void takeBackDocument();
    // Nothing of a list that could not be read stays chosen: no book over
    // another read's numbers, no located invoice from it.
    void forgetSkippedNumbers();

    std::optional<platform::HeldFolder> emptied_;
    // The office's numbering as checkDocument read it: whose the files in
    // the folders are.
    bills::ExchangeNumbering numbering_;
    bills::ReplyWait replyWait_;
    bills::ReplyReader reply_;  // the looks at the last export's reply
    // The document of an export not yet completed, in the folder it was
    // written into.
    struct PendingDocument {
        platform::HeldFolder folder;
        platform::WrittenFile file;
    };
    std::optional<PendingDocument> pending_;
    // The file made for the next document, before its number was taken.
    struct DocumentFile {
        platform::HeldFolder folder;
        std::unique_ptr<platform::NewFile> file;
    };
    std::optional<DocumentFile> documentFile_;
    QString issuedNumber_;     // the invoicing software's reply named it issued

private:
    bool loaded_ = false;
    // The books of the chosen type could not be read: they are read again
    // when the invoice is next located.
    bool booksUnread_ = false;
};

namespace bills {
// Fills the window and shows it modally with its tag "前台收款".
void openVatInvoice(const receipts::VatInvoiceFill& f);
}  // namespace bills
