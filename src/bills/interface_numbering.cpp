#include "bills/interface_numbering.h"

#include <algorithm>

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

// The prefix is one to three digits, the first not 0. The start number is
// stored in an INTEGER column, and an export writes the number after the one
// it takes, so that one must fit too.
constexpr qint64 kMaxPrefix = 999;
constexpr qint64 kMaxStart = 2147483646;

// The highest number the prefix issued before it last left an office's row;
// nothing when it never did.
std::optional<qint64> issuedBefore(qint64 prefix, db::Connection& c) {
    db::Query q(QStringLiteral("SELECT 已用编号 FROM 接口文件已用编号 WHERE 编号字 = ?"), c);
    q.bind(prefix).exec();
    if (!q.next() || q.isNull(0)) return std::nullopt;
    return q.toLongLong(0);
}

// Called in the saves' common turn, so that no two saves record one prefix
// at once.
void recordIssued(qint64 prefix, qint64 highest, db::Connection& c) {
    const auto before = issuedBefore(prefix, c);
    if (before && *before >= highest) return;
    db::Query q(before ? QStringLiteral("UPDATE 接口文件已用编号 SET 已用编号 = ? WHERE 编号字 = ?")
                       : QStringLiteral("INSERT INTO 接口文件已用编号 (已用编号, 编号字) VALUES (?, ?)"),
                c);
    q.bind(highest).bind(prefix).exec();
}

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

std::optional<ExchangeNumbering> readExchangeNumbering(const QString& officeCode, db::Connection& c) {
    // Another office's file may bear a name this office's numbering gives
    // too; an export reads them all with its own.
    db::Query q(QStringLiteral("SELECT GYD_DH, 编号字, 起始编号 FROM 设置管理处 WHERE GYD_DH = ? OR 编号字 IS NOT NULL "
                               "UNION ALL SELECT NULL, 编号字, 已用编号 + 1 FROM 接口文件已用编号"),
                c);
    q.bind(officeCode).exec();
    std::optional<ExchangeNumbering> out;
    QList<PrefixIssued> others;
    while (q.next()) {
        if (q.isNull(1)) continue;
        // The number after the highest issued; a null start has issued none.
        const PrefixIssued p{q.toLongLong(1), q.isNull(2) ? -1 : q.toLongLong(2) - 1};
        // A prefix left by an office, this one's too, stays another's: which
        // office it named files for then, the database does not say.
        if (!out && !q.isNull(0) && q.text(0) == officeCode)
            out = ExchangeNumbering{p, q.isNull(2) ? std::nullopt : std::optional<qint64>(q.toLongLong(2)), {}};
        else others << p;
    }
    if (out) out->others = others;
    return out;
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
    // The keys let only digits in, but a pasted text is taken as it is.
    const auto prefix = values::plainWholeNumber(prefixText, 1, kMaxPrefix);
    if (!prefix) return values::notAWholeNumberMessage(QStringLiteral("编号字"), prefixText, 1, kMaxPrefix);
    const auto start = values::plainWholeNumber(startText, 1, kMaxStart);
    if (!start) return values::notAWholeNumberMessage(QStringLiteral("起始编号"), startText, 1, kMaxStart);
    db::Query other(QStringLiteral("SELECT COUNT(*) FROM 设置管理处 WHERE GYD_DH <> ? AND 编号字 = ?"), c);
    other.bind(officeCode).bind(*prefix).exec();
    if (db::scalar(other).toLongLong() > 0)
        return u'[' + prefixText + QStringLiteral("]已经被其他项目使用，请设置另外的编号字");
    qint64 least = 1;
    const auto stored = readNumbering(officeCode, c);
    if (stored && stored->prefix && *stored->prefix == *prefix) least = stored->start.value_or(1);
    // A prefix used before, by this office or another, goes on after the
    // numbers it issued then.
    if (const auto issued = issuedBefore(*prefix, c)) least = std::max(least, *issued + 1);
    if (*start < least) return QStringLiteral("起始编号必须大于等于") + QString::number(least);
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
    const auto stored = readNumbering(officeCode, c);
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
    // The prefix the office leaves has issued every number below its next one.
    if (stored && stored->prefix && *stored->prefix != prefix && stored->start)
        recordIssued(*stored->prefix, *stored->start - 1, c);
    t.commit();
    return QString();
}

}  // namespace bills
