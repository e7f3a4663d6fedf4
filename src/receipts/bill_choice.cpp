/*
 * Lists the kinds of bill a department can use and finds the book and number for the next one. The
 * list comes from three reads, and a choice kept in a settings file picks the entry preselected.
 * An entry's text is a code, a space and a name; the code finds the open books, and a book gives
 * either its unused bills or a number made here. Functions taking a db::Reads only queue work, so
 * their results are there once it has run.
 */
#include "receipts/bill_choice.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <stdexcept>

#include "db/numbering.h"
#include "db/query.h"
#include "files/regular_file.h"
#include "platform/setting_line.h"
#include "values/values.h"

namespace receipts {

// The order of the reads is the order of the list: the types with 定额 = 0, the formats with 票据管理 =
// 1, then the department's own. The first handler clears the list and the others append, so it has
// to stay first.
void readBillTypes(db::Reads& reads, const QString& deptCode, QList<BillType>& types) {
    reads.add(QStringLiteral("SELECT 票据类型代号, 票据类型, 无票据编号 FROM 票据类型 WHERE 定额 = 0 "
                             "ORDER BY 票据类型代号"),
              [&types](db::Query& row) {
                  types.clear();
                  while (row.next())
                      types << BillType{row.text(0) + u' ' + row.text(1), row.toInt(2) != 0 ? PrintExport : VatInvoice};
              });
    reads.add(QStringLiteral("SELECT 编号字, 格式名称 FROM 票据自定义格式 "
                             "WHERE 票据管理 = 1 AND 停用日期 IS NULL ORDER BY ID"),
              [&types](db::Query& row) {
                  while (row.next()) types << BillType{row.text(0) + u' ' + row.text(1), BookTemplate};
              });
    reads.add(QStringLiteral("SELECT 编号字, 格式名称 FROM 票据自定义格式 "
                             "WHERE 部门编号 = ? AND 票据管理 = 0 AND 停用日期 IS NULL ORDER BY ID"),
              [&types](db::Query& row) {
                  while (row.next()) types << BillType{row.text(0) + u' ' + row.text(1), ProgramNumbered};
              })
        .bind(deptCode);
}

QList<BillType> loadBillTypes(const QString& deptCode) {
    return db::readAlone<QList<BillType>>([&](db::Reads& r, QList<BillType>& out) { readBillTypes(r, deptCode, out); });
}

QString typeKey(const QString& entryText) { return values::firstWord(entryText); }
// Takes the second word alone: the entry "01 A B" gives "A".
QString typeName(const QString& entryText) { return entryText.section(u' ', 1, 1); }

QString billModeText(int code) {
    switch (code) {
    case PrintExport: return QStringLiteral("【注】采用打印文件导出方式打印票据。");
    case BookTemplate: return QStringLiteral("自定义票据格式，将采用打印票据模式处理。");
    case ProgramNumbered: return QStringLiteral("部门自定义票据格式，将采用打印票据模式处理。");
    default: return QString();
    }
}

// Gives nullopt when the file does not exist, which preselectedBillType answers with the first
// entry. A blank file is an error instead, and setting errors leave with the advice in mend added.
std::optional<QString> readDefaultBillType(const QString& folder, const QStringList& offered) {
    const QString path = QDir(folder).filePath(QStringLiteral("ZPDYPJLX.INI"));
    if (!QFile::exists(path)) return std::nullopt;
    const QByteArray bytes = platform::readRegularFile(path, platform::kSmallTextFileLimit);
    // The file is written again where the type is kept: the box says where.
    const QString mend = QStringLiteral("\n请在增值税发票打印窗口中重新选择票据类型，并在询问是否保存这个选择时按[是]");
    const QStringList names{QStringLiteral("票据类型")};
    try {
        const QString text = platform::settingFileText(path, bytes, names, [&](qsizetype line, const QString& type) {
            return line == 0 && offered.contains(type.trimmed());
        });
        if (text.trimmed().isEmpty())
            throw platform::SettingLineError(QStringLiteral("文件 ZPDYPJLX.INI 中没有票据类型"));
        // Read as the VAT invoice window writes it, one value a line: a comma
        // or a double quote would cut or change the type read.
        return platform::freeFieldSettingLines(path, text, names).value(0).trimmed();
    } catch (const platform::SettingLineError& e) {
        throw platform::SettingLineError(e.description() + mend);
    }
}

int preselectedBillType(const QList<BillType>& types, const std::optional<QString>& kept) {
    if (!kept) return types.isEmpty() ? -1 : 0;
    for (qsizetype i = 0; i < types.size(); ++i)
        if (types[i].text == *kept) return int(i);
    // A kept type no longer offered selects nothing rather than another type. The whole text is
    // compared, so a type renamed since also ends here.
    return -1;
}

// Sharing is followed one way: rows naming deptCode as 共用部门编号 lend it the books of their 领用部门编号. A
// book counts as open while it is neither written off nor returned.
QStringList openBillBooks(const QString& typeKey, const QString& typeName, const QString& deptCode) {
    // One read: the department itself first, then each sharing row's
    // department (by its code), each with its books by number.
    db::Query q(QStringLiteral(
        "SELECT l.入库单编号 FROM (SELECT ? AS 部门, 0 AS 次序 "
        "UNION ALL SELECT TRIM(领用部门编号), 1 FROM 票据共用设置 WHERE 共用部门编号 = ?) s "
        "JOIN 票据领用记录 i ON i.领用部门代号 = s.部门 "
        "JOIN 票据领用清单 l ON l.领用记录编号 = i.票据领用记录编号 "
        "JOIN 票据入库单 b ON b.入库单编号 = l.入库单编号 "
        "WHERE l.核销日期 IS NULL AND l.归还日期 IS NULL AND b.票据类型编号 = ? "
        "ORDER BY s.次序, s.部门, l.入库单编号"));
    // Bound in the order of the question marks: the department's own row, the sharing lookup, the
    // type.
    return q.bind(deptCode).bind(deptCode).bind(typeKey).rows([&typeName](const db::Query& row) {
        return row.text(0) + u' ' + typeName;
    });
}

QList<FreeBill> freeBills(const QString& book) {
    db::Query q(QStringLiteral("SELECT 票据编号, ID FROM 票据 WHERE 入库单编号 = ? "
                               "AND 开票日期 IS NULL AND 作废日期 IS NULL ORDER BY 票据编号"));
    return q.bind(book).rows([](const db::Query& row) { return FreeBill{row.text(0), row.toLongLong(1)}; });
}

// If several rows hold the number, the one with the lowest ID decides.
std::optional<QString> bookOfBill(const QString& number) {
    db::Query q(QStringLiteral("SELECT 入库单编号 FROM 票据 WHERE 票据编号 = ? ORDER BY ID"));
    return q.bind(number).firstText();
}

// The second read needs the first's result, so the first's handler queues it on the same Reads;
// reads and n must live until the run ends. With a highest 流水号 of 41, n starts at 42, and if the
// numbers for 42 and 43 are taken it ends at 44.
void readNextProgramNumber(db::Reads& reads, const QString& book, int& n) {
    reads.add(QStringLiteral("SELECT MAX(流水号) FROM 票据 WHERE 入库单编号 = ?"), [&reads, book, &n](db::Query& top) {
             n = db::scalar(top).toInt() + 1;
             // Numbers are compared as numbers: as text "100000000" sorts
             // before "99999999", so a longer number is taken whatever its
             // digits.
             const QString first = values::eightDigits(n);
             reads.add(QStringLiteral("SELECT 票据编号 FROM 票据 WHERE 入库单编号 = ? "
                                      "AND (LENGTH(票据编号) > ? OR 票据编号 >= ?)"),
                       [&n](db::Query& taken) {
                           QSet<QString> held;
                           while (taken.next()) held.insert(taken.text(0));
                           while (held.contains(values::eightDigits(n))) ++n;
                       })
                 .bind(book)
                 .bind(int(first.size()))
                 .bind(first);
         }).bind(book);
}

int nextProgramNumber(const QString& book) {
    return db::readAlone<int>([&book](db::Reads& reads, int& n) { readNextProgramNumber(reads, book, n); });
}

QString programNumbering(const QString& book) { return QStringLiteral("票据.票据编号:") + book; }

// Serialising, reading and inserting share one transaction, and the serialising is queued before
// the read: otherwise two callers could see the same highest number and insert the same bill.
FreeBill 获取自定义编号(const QString& book, const QString& deptCode) {
    db::Transaction t;  // the caller's, when it has one
    int n = 0;
    {
        db::Reads reads;
        db::serialiseNumbering(reads, programNumbering(book));
        readNextProgramNumber(reads, book, n);
        reads.run();
    }
    const QString number = values::eightDigits(n);
    FreeBill made{number, 0};
    {
        // Finished before the commit, which SQLite requires.
        db::Query q(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 开票部门编号) VALUES (?, ?, ?) RETURNING ID"));
        q.bind(book).bind(number).bind(deptCode).exec();
        made.id = db::scalar(q).toLongLong();
    }
    t.commit();
    return made;
}

}  // namespace receipts
