#pragma once
// What differs between the two back ends, in one place.
#include <QString>

namespace db {

enum class Backend { SQLite, PostgreSQL };

class Dialect {
public:
    explicit Dialect(Backend b = Backend::SQLite) : b_(b) {}
    Backend backend() const { return b_; }
    bool isSQLite() const { return b_ == Backend::SQLite; }

    // Current local date / date-time as SQL expressions.
    QString currentDate() const;
    QString currentDateTime() const;
    // "a LIKE b" ignoring case.
    QString ilike(const QString& a, const QString& b) const;
    // A date or timestamp column as "YYYYMMDD" text, for day-by-day comparison.
    QString ymd(const QString& col) const;
    // The year of a date column as an integer.
    QString year(const QString& col) const;
    // A value as text (for concatenation and LIKE on numbers).
    QString castText(const QString& expr) const;
    // An expression as an integer.
    QString castInt(const QString& expr) const;
    // Date arithmetic: the date expr plus `days` (an SQL integer expression).
    QString addDays(const QString& dateExpr, const QString& days) const;
    // Whole days from a to b (b - a) as an integer.
    QString daysBetween(const QString& a, const QString& b) const;
    // "expr LIKE pattern" where the pattern was made by likeContains/likePrefix:
    // the user's '%', '_' and '\\' match themselves on both back ends.
    QString likeEscaped(const QString& expr, const QString& placeholder = QStringLiteral("?")) const;
    // Appended to a SELECT that reads rows it is about to change, so that on
    // PostgreSQL a second writer waits for this transaction; SQLite's write
    // transactions already hold the whole file.
    QString forUpdate() const;
    // A sort key with its NULLs placed explicitly, so both back ends give one order.
    QString nullsFirst(const QString& keyWithDirection) const;
    QString nullsLast(const QString& keyWithDirection) const;
    QString blobType() const;
    QString identityColumn() const;

private:
    Backend b_;
};

// User text as a LIKE pattern that matches it literally, anywhere in the
// value or at its start; use with Dialect::likeEscaped.
QString likeEscape(const QString& text);
QString likeContains(const QString& text);
QString likePrefix(const QString& text);

}  // namespace db
