#pragma once
// The numbering of an office's interface files, kept in 设置管理处: the
// prefix 编号字 and the next number 起始编号, both whole numbers.
#include <QString>
#include <optional>

namespace bills {

struct OfficeNumbering {
    std::optional<qint64> prefix;  // 编号字, null until set
    std::optional<qint64> start;   // 起始编号, null until set
};
// The office's row by its code; nullopt when there is none.
std::optional<OfficeNumbering> readNumbering(const QString& officeCode);

// After a confirmed invoice: 起始编号 becomes the number the export used
// plus one, in its own transaction, unless it already stands higher.
void raiseStartNumber(const QString& officeCode, qint64 used);

// The numbering panel's preview of the first file stem.
QString numberingPreview(const QString& prefixText, const QString& startText);

// The checks before saving the typed numbering, in order; the message to
// show, or empty when it may be saved.
QString numberingRefusal(const QString& officeCode, const QString& prefixText, const QString& startText);
// Stores the typed numbering (both texts are digits).
void saveNumbering(const QString& officeCode, const QString& prefixText, const QString& startText);

}  // namespace bills
