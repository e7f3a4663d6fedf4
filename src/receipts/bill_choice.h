#pragma once
// How a receipt's bill is made: the bill types the receipt window offers,
// the open bill books of a type, the free numbers of a book, locating a bill
// by its number and the reservation of a program-made number.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace db {
class Reads;
}

namespace receipts {

// The code each bill-type entry carries.
enum BillCode : int {
    VatInvoice = 1,       // the VAT invoice window
    ProgramNumbered = 2,  // a department template, numbers made by the program
    BookTemplate = 3,     // a template whose bills come from bill books
    PrintExport = 4,      // print-file export: nothing is opened
};

struct BillType {
    QString text;  // type key, a blank, type name
    int code = 0;
};
// 票据类型 rows with 定额 0 (code 4 where 无票据编号 is set, else 1) by
// 票据类型代号; then every department's templates kept in bill books
// (code 3); then the department's own program-numbered templates (code 2).
// Retired templates are left out.
QList<BillType> loadBillTypes(const QString& deptCode);
// The same reads added to a group of reads: `types` holds them once it ran.
void readBillTypes(db::Reads& reads, const QString& deptCode, QList<BillType>& types);

// The first and second blank-separated words of an entry.
QString typeKey(const QString& entryText);
QString typeName(const QString& entryText);

// The status-bar text of the window's bill mode for a code.
QString billModeText(int code);

// ZPDYPJLX.INI in `folder`: the bill type kept as the default, the first
// line with blanks trimmed, the file read as platform::settingFileText reads
// it, knowing the entries `offered` (bytes that read both as UTF-8 and as
// GBK are the one of the two that is offered). nullopt when there is no
// file; throws when the file cannot be read, and platform::SettingLineError,
// saying where the type is kept again, when it is empty, is no GBK or UTF-8
// text, reads both ways and is not decided by what is offered, or a line
// holds a control character, a comma or a double quote
// (platform::freeFieldSettingLines).
std::optional<QString> readDefaultBillType(const QString& folder, const QStringList& offered);
// The entry the window starts with: the one whose text equals the kept
// default, the first when no default is kept; -1 when none matches.
int preselectedBillType(const QList<BillType>& types, const std::optional<QString>& kept);

// The open bill books of a type for a department: the books issued to it and
// neither written off nor returned, by book number, then those of every
// department that shares its books with it. Each entry reads the book
// number, a blank and the type name; a book reached twice is listed twice.
// The sharing departments follow one another by code.
QStringList openBillBooks(const QString& typeKey, const QString& typeName, const QString& deptCode);

// A number of a book that is neither issued nor voided.
struct FreeBill {
    QString number;
    qint64 id = 0;
};
QList<FreeBill> freeBills(const QString& book);

// The book of the first bill found with this number.
std::optional<QString> bookOfBill(const QString& number);

// The next program-made number of a book: one above its highest 流水号 (1
// when it has none), stepped past numbers the book already holds.
int nextProgramNumber(const QString& book);
// As above, added to `reads` (after the numbering's turn): `n` is set once
// they ran, the highest in one round, the numbers past it in the next.
void readNextProgramNumber(db::Reads& reads, const QString& book, int& n);
// The numbering sequence of a book's program-made numbers, shared by the
// receipt window and the bill printing windows.
QString programNumbering(const QString& book);
// Registers the next program-made number of the book for the department,
// unissued, and returns it; inside the caller's transaction, after waiting
// for any other allocation in the same book. A clash with a number
// registered meanwhile throws the unique violation, for the caller to retry.
FreeBill 获取自定义编号(const QString& book, const QString& deptCode);

}  // namespace receipts
