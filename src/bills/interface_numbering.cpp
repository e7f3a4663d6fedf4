#include "bills/interface_numbering.h"

#include "db/connection.h"
#include "db/numbering.h"
#include "db/query.h"
#include "values/values.h"

namespace bills {

namespace {

// The office's numbering as one sequence: exports and the numbering panel
// take turns on it.
QString sequenceOf(const QString& officeCode) { return QStringLiteral("设置管理处.起始编号:") + officeCode; }

constexpr int kReserveAttempts = 5;

}  // namespace

std::optional<OfficeNumbering> readNumbering(const QString& officeCode, db::Connection& c) {
    db::Query q(QStringLiteral("SELECT 编号字, 起始编号 FROM 设置管理处 WHERE GYD_DH = ?"), c);
    q.bind(officeCode).exec();
    if (!q.next()) return std::nullopt;
    OfficeNumbering n;
    if (!q.isNull(0)) n.prefix = q.toLongLong(0);
    if (!q.isNull(1)) n.start = q.toLongLong(1);
    return n;
}

std::optional<DocumentNumber> reserveDocumentNumber(const QString& officeCode, db::Connection& c) {
    for (int attempt = 1;; ++attempt) {
        db::Transaction t(c);
        db::serialiseNumbering(sequenceOf(officeCode), c);
        const auto stored = readNumbering(officeCode, c);
        if (!stored || !stored->prefix) return std::nullopt;
        const DocumentNumber taken{*stored->prefix, stored->start.value_or(0)};
        // As read: a writer that does not take turns (another program of the
        // suite) may have changed the row since.
        db::Query q(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = ? WHERE GYD_DH = ? AND 编号字 = ? "
                                   "AND COALESCE(起始编号, 0) = ?"),
                    c);
        q.bind(taken.number + 1).bind(officeCode).bind(taken.prefix).bind(taken.number).exec();
        if (q.rowsAffected() == 1) {
            t.commit();
            return taken;
        }
        if (attempt == kReserveAttempts)
            throw db::Error(0, QStringLiteral("管理处") + officeCode +
                                   QStringLiteral("的导出文件编号正被其他用户修改，请稍后重新导出！"));
    }
}

QString numberingPreview(const QString& prefixText, const QString& startText) {
    QString start;
    if (!startText.isEmpty()) start = values::eightDigits(startText);
    return QStringLiteral("【说明】导出文件的编号将从") + prefixText + start + QStringLiteral("开始");
}

QString numberingRefusal(const QString& officeCode, const QString& prefixText, const QString& startText,
                         db::Connection& c) {
    if (prefixText.isEmpty() || startText.isEmpty()) return QStringLiteral("编号字和起始编号不能为空");
    const qint64 prefix = prefixText.toLongLong();
    db::Query other(QStringLiteral("SELECT COUNT(*) FROM 设置管理处 WHERE GYD_DH <> ? AND 编号字 = ?"), c);
    other.bind(officeCode).bind(prefix).exec();
    if (db::scalar(other).toLongLong() > 0)
        return u'[' + prefixText + QStringLiteral("]已经被其他项目使用，请设置另外的编号字");
    const auto stored = readNumbering(officeCode, c);
    if (stored && stored->prefix && *stored->prefix == prefix) {
        const qint64 least = stored->start.value_or(1);
        if (startText.toLongLong() < least) return QStringLiteral("起始编号必须大于等于") + QString::number(least);
    }
    return QString();
}

QString saveNumbering(const QString& officeCode, const QString& prefixText, const QString& startText,
                      db::Connection& c) {
    db::Transaction t(c);
    // A prefix is one office's: saves of any office take turns on the
    // choice, or two saving one prefix at once would each find it free.
    // Always before the office's own turn, so that no two saves wait on
    // each other.
    db::serialiseNumbering(QStringLiteral("设置管理处.编号字"), c);
    db::serialiseNumbering(sequenceOf(officeCode), c);
    if (const QString refusal = numberingRefusal(officeCode, prefixText, startText, c); !refusal.isEmpty())
        return refusal;
    const qint64 prefix = prefixText.toLongLong(), start = startText.toLongLong();
    // The same prefix never moves back below the number stored now.
    db::Query q(QStringLiteral("UPDATE 设置管理处 SET 编号字 = ?, 起始编号 = ? WHERE GYD_DH = ? "
                               "AND (编号字 IS NULL OR 编号字 <> ? OR COALESCE(起始编号, 1) <= ?)"),
                c);
    q.bind(prefix).bind(start).bind(officeCode).bind(prefix).bind(start).exec();
    if (q.rowsAffected() != 1) {
        const QString refusal = numberingRefusal(officeCode, prefixText, startText, c);
        return refusal.isEmpty() ? QStringLiteral("管理处") + officeCode + QStringLiteral("已不存在，编号没有保存")
                                 : refusal;
    }
    t.commit();
    return QString();
}

}  // namespace bills
