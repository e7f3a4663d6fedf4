/*
 * Turns a contract into a countersign document in two stages. First the templates are read and
 * their marks replaced by contract data and by one table row for each plan row; the caller puts
 * the resulting HTML into a CountersignDocument. Submitting then picks a free number, marks the
 * contract, and stores the document before its attachments, route and deliveries, because those
 * rows carry the id that the document's insert returns. An exception on the way leaves before the
 * commit at the end.
 */
#include "contract/countersign_document.h"

#include <QDateTime>
#include <stdexcept>

#include "common/session.h"
#include "contract/contract_store.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/numbering.h"
#include "db/query.h"
#include "values/values.h"

namespace contract {

namespace {
// A code without a row and a row with an empty value both come back as an empty string, so callers
// test for emptiness alone.
QString setting(const QString& code) {
    db::Query q(QStringLiteral("SELECT Value FROM SystemSetup WHERE Code = ?"));
    return q.bind(code).firstText().value_or(QString());
}
}  // namespace

// On false, t.plan keeps whatever it held. On true it may still be empty, which planTable accepts
// by returning no table.
bool 在行政办公审批(CountersignTemplates& t) {
    t.countersign = setting(QStringLiteral("合同会签单模板"));
    if (t.countersign.isEmpty()) return false;
    t.plan = setting(QStringLiteral("合同收付款计划模板"));
    return true;
}

// The mark 《会签单编号》 is not filled here and survives: it does not contain 《编号》 with its opening
// bracket, so that replacement passes over it. submitCountersign fills it once the number is
// known.
QString fillCountersign(QString tpl, const CountersignFields& f) {
    const std::pair<const char*, QString> marks[] = {
        {"《合同名称》", f.name},   {"《编号》", f.number},       {"《合同部门》", f.dept},
        {"《合同类型》", f.type},   {"《起始日期》", f.start},    {"《终止日期》", f.end},
        {"《合同金额》", f.amount}, {"《对方单位》", f.counterparty},
        {"《供》", f.qualified ? QStringLiteral("是") : QString()}, {"《合同主要条款或要点》", f.terms}};
    // Escaping turns a name such as "A<B" into "A&lt;B". A mark whose value is empty disappears
    // from the text, as 《供》 does for a counterparty that is not qualified.
    for (const auto& [mark, value] : marks) tpl.replace(QString::fromUtf8(mark), value.toHtmlEscaped());
    return tpl;
}

QString planTable(QString tpl, bool receipts, const QString& number) {
    if (tpl.isEmpty()) return {};
    tpl.replace(QStringLiteral("《收付款计划》"), receipts ? QStringLiteral("收款计划") : QStringLiteral("付款计划"));
    // The template is cut in three: head up to the marked row, the row itself, and the tail from
    // the first table end after it. Two plan rows give head + row + row + tail. Both searches are
    // case-sensitive and must match the template's markup exactly.
    const int rowAt = tpl.indexOf(QStringLiteral("<TR id=计划"));
    const int tailAt = rowAt < 0 ? -1 : tpl.indexOf(QStringLiteral("</TBODY></TABLE>"), rowAt);
    if (rowAt < 0 || tailAt < 0) throw std::runtime_error("合同收付款计划模板格式不正确");
    const QString head = tpl.left(rowAt), row = tpl.mid(rowAt, tailAt - rowAt), tail = tpl.mid(tailAt);
    const db::Dialect& d = db::Connection::shared().dialect();
    db::Query q(receipts ? QStringLiteral("SELECT 收款日期, 收款金额, 收款条件 FROM 合同收款计划表 WHERE 合同编号 = ? ORDER BY ") + d.nullsFirst(QStringLiteral("收款日期"))
                         : QStringLiteral("SELECT 付款日期, 付款金额, 付款条件 FROM 合同付款计划表 WHERE 合同编号 = ? ORDER BY ") + d.nullsFirst(QStringLiteral("付款日期")));
    q.bind(number).exec();
    QString rows;
    while (q.next()) {
        // A plan row without a date or an amount stops the whole table instead of printing a
        // blank.
        if (q.isNull(0) || q.isNull(1)) throw std::runtime_error("收付款计划的日期或金额为空");
        QString r = row;
        r.replace(QStringLiteral("《日期》"), values::formatDate(q.date(0)));
        r.replace(QStringLiteral("《金额》"), q.dec(1).toString());
        r.replace(QStringLiteral("《条件》"), q.text(2).toHtmlEscaped());
        rows += r;
    }
    // Without plan rows the head and tail are dropped too, so no empty table stands in the
    // document.
    return rows.isEmpty() ? QString() : head + rows + tail;
}

QString documentNumber(int serial) { return QStringLiteral("HTHQ-") + values::eightDigits(serial); }

// Writes two bytes for each UTF-16 unit, low byte first and without a byte order mark, whatever
// the machine's own byte order. U+4E2D becomes 2D 4E; a character outside the basic plane takes
// two units and so four bytes.
QByteArray utf16le(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QString submitCountersign(const CountersignDocument& d) {
    const QString user = session().SessionUserCode;
    db::Transaction tx(db::Connection::shared());
    // Every read is finished before the commit, which SQLite requires.
    const QDateTime serverTime = [] {
        db::Query now(QStringLiteral("SELECT ") + db::Connection::shared().dialect().currentDateTime());
        now.exec();
        now.next();
        return now.dateTime(0);
    }();
    // Comes before the highest serial is read, because the number derived from it is not stored
    // until the insert further down.
    db::serialiseNumbering(QStringLiteral("XZ文件记录.编号"));
    int serial = [] {
        db::Query top(QStringLiteral("SELECT MAX(流水号) FROM XZ文件记录 WHERE 文头 = 'HTHQ-'"));
        top.exec();
        return top.next() ? top.toInt(0) + 1 : 1;
    }();
    // The highest serial covers rows headed HTHQ- alone, while the probe compares the full number
    // with every row. After a highest serial of 41 the search starts at 42, and if that number
    // exists it goes on to 43.
    for (;; ++serial) {
        db::Query probe(QStringLiteral("SELECT 1 FROM XZ文件记录 WHERE 编号 = ?"));
        probe.bind(documentNumber(serial)).exec();
        if (!probe.next()) break;
    }
    const QString number = documentNumber(serial);
    const QDateTime stamp = QDateTime::currentDateTime();
    // Before anything else: a document for a contract submitted twice or
    // deleted meanwhile would go to approvers for nothing.
    markSubmitted(d.contractNumber, QStringLiteral("行政审批编号 = ?, 提交日期 = ?, 合同状态 = '审批中'"),
                  {number, values::formatDateTime(stamp)});
    QString html = d.html;
    html.replace(QStringLiteral("《会签单编号》"), number);

    const QString urgent =
        db::Query(QStringLiteral("SELECT 紧急程度 FROM XZ紧急程度 ORDER BY 序 LIMIT 1")).firstText().value_or(QString());

    // The columns with literal values take no bind, so the binds below follow the order of the
    // question marks, not of the columns. Year, month and day come from the database's clock, the
    // other dates from this machine's.
    db::Query ins(QStringLiteral(
        "INSERT INTO XZ文件记录 (文头, 年, 月, 日, 编号, 流水号, 文件类型, 审批文件, 是否通知, 是否公告, 文件标题, 模板类型, "
        "文件内容, 部门, 岗位, 是否回复, 是否发送, 发送日期, 是否作废, 是否结束, 拟稿人, 拟稿日期, 紧急程度, 流转类型, 允许修改, "
        "对应合同编号, CzyDH, updatedate) VALUES ('HTHQ-', ?, ?, ?, ?, ?, '合同会签', 1, 0, 0, ?, 'HTML', ?, ?, ?, 0, 1, ?, 0, 0, "
        "?, ?, ?, ?, 0, ?, ?, ?) RETURNING UniqueID"));
    ins.bind(serverTime.date().year()).bind(serverTime.date().month()).bind(serverTime.date().day()).bind(number)
        .bind(serial).bind(d.title).bind(utf16le(html)).bind(d.deptCode).bind(session().SessionPostCode).bind(stamp)
        .bind(user).bind(QDate::currentDate()).bind(urgent).bind(d.parallel ? QStringLiteral("单级") : QStringLiteral("多级"))
        .bind(d.contractNumber).bind(user).bind(stamp).exec();
    ins.next();
    const long long docId = ins.toLongLong(0);
    // The returned row is all that is needed; finishing the statement keeps it from being open at
    // the commit.
    ins.raw().finish();

    // The attachments are read completely into memory and their query ends with this block, before
    // the copies are inserted.
    std::vector<std::pair<QString, QByteArray>> files;
    {
        db::Query att(QStringLiteral("SELECT 名称, 附件 FROM 合同信息附件 WHERE 合同ID = ?"));
        files = att.bind(d.contractId).rows<std::vector>([](const db::Query& row) {
            return std::pair{row.text(0), row.bytes(1)};
        });
    }
    for (const auto& [name, bytes] : files) {
        // A name without "." goes in whole, with an empty extension.
        const int dot = name.indexOf(u'.');
        // The split is at the first dot: "plan.v2.pdf" gets the title "plan" and the extension
        // "v2.pdf".
        const QString title = dot < 0 ? name : name.left(dot);
        const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
        db::Query a(QStringLiteral("INSERT INTO XZ文件附件 (行政文件ID, 附件标题, 扩展名, 附件内容, 模板附件, 编辑人, CzyDH, updatedate) "
                                   "VALUES (?, ?, ?, ?, 0, ?, ?, ?)"));
        a.bind(docId).bind(title).bind(extension).bind(bytes).bind(user).bind(user).bind(stamp).exec();
    }
    // The whole route is stored in either mode. Parallel approval gives all steps the order 0;
    // otherwise each keeps its own step number.
    for (const RouteStep& s : d.route) {
        db::Query r(QStringLiteral("INSERT INTO XZ文件流转路径 (文件ID, 部门, 岗位, 顺序, 是否主送) VALUES (?, ?, ?, ?, ?)"));
        r.bind(docId).bind(s.dept).bind(s.post).bind(d.parallel ? 0 : s.step).bind(s.decides).exec();
    }
    // Deliveries carry midnight of the current day, unlike the document, which is stamped with the
    // time.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    // Parallel approval delivers to the whole route at once, otherwise to its first entry alone:
    // three steps give three rows or one. The caller's order of d.route therefore decides who
    // receives the document first. An empty route gives none.
    for (std::size_t i = 0; i < d.route.size() && (d.parallel || i == 0); ++i) {
        const RouteStep& s = d.route[i];
        db::Query r(QStringLiteral("INSERT INTO XZ文件流转情况 (文件ID, 部门, 岗位, 顺序, 是否主送, 是否查阅, 送达时间, CzyDH, updatedate) "
                                   "VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?)"));
        r.bind(docId).bind(s.dept).bind(s.post).bind(d.parallel ? 0 : s.step).bind(s.decides).bind(today).bind(user).bind(today).exec();
    }
    // The document number is this submission's own: the contract carries it
    // only when the submission was kept.
    tx.commit();
    return number;
}

}  // namespace contract
