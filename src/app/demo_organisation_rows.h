#pragma once
// Row writing shared by the parts of the demonstration organisation.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace app::demo {

// Inserts the rows; returns the identity of the last one when `identity`
// names its column.
qint64 insert(const QString& table, const QStringList& columns, const QList<QVariantList>& rows,
              const QString& identity = QString());

inline QVariant s(const char* text) { return QString::fromUtf8(text); }
inline QVariant at(const QDate& day, int hour = 10) { return QDateTime(day, QTime(hour, 0)); }

// The parts, each writing on the current connection inside the caller's
// transaction. `today` anchors every business date.
void createFinanceSettings(const QDate& today);
void createContracts(const QDate& today);

}  // namespace app::demo
