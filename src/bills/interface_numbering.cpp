#include "bills/interface_numbering.h"

#include "db/connection.h"
#include "db/numbering.h"
#include "db/query.h"
#include "values/values.h"

namespace bills {

std::optional<OfficeNumbering> readNumbering(const QString& officeCode) {
    db::Query q(QStringLiteral("SELECT 编号字, 起始编号 FROM 设置管理处 WHERE GYD_DH = ?"));
    q.bind(officeCode).exec();
    if (!q.next()) return std::nullopt;
    OfficeNumbering n;
    if (!q.isNull(0)) n.prefix = q.toLongLong(0);
    if (!q.isNull(1)) n.start = q.toLongLong(1);
    return n;
}

void raiseStartNumber(const QString& officeCode, qint64 used) {
    // Only forward: another workstation may have confirmed a later export of
    // the same office meanwhile, and its number must not be handed out again.
    db::Transaction t;
    db::serialiseNumbering(QStringLiteral("设置管理处.起始编号:") + officeCode);
    db::Query q(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = ? WHERE GYD_DH = ? AND (起始编号 IS NULL OR 起始编号 < ?)"));
    q.bind(used + 1).bind(officeCode).bind(used + 1).exec();
    t.commit();
}

QString numberingPreview(const QString& prefixText, const QString& startText) {
    QString start;
    if (!startText.isEmpty()) start = values::eightDigits(startText);
    return QStringLiteral("【说明】导出文件的编号将从") + prefixText + start + QStringLiteral("开始");
}

QString numberingRefusal(const QString& officeCode, const QString& prefixText, const QString& startText) {
    if (prefixText.isEmpty() || startText.isEmpty()) return QStringLiteral("编号字和起始编号不能为空");
    const qint64 prefix = prefixText.toLongLong();
    db::Query other(QStringLiteral("SELECT COUNT(*) FROM 设置管理处 WHERE GYD_DH <> ? AND 编号字 = ?"));
    other.bind(officeCode).bind(prefix).exec();
    if (db::scalar(other).toLongLong() > 0)
        return u'[' + prefixText + QStringLiteral("]已经被其他项目使用，请设置另外的编号字");
    const auto stored = readNumbering(officeCode);
    if (stored && stored->prefix && *stored->prefix == prefix) {
        const qint64 least = stored->start.value_or(1);
        if (startText.toLongLong() < least) return QStringLiteral("起始编号必须大于等于") + QString::number(least);
    }
    return QString();
}

void saveNumbering(const QString& officeCode, const QString& prefixText, const QString& startText) {
    db::Query q(QStringLiteral("UPDATE 设置管理处 SET 编号字 = ?, 起始编号 = ? WHERE GYD_DH = ?"));
    q.bind(prefixText.toLongLong()).bind(startText.toLongLong()).bind(officeCode).exec();
}

}  // namespace bills
