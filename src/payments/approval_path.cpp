#include "payments/approval_path.h"

#include <stdexcept>

#include "db/query.h"

namespace payments {

std::optional<QString> departmentCategory(const QString& department) {
    db::Query q(QStringLiteral("SELECT 职能部门类别代号 FROM 职能部门new WHERE 职能部门编号 = ?"));
    q.bind(department).exec();
    if (!q.next()) return std::nullopt;
    return q.isNull(0) ? QString() : q.text(0);
}

namespace {

void appendRuleSteps(long long ruleId, std::vector<ApprovalStep>& steps) {
    db::Query q(QStringLiteral("SELECT 审批环节序号, 部门代号, 岗位代号, 层次 FROM 报销审批路径 WHERE 报销审批ID = ?"));
    const auto rule = q.bind(ruleId).rows<std::vector>([](const db::Query& row) {
        if (row.isNull(0) || row.isNull(1) || row.isNull(2))
            throw std::runtime_error("审批路径的环节序号、部门代号或岗位代号为空");
        return ApprovalStep{row.toInt(0), row.text(1), row.text(2), row.isNull(3) ? QString() : row.text(3)};
    });
    steps.insert(steps.end(), rule.begin(), rule.end());
}

std::optional<QString> headPost(const QString& department, const QDate& today) {
    db::Query q(QStringLiteral("SELECT 岗位代号 FROM 岗位信息new WHERE 职能部门代号 = ? AND 部门主管 = 1 "
                               "AND 起始日期 <= ? AND (终止日期 IS NULL OR 终止日期 > ?)"));
    return q.bind(department).bind(today).bind(today).firstText();
}

}  // namespace

ApprovalPath findApprovalPath(const QString& category, const QString& expenseCategory, const Decimal& amount,
                              const QString& department, const QDate& today) {
    ApprovalPath path;
    db::Query rule(QStringLiteral("SELECT ID, 本部门主管审批 FROM 报销审批路径设置 WHERE 报销部门类别代号 = ? "
                                  "AND 报销类别 = ? AND 金额下限 <= ? AND 金额上限 >= ?"));
    rule.bind(category).bind(expenseCategory).bind(amount).bind(amount).exec();
    if (!rule.next()) return path;
    const long long ruleId = rule.toLongLong(0);
    const bool head = !rule.isNull(1) && rule.toInt(1) != 0;
    if (head) {
        const auto post = headPost(department, today);
        if (!post) {
            path.result = ApprovalPath::NoHead;
            return path;
        }
        path.steps.push_back({0, department, *post, QString()});
    }
    appendRuleSteps(ruleId, path.steps);
    // A rule without steps of its own and without a head step keeps the one
    // blank step the path starts from.
    if (path.steps.empty()) path.steps.push_back({});
    path.result = ApprovalPath::Found;
    return path;
}

ApprovalPathSent addApprovalPath(db::Batch& batch, long long formId, const std::vector<ApprovalStep>& steps,
                                 const QDate& submitted, const QDateTime& now) {
    for (const auto& s : steps)
        batch.add(QStringLiteral("INSERT INTO 报销单审批路径 (报销单ID, 序号, 部门代号, 层次, 岗位代号) VALUES (?, ?, ?, ?, ?)"))
            .bind(formId)
            .bind(s.number)
            .bind(s.department)
            .bindTextOrNull(s.level)
            .bind(s.post);
    // The first step, as stored, takes the form: read by the statements
    // themselves, so that they need no answer before they go.
    const QString first = QStringLiteral("FROM 报销单审批路径 WHERE 报销单ID = ? ORDER BY 序号 LIMIT 1");
    const ApprovalPathSent sent{batch.size()};
    batch.add(QStringLiteral("INSERT INTO 报销单审批 (报销单ID, 层次, 部门代号, 岗位代号, 审批环节序号, 同意) "
                             "SELECT 报销单ID, 层次, 部门代号, 岗位代号, 序号, 0 ") + first)
        .bind(formId);
    batch.add(QStringLiteral("UPDATE 报销单表 SET 报批日期 = ?, 审批环节序号 = (SELECT 序号 %1), 审批通过 = 0, "
                             "updatedate = ?, 审批路径编号 = ? WHERE 报销单ID = ?").arg(first))
        .bind(submitted)
        .bind(formId)
        .bind(now)
        .bind(QString())
        .bind(formId);
    return sent;
}

void checkApprovalPath(const db::Batch& batch, const ApprovalPathSent& sent) {
    if (batch.rowsAffected(sent.task) == 0) throw std::runtime_error("报销单审批路径没有环节");
}

void saveApprovalPath(long long formId, const std::vector<ApprovalStep>& steps, const QDate& submitted,
                      const QDateTime& now) {
    db::Batch batch;
    const ApprovalPathSent sent = addApprovalPath(batch, formId, steps, submitted, now);
    batch.run();
    checkApprovalPath(batch, sent);
}

}  // namespace payments
