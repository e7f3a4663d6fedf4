#pragma once
// The rules of the print-file export window (frm打印文件导出): its settings
// file, the export file's name, the input checks, the batch of invoices an
// opener hands over, the export workbook, and the bills of the bill books
// that the printed invoices used.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/grid_model.h"

namespace printexport {

// ---- Settings file 票据模板文件.ini -----------------------------------------

// Template workbook, export folder, then the defaults of 开票项目, 发票种类,
// 收款方名称, 收款方证件号码, 主管税务机关 and 付款方证件.
using Settings = std::array<QString, 8>;
QString settingsPath();  // in the program folder
// The entries the window's lists offer for 发票种类, 开票项目 and 付款方证件,
// the boxes that take only these.
const QStringList& invoiceKinds();
const QStringList& billingItems();
const QStringList& idTypes();
// The values of the file's first eight lines (GBK, or UTF-8 as
// platform::settingFileText reads it); missing lines stay empty. Bytes that
// read both as UTF-8 and as GBK are the reading the program knows: the
// template that exists, the folder that exists, the entry the lists offer.
// Throws platform::RuntimeError when the file cannot be read, and
// platform::SettingLineError, naming `path` and the line, when its bytes
// are no such text or read both ways undecided.
Settings parseSettings(const QByteArray& bytes, const QString& path = {});
Settings readSettings(const QString& path);
// All eight lines, each ended by CR LF, in GBK; a value with no GBK form is
// refused by its box (platform::settingGbkOf).
QByteArray settingsBytes(const Settings& s);
// Replaces the file; throws platform::RuntimeError when it cannot, and
// platform::SettingLineError, naming the box, before anything is written
// when a value holds a control character, or when a value other than an
// entry the lists offer (the template, the folder, a typed text) would not
// read back as written whatever files and folders exist later
// (platform::refuseTwoWayLines).
void writeSettings(const QString& path, const Settings& s);

// The folder of a file chosen in it: everything up to and including the last
// "\" or "/" ("D:\导出\a.xls" -> "D:\导出\"); empty when the name has none.
QString folderOfChosenFile(const QString& fileName);

// ---- The export file --------------------------------------------------------

// The payer's name as a file's base name: blanks and line breaks dropped,
// and nothing that could leave the export folder or that file names cannot
// hold (path separators, ":", "*?\"<>|", control characters, leading dots).
QString safeBaseName(const QString& payerName);
// The template's own file ending (".xlsx", ".xls"), ".xlsx" when it has none.
QString templateEnding(const QString& templatePath);
QString singleExportPath(const QString& folder, const QString& payerName, const QString& templatePath);
QString batchExportPath(const QString& folder, const QDateTime& now, const QString& templatePath);

// ---- Invoices -----------------------------------------------------------------

struct DetailRow {
    QString item, amount, remark;  // 开票项目说明, 金额, 备注
    bool isEmpty() const { return item.isEmpty() && amount.isEmpty() && remark.isEmpty(); }
    bool isComplete() const { return !item.isEmpty() && !amount.isEmpty(); }
};

// The entry screen of a single invoice.
struct SingleInvoice {
    QString kind;         // 发票种类 (Text4)
    QString billingItem;  // 开票项目 (Text3)
    bool unit = true;     // 付款方类型: Option1(0) 单位, else 个人
    QString mobile, payerName, idType, idNumber, total, note;
    std::array<DetailRow, 5> details;
};

QString payerTypeText(bool unit);  // "1 单位" / "0 个人"

// The input check of a single invoice: the first failing rule's message,
// empty when the invoice may be exported.
QString checkSingle(const SingleInvoice& v);

// One invoice of a batch (the first twelve fields, in their order).
struct BatchPrintRecord {
    QString BillingItem, PayerType, PayerMobile, PayerIdType, PayerIdNumber, PayerName;
    QString BillBookNo, BillNo, BillId, ActualBillNo, TotalAmount, DetailLines;
};
// The batch an opener hands over, indexed from 1. Until an opener dimensions
// it, asking for its size fails (subscript out of range).
class BatchPrintRecords {
public:
    bool dimensioned() const { return dimensioned_; }
    void dimension(int count);  // count records, all fields empty
    void erase() { dimensioned_ = false; items_.clear(); }
    int count() const;          // throws platform::RuntimeError 9 when not dimensioned
    BatchPrintRecord& at(int n);
    const BatchPrintRecord& at(int n) const;

private:
    bool dimensioned_ = false;
    std::vector<BatchPrintRecord> items_;
};
BatchPrintRecords& batchPrintRecords();

// The detail lines of a record: a line counts only when closed by "|", at
// most five; item, amount and remark are its first three ","-parts.
std::vector<DetailRow> detailLines(const QString& text);

// The batch grid: heading row, then five rows per invoice (column 0 its
// number, columns 1 and 5 as many blanks as the block's first row, columns
// 2 to 4 its detail lines); merges in columns 0, 1 and 5.
void buildBatchGrid(platform::GridModel& grid, const BatchPrintRecords& records);
inline int blockFirstRow(int invoice) { return 5 * invoice - 4; }

// The batch check; `item` and `kind` are the entry screen's 开票项目 and
// 发票种类.
QString checkBatch(const QString& item, const QString& kind, const BatchPrintRecords& records,
                   const platform::GridModel& grid);

// ---- The export workbook ------------------------------------------------------

// The template has no sheet "GDDSFP".
class NotAPrintTemplate : public std::runtime_error {
public:
    NotAPrintTemplate() : std::runtime_error("no GDDSFP") {}
};
inline constexpr const char16_t* kSheetName = u"GDDSFP";

// Makes the print file `path` from the template at `templatePath`: the
// sheet "GDDSFP" of a copy has the sample rows below its headings emptied,
// the columns E and H in the text format and the invoice rows written. The
// copy is filled beside an earlier print file of that name and takes its
// place only once whole, so a failure or a kill leaves the earlier file as
// it was (the same path for both fills the workbook in place). Throws
// NotAPrintTemplate, or xlsx::Error when the file cannot be made.
void writeSingle(const QString& templatePath, const QString& path, const SingleInvoice& v);
void writeBatch(const QString& templatePath, const QString& path, const QString& kind,
                const BatchPrintRecords& records, const platform::GridModel& grid);

// ---- Bill books and bills -----------------------------------------------------

struct BillBook {
    QString text;   // book number, a blank and the bill type name
    int freeCount;  // bills neither issued nor voided
};
// The books of `typeCode` the department may use that still have a free
// bill: its own, then those of the departments that share theirs with it.
QList<BillBook> loadBillBooks(const QString& typeCode, const QString& typeName, const QString& deptCode);
// The book number of a book entry: its text before the first blank.
QString bookOf(const QString& entryText);
// The bill key handed back: book, ",", number, ",", ID.
QString billKey(const QString& bookEntry, const QString& number, qint64 id);

// A bill issued or voided by someone else since it was listed as free.
class BillTaken : public std::runtime_error {
public:
    explicit BillTaken(QString message) : std::runtime_error("bill taken"), message_(std::move(message)) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Voids the misprinted bill `id` ("打印错误", by `userCode`, at `at`), only
// while it is still free; otherwise BillTaken and nothing is written.
void voidMisprinted(qint64 id, const QString& number, const QString& userCode, const QDateTime& at);
// Records the number actually printed on the bill `id` (empty: none) while
// the bill is still free; returns its 票据编号. Otherwise BillTaken.
QString recordPrinted(qint64 id, const QString& actualNumber);
// The IDs of the bills that invoices 1 to before - 1 hold: an assignment
// from invoice `before` on gives none of them out again.
std::set<qint64> billsHeldBefore(const BatchPrintRecords& records, int before);
// Why the batch's bills cannot be recorded: the first invoice without a
// bill, or the first one whose bill an earlier invoice holds; empty when
// every invoice has a bill of its own.
QString checkBatchBills(const BatchPrintRecords& records);
// Records the printed bills of the whole batch in one transaction; a batch
// that checkBatchBills refuses, or a bill no longer free (or missing), rolls
// everything back with BillTaken.
void recordBatch(const BatchPrintRecords& records);

}  // namespace printexport
