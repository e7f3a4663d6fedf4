#pragma once
// The approval path of a reimbursement form: the rule that fits the form,
// its steps (with the department head first when the rule asks for it), and
// the path, first task and submission state stored for a saved form.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "values/decimal.h"

namespace db {
class Batch;
class Reads;
}

namespace payments {

struct ApprovalStep {
    int number = 0;  // 审批环节序号; 0 for the department head
    QString department;
    QString post;
    QString level;  // empty: none
    bool operator==(const ApprovalStep&) const = default;
};

// 职能部门new.职能部门类别代号 of the department; nullopt when the department
// is not there, an empty text when its category is Null.
std::optional<QString> departmentCategory(const QString& department);
// The same read in a group of reads: `out` once the group has run.
void readDepartmentCategory(db::Reads& reads, const QString& department, std::optional<QString>& out);

struct ApprovalPath {
    enum Result { Found, NoRule, NoHead } result = NoRule;
    std::vector<ApprovalStep> steps;
};
// The first rule for the category, expense category and amount (bounds
// inclusive) with its steps; `today` is the server date the head post must be
// valid on. Throws when a step lacks its number, department or post.
ApprovalPath findApprovalPath(const QString& departmentCategory, const QString& expenseCategory,
                              const Decimal& amount, const QString& department, const QDate& today);

// Writes the form's path, its first task (the step with the smallest number)
// and its submission state. Runs inside the caller's transaction.
void saveApprovalPath(long long formId, const std::vector<ApprovalStep>& steps, const QDate& submitted,
                      const QDateTime& now);

// The same statements added to a batch of the caller's save, and the check
// to make once the batch has run: throws when the path had no step.
struct ApprovalPathSent {
    qsizetype task;  // the statement that writes the first task
};
ApprovalPathSent addApprovalPath(db::Batch& batch, long long formId, const std::vector<ApprovalStep>& steps,
                                 const QDate& submitted, const QDateTime& now);
void checkApprovalPath(const db::Batch& batch, const ApprovalPathSent& sent);

}  // namespace payments
