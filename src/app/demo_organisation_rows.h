#pragma once
// Row writing shared by the parts of the demonstration organisation.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace app::demo {

// The rows are queued and go to the server together when the whole
// organisation has been described (createDemoOrganisation): a value that
// stands for an answer of an earlier statement (an identity, a looked-up
// id) holds its statement back until that answer has come. Statements go in
// the order written, those waiting for an answer in a later round.

// Inserts the rows; returns the identity of the last one, as a value to put
// into later rows, when `identity` names its column.
QVariant insert(const QString& table, const QStringList& columns, const QList<QVariantList>& rows,
                const QString& identity = QString());
// A statement of its own (an update, a look-up); with `answered`, returns
// the first column of its first row as a value for later rows (0 when
// there is no row).
QVariant statement(const QString& sql, const QVariantList& values, bool answered = false);

inline QVariant s(const char* text) { return QString::fromUtf8(text); }

// The staff, with the bank card each is paid on; their posts are given with
// the posts.
struct Staff {
    const char* number;
    const char* name;
    const char* englishName;
    const char* bank;
    const char* card;
};
inline constexpr Staff kStaff[] = {
    {"1001", "张伟", "Zhang Wei", "工商银行", "6222020000101001"},
    {"1002", "李娜", "Li Na", "建设银行", "6217000000101002"},
    {"1003", "王芳", "Wang Fang", "工商银行", "6222020000101003"},
    {"1004", "赵强", "Zhao Qiang", "农业银行", "6228480000101004"},
};
inline QVariant at(const QDate& day, int hour = 10) { return QDateTime(day, QTime(hour, 0)); }

// The parts, each writing on the current connection inside the caller's
// transaction. `today` anchors every business date.
void createFinanceSettings(const QDate& today);
void createContracts(const QDate& today);

}  // namespace app::demo
