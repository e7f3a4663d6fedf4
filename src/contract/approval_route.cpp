/*
 * Determines the approval steps of a contract, records its submission and lists how far the
 * approval has come. readTypeRouteRule and typeRouteSteps read what the contract's type
 * prescribes; departmentHeadPost finds the post for a head step, which none of these functions
 * puts into the list itself. submitOwnRoute takes the finished list and stores it with the first
 * tasks, and ownProgress later reads those tasks. officeProgress reads a different set of tables,
 * that of the countersign documents. Both functions that submit call markSubmitted inside their
 * transaction, so the contract's state never changes without the rows that belong to it.
 */
#include "contract/approval_route.h"

#include "contract/contract_store.h"
#include "db/connection.h"
#include "db/query.h"
#include "values/values.h"

namespace contract {

TypeRouteRule readTypeRouteRule(const QString& typeCode) {
    db::Query q(QStringLiteral("SELECT 单级流转, 部门主管审批 FROM 合同类型 WHERE 合同类型编号 = ?"));
    q.bind(typeCode).exec();
    TypeRouteRule r;
    // An unknown code leaves `known` false, which tells it apart from a type with both settings
    // off.
    if (q.next()) {
        r.known = true;
        r.parallel = q.toInt(0) != 0;
        r.headRequired = q.toInt(1) != 0;
    }
    return r;
}

// A post counts as current only while its 终止日期 is null; one with an end date still to come is
// already left out.
std::optional<QString> departmentHeadPost(const QString& deptCode) {
    db::Query q(QStringLiteral(
        "SELECT 岗位代号 FROM 岗位信息new WHERE 职能部门代号 = ? AND 部门主管 = 1 AND 终止日期 IS NULL"));
    return q.bind(deptCode).firstText();
}

std::vector<RouteStep> typeRouteSteps(const QString& typeCode, bool headRequired) {
    db::Query q(QStringLiteral("SELECT 部门编号, 岗位编号, 决策权, 环节序号 FROM 合同类型流转路径设置 "
                               "WHERE 合同类型编号 = ? ORDER BY 环节序号"));
    return q.bind(typeCode).rows<std::vector>([headRequired](const db::Query& row) {
        // With a head step, stored numbers 1 and 2 become 2 and 3, which leaves 1 free for the
        // head. The query gives 决策权 before 环节序号, while RouteStep holds them the other way round.
        return RouteStep{row.text(0), row.text(1), row.toInt(3) + (headRequired ? 1 : 0), row.toInt(2) != 0 ? 1 : 0};
    });
}

void submitOwnRoute(const QString& number, const std::vector<RouteStep>& route, bool parallel) {
    db::Transaction tx(db::Connection::shared());
    const QString at = values::formatDateTime(QDateTime::currentDateTime());
    markSubmitted(number, QStringLiteral("提交日期 = ?, 合同状态 = ?"), {at, QStringLiteral("审批中")});
    // The steps and the first tasks go to the server together.
    db::Batch steps;
    for (const RouteStep& s : route) {
        db::Query& q = steps.add(QStringLiteral("INSERT INTO 合同实际流转路径设置 (合同编号, 部门编号, 岗位编号, 环节序号, 决策权, 单级流转) "
                                                "VALUES (?, ?, ?, ?, ?, ?)"));
        // Parallel steps have no order among them: each is stored with number 0 and 单级流转 1.
        q.bind(number).bind(s.dept).bind(s.post).bind(parallel ? 0 : s.step).bind(s.decides).bind(parallel ? 1 : 0);
    }
    // A parallel route gives every step its task at once, a sequential one only the first element,
    // so the list must already be in step order. Of three steps, parallel writes three tasks
    // numbered 0, sequential a single task numbered 1.
    for (std::size_t i = 0; i < route.size() && (parallel || i == 0); ++i) {
        const RouteStep& s = route[i];
        db::Query& q = steps.add(QStringLiteral(
            "INSERT INTO 合同流转信息表 (合同编号, 部门编号, 岗位编号, 决策权, 环节序号) VALUES (?, ?, ?, ?, ?)"));
        q.bind(number).bind(s.dept).bind(s.post).bind(s.decides).bind(parallel ? 0 : 1);
    }
    steps.run();
    tx.commit();
}

void approveWithoutRoute(const QString& number, const QDate& today) {
    // Midnight stands for a day without a time; submission and end of the approval get the same
    // value.
    const QString day = values::formatDateTime(QDateTime(today, QTime(0, 0)));
    db::Transaction tx(db::Connection::shared());
    markSubmitted(number, QStringLiteral("提交日期 = ?, 合同状态 = ?, 流转结束日期 = ?, 流转通过 = 1"),
                  {day, QStringLiteral("审批通过"), day});
    tx.commit();
}

RouteEditorOpener& routeEditorOpener() {
    // Created on the first call and shared from then on. The reference lets the program assign the
    // hook; test it before calling, since an empty std::function throws.
    static RouteEditorOpener opener;
    return opener;
}

namespace {
QString stamp(const db::Query& q, int col) {
    if (q.isNull(col)) return {};
    const QDateTime t = q.dateTime(col);
    // A time of exactly midnight is taken as a plain date and shown without 00:00:00.
    return t.time() == QTime(0, 0) ? t.date().toString(u"yyyy-MM-dd"_qs) : t.toString(u"yyyy-MM-dd HH:mm:ss"_qs);
}
}  // namespace

std::vector<ProgressLine> ownProgress(const QString& number) {
    db::Query q(QStringLiteral(
        "SELECT d.职能部门名称, p.岗位名称, t.审批人, e.姓名, t.日期, t.意见, t.同意 "
        "FROM 合同流转信息表 t JOIN 职能部门new d ON d.职能部门编号 = t.部门编号 "
        "JOIN 岗位信息new p ON p.岗位代号 = t.岗位编号 LEFT JOIN 员工档案 e ON e.工号 = p.工号 "
        "WHERE t.合同编号 = ? ORDER BY t.环节序号"));
    // Each line starts with its place in the route, from 1.
    return q.bind(number).rows<std::vector>([serial = 0](const db::Query& row) mutable {
        // The name recorded in the task comes first; without one, the employee now holding the
        // post is shown. The LEFT JOIN keeps the line of a vacant post.
        const QString approver = !row.text(2).isEmpty() ? row.text(2) : row.text(3);
        QString consent;
        // Stays empty until the task has both a date and an answer, so an open task does not read
        // as a refusal.
        if (!row.isNull(4) && !row.isNull(6)) consent = row.toInt(6) != 0 ? QStringLiteral("同意") : QStringLiteral("不同意");
        return ProgressLine{QString::number(++serial), row.text(0) + u' ' + row.text(1), approver, stamp(row, 4),
                            row.text(5), consent};
    });
}

std::vector<ProgressLine> officeProgress(const QString& documentNumber) {
    db::Query q(QStringLiteral(
        "SELECT d.职能部门名称, p.岗位名称, r.姓名, h.姓名, c.回复日期, c.回复内容, c.是否同意, c.附加顺序, c.公开 "
        "FROM XZ文件流转情况 c JOIN XZ文件记录 x ON x.UniqueID = c.文件ID "
        "JOIN 职能部门new d ON d.职能部门编号 = c.部门 JOIN 岗位信息new p ON p.岗位代号 = c.岗位 "
        "LEFT JOIN 员工档案 r ON r.工号 = c.查阅人 LEFT JOIN 员工档案 h ON h.工号 = p.工号 "
        "WHERE x.编号 = ? ORDER BY ") +
        db::Connection::shared().dialect().nullsFirst(QStringLiteral("c.顺序")) + QStringLiteral(", ") +
        // Added deliveries (附加顺序 set) before the original one of their 顺序.
        db::Connection::shared().dialect().nullsLast(QStringLiteral("c.附加顺序 DESC")));
    q.bind(documentNumber).exec();
    std::vector<ProgressLine> lines;
    while (q.next()) {
        // An added delivery is listed only when it is public; an original one, whose 附加顺序 is null,
        // always is.
        if (!q.isNull(7) && q.toInt(8) == 0) continue;
        QString who = !q.text(2).isEmpty() ? q.text(2) : !q.text(3).isEmpty() ? q.text(3) : QStringLiteral("空");
        // Numbered by the lines kept, so a skipped delivery leaves no gap.
        lines.push_back({QString::number(lines.size() + 1), q.text(0) + u' ' + q.text(1), who, stamp(q, 4), q.text(5),
                         q.toInt(6) != 0 ? QStringLiteral("同意") : QStringLiteral("不同意")});
    }
    return lines;
}

std::optional<int> replyRowHeight(const QString& reply, int colWidth, const std::function<int(const QString&)>& widthOf,
                                  int lineHeight) {
    if (reply.isEmpty()) return std::nullopt;
    // An empty line counts too: a reply ending in CR LF has one line more than its text.
    const QStringList lines = reply.split(QStringLiteral("\r\n"));
    int n = int(lines.size());
    for (const QString& line : lines) {
        const int w = widthOf(line) + 90;
        if (colWidth > 0 && w > colWidth) n += w / colWidth;
    }
    return n * lineHeight + 300;
}

}  // namespace contract
