#pragma once
// The numbering of an office's interface files, kept in 设置管理处: the
// prefix 编号字 and the next number 起始编号, both whole numbers.
#include <QList>
#include <QString>
#include <optional>

#include "db/connection.h"

namespace bills {

struct OfficeNumbering {
    std::optional<qint64> prefix;  // 编号字, null until set
    std::optional<qint64> start;   // 起始编号, null until set
};
// The office's row by its code; nullopt when there is none.
std::optional<OfficeNumbering> readNumbering(const QString& officeCode,
                                             db::Connection& c = db::Connection::shared());

// A prefix and the highest number issued under it (-1 when none yet): the
// names it can have given its files.
struct PrefixIssued {
    qint64 prefix = 0;
    qint64 highest = -1;
};
// What the database knows of whose an interface file can be: the office's
// own prefix, and every other prefix that may have named files (the other
// offices' and the ones offices have left), each with its highest number.
struct ExchangeNumbering {
    PrefixIssued own;
    std::optional<qint64> start;  // the office's 起始编号
    QList<PrefixIssued> others;
};
// Read in one statement; nothing when the office has no row or no 编号字.
std::optional<ExchangeNumbering> readExchangeNumbering(const QString& officeCode,
                                                       db::Connection& c = db::Connection::shared());

// The number of one export's import document, taken for good when the
// export starts: 起始编号 is read and raised past it in one transaction
// that takes turns with every other station's (db::serialiseNumbering), so
// no two documents of an office carry one number. An export that is never
// confirmed leaves its number unused. Nothing when the office has no row or
// no 编号字 (nothing is written then); a null 起始编号 counts as 0.
struct DocumentNumber {
    qint64 prefix = 0;
    qint64 number = 0;
};
std::optional<DocumentNumber> reserveDocumentNumber(const QString& officeCode,
                                                    db::Connection& c = db::Connection::shared());

// The numbering panel's preview of the first file stem.
QString numberingPreview(const QString& prefixText, const QString& startText);

// The checks before saving the typed numbering, in order; the message to
// show, or empty when it may be saved. Both texts must be plain whole numbers
// in range, and the start must lie past every number the prefix has issued,
// also while it was stored for this or another office before.
QString numberingRefusal(const QString& officeCode, const QString& prefixText, const QString& startText,
                         db::Connection& c = db::Connection::shared());
// Checks the typed numbering and stores it, taking
// turns with the exports' reservations, so that a start number checked
// against the stored one never goes back below a number an export took
// meanwhile, and taking turns with every other office's save, so that no two
// offices end up with one prefix. A prefix the office leaves keeps the
// highest number it issued (接口文件已用编号). The refusal to show, or empty
// when it was saved.
QString saveNumbering(const QString& officeCode, const QString& prefixText, const QString& startText,
                      db::Connection& c = db::Connection::shared());

}  // namespace bills
