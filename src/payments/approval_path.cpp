/*
 * Finds the approval steps a rule sets for a form and stores them as that form's own path.
 * findApprovalPath reads the rule first, then its steps and, if asked for, the head post in one
 * group. Storing goes through a batch: addApprovalPath queues the path rows and two statements
 * that read them back, and checkApprovalPath can judge the outcome once the batch has run.
 */
#include "payments/approval_path.h"

#include <stdexcept>

#include "db/query.h"

namespace payments {

void readDepartmentCategory(db::Reads& reads, const QString& department, std::optional<QString>& out) {
    // The callback writes through a reference, so `out` must outlive the run of `reads`.
    reads.add(QStringLiteral("SELECT 职能部门类别代号 FROM 职能部门new WHERE 职能部门编号 = ?"), [&out](db::Query& q) {
             if (!q.next()) out.reset();
             else out = q.isNull(0) ? QString() : q.text(0);
         }).bind(department);
}

std::optional<QString> departmentCategory(const QString& department) {
    return db::readAlone<std::optional<QString>>(
        [&](db::Reads& reads, std::optional<QString>& out) { readDepartmentCategory(reads, department, out); });
}

namespace {

// `incomplete` tells of a step without its number, department or post.
void readRuleSteps(db::Reads& reads, long long ruleId, std::vector<ApprovalStep>& steps, bool& incomplete) {
    reads.add(QStringLiteral("SELECT 审批环节序号, 部门代号, 岗位代号, 层次 FROM 报销审批路径 WHERE 报销审批ID = ?"),
              [&steps, &incomplete](db::Query& row) {
                  while (row.next()) {
                      // A Null level is allowed and becomes an empty text; the other three Nulls
                      // mark the whole rule.
                      if (row.isNull(0) || row.isNull(1) || row.isNull(2)) incomplete = true;
                      else steps.push_back({row.toInt(0), row.text(1), row.text(2), row.isNull(3) ? QString() : row.text(3)});
                  }
              })
        .bind(ruleId);
}

// The start day counts and the end day does not: a post ending on 31 May has no match on 31 May.
void readHeadPost(db::Reads& reads, const QString& department, const QDate& today, std::optional<QString>& out) {
    reads.add(QStringLiteral("SELECT 岗位代号 FROM 岗位信息new WHERE 职能部门代号 = ? AND 部门主管 = 1 "
                             "AND 起始日期 <= ? AND (终止日期 IS NULL OR 终止日期 > ?)"),
              [&out](db::Query& q) {
                  if (q.next()) out = q.text(0);
                  else out.reset();
              })
        .bind(department)
        .bind(today)
        .bind(today);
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
    // The head post and the rule's steps need only the rule: read together.
    std::optional<QString> post;
    std::vector<ApprovalStep> ruleSteps;
    bool incomplete = false;
    db::Reads reads;
    if (head) readHeadPost(reads, department, today, post);
    readRuleSteps(reads, ruleId, ruleSteps, incomplete);
    reads.run();
    if (head) {
        // Settled before the incomplete check: a rule lacking both a head and a step's number
        // gives NoHead and does not throw.
        if (!post) {
            path.result = ApprovalPath::NoHead;
            return path;
        }
        // Number 0 sorts before rule steps numbered from 1, so the head gets the first task once
        // stored.
        path.steps.push_back({0, department, *post, QString()});
    }
    // Dropping the incomplete step instead would let a form pass without that approval.
    if (incomplete) throw std::runtime_error("审批路径的环节序号、部门代号或岗位代号为空");
    path.steps.insert(path.steps.end(), ruleSteps.begin(), ruleSteps.end());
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
    // Taken before the INSERT is added, so it is that statement's index: three steps in an empty
    // batch take 0 to 2, and it is 3.
    const ApprovalPathSent sent{batch.size()};
    batch.add(QStringLiteral("INSERT INTO 报销单审批 (报销单ID, 层次, 部门代号, 岗位代号, 审批环节序号, 同意) "
                             "SELECT 报销单ID, 层次, 部门代号, 岗位代号, 序号, 0 ") + first)
        .bind(formId);
    // The subquery brings its own placeholder between the first date and updatedate, which is why
    // formId is bound second as well as last.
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
    // With no path rows the INSERT from SELECT adds nothing and raises no error, so its row count
    // tells. The UPDATE has run by then too; undoing it is left to the caller's transaction.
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
