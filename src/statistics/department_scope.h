#pragma once
// Which departments the statistics windows and the expiry reminder cover.
// A post with the all-departments right sees every department; otherwise the
// category of the user's department decides: 职能部门 all departments,
// 分公司区域 the department and its management projects, anything else the
// department alone.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "contractlist/department_tree.h"
#include "statistics/reminder_rules.h"

namespace platform {
class KeyedTree;
}
namespace db {
class Reads;
}

namespace statistics {

// app部门类别 of the department, blanks trimmed; empty when the department or
// its category is missing.
QString departmentCategory(const QString& deptCode);

// The management projects under a 分公司区域 department: departments with an
// open 上级部门new link to it (or to no superior), of category 管理项目 and
// with a management office. Each department once, by code.
QList<contractlist::DepartmentEntry> managementProjects(const QString& deptCode);

// Order of the full tree's nodes: the receipt/payment statistics by code as
// text, the summary statistics shorter codes first.
enum class TreeOrder { ByCode, ByLengthThenCode };

// Every active department under its current superior (the list's tree).
QList<contractlist::DepartmentNode> fullTreeNodes(TreeOrder order);

// The tree of a user without the right: by the department's category.
QList<contractlist::DepartmentNode> scopedTreeNodes(const QString& deptCode, const QString& deptName,
                                                    TreeOrder order);

// What the expiry reminder's scope is made of (the all-departments right,
// the department's category, its management projects), read in a group of
// reads: scope() answers once the group ran. Kept in place while the group
// is pending (its reads fill this object).
class ReminderScopeReads {
public:
    void add(db::Reads& reads, const QString& deptCode, const QString& postCode);
    // The departments the expiry reminder lists; nothing means all of them.
    std::optional<QStringList> scope() const;

private:
    QString deptCode_, postCode_, category_;
    QList<contractlist::DepartmentEntry> projects_;
};
// The same, its reads sent alone.
std::optional<QStringList> reminderScope(const QString& deptCode, const QString& postCode);

// What the reminder reads before its lists, in one group: the post's setting
// and what its scope is made of. The log-in reads it with its own reads and
// hands it to the reminder it opens. Kept in place while the group is
// pending.
struct ReminderOpeningReads {
    ReminderSetting setting;
    ReminderScopeReads scope;
    void add(db::Reads& reads, const QString& deptCode, const QString& postCode);
};

// Tree helpers of both statistics windows.
void fillTree(platform::KeyedTree& tree, const QList<contractlist::DepartmentNode>& nodes);
// The codes of the ticked nodes, in node order: the node text before its
// first blank.
QStringList tickedCodes(const platform::KeyedTree& tree);
void tickAll(platform::KeyedTree& tree, bool on);
// The text before the first blank, trimmed (the whole text without a blank).
QString firstWord(const QString& text);

}  // namespace statistics
