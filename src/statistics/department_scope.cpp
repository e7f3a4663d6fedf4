/*
 * Works out which departments a user's statistics trees and the expiry reminder cover, starting
 * from the category of the user's own department. Two small readers queue their SELECT on a
 * db::Reads group and leave a callback that fills the caller's variable, so the same query serves
 * a read sent alone and one sent with others. The answers exist once the group has run:
 * scopedTreeNodes and reminderScope run it themselves, while ReminderScopeReads and
 * ReminderOpeningReads leave that to whoever owns the group. The helpers at the end put node lists
 * into a KeyedTree and recover the ticked codes from the node texts.
 */
#include "statistics/department_scope.h"

#include <algorithm>

#include "common/permissions.h"
#include "db/query.h"
#include "platform/controls.h"
#include "values/values.h"

namespace statistics {

using contractlist::DepartmentEntry;
using contractlist::DepartmentNode;
using contractlist::departmentKey;

namespace {
// The callback holds a reference to `category`, so that variable must still exist when the group
// runs. A missing row leaves it empty, which matches neither category tested below and so gives
// the narrowest scope.
void readDepartmentCategory(db::Reads& reads, const QString& deptCode, QString& category) {
    reads.add(QStringLiteral("SELECT app部门类别 FROM 职能部门new WHERE 职能部门编号 = ?"), [&category](db::Query& q) {
             category = q.next() ? q.text(0).trimmed() : QString();
         }).bind(deptCode);
}

void readManagementProjects(db::Reads& reads, const QString& deptCode, QList<DepartmentEntry>& projects) {
    // DISTINCT: a department with two open links or two office rows is one
    // project, not a second node with the same key.
    db::Query& q = reads.add(QStringLiteral(
        "SELECT DISTINCT g.对应部门代号, d.职能部门名称 FROM 上级部门new l "
        "INNER JOIN 设置管理处 g ON g.对应部门代号 = l.职能部门编号 "
        "INNER JOIN 职能部门new d ON d.职能部门编号 = l.职能部门编号 "
        "WHERE l.终止日期 IS NULL AND (l.上级部门编号 = ? OR l.上级部门编号 IS NULL) "
        "AND l.职能部门编号 <> ? AND g.GYD_DH IS NOT NULL AND d.app部门类别 = ? "
        "ORDER BY g.对应部门代号"),
        [&projects, deptCode](db::Query& row) {
            projects.clear();
            while (row.next()) projects.push_back({row.text(0).trimmed(), row.text(1).trimmed(), deptCode});
        });
    // The code is bound twice: as the superior to look for, and to keep the department out of its
    // own project list, which the branch for links without a superior would otherwise let in.
    q.bind(deptCode).bind(deptCode).bind(QStringLiteral("管理项目"));
}
}  // namespace

QString departmentCategory(const QString& deptCode) {
    return db::readAlone<QString>([&](db::Reads& r, QString& out) { readDepartmentCategory(r, deptCode, out); });
}

QList<DepartmentEntry> managementProjects(const QString& deptCode) {
    return db::readAlone<QList<DepartmentEntry>>(
        [&](db::Reads& r, QList<DepartmentEntry>& out) { readManagementProjects(r, deptCode, out); });
}

namespace {
// Takes the entries by value, so sorting leaves the caller's list alone. Codes 01, 0102, 02 become
// 01, 02, 0102 when shorter codes go first; ByCode does no sorting here and relies on the order
// the entries arrive in.
QList<DepartmentNode> treeNodes(QList<DepartmentEntry> entries, TreeOrder order) {
    if (order == TreeOrder::ByLengthThenCode)
        std::stable_sort(entries.begin(), entries.end(), [](const DepartmentEntry& a, const DepartmentEntry& b) {
            return a.code.size() != b.code.size() ? a.code.size() < b.code.size() : a.code < b.code;
        });
    return contractlist::DepartmentTree::build(entries).nodes();
}
}  // namespace

QList<DepartmentNode> fullTreeNodes(TreeOrder order) { return treeNodes(contractlist::loadDepartments(), order); }

QList<DepartmentNode> scopedTreeNodes(const QString& deptCode, const QString& deptName, TreeOrder order) {
    // What each category needs is read together, whichever it turns out to
    // be: one round trip.
    QString category;
    QList<DepartmentEntry> projects, departments;
    db::Reads reads;
    readDepartmentCategory(reads, deptCode, category);
    readManagementProjects(reads, deptCode, projects);
    contractlist::readDepartments(reads, departments);
    reads.run();
    if (category == u"职能部门") return treeNodes(departments, order);
    // The text must start with the code and a blank, since tickedCodes gets the code back by
    // cutting at the first blank.
    const DepartmentNode own{departmentKey(deptCode), deptCode + u' ' + deptName, QString()};
    if (category != u"分公司区域") return {own};
    // A region without projects yields an empty tree, without even its own node;
    // ReminderScopeReads::scope() still lists the department in that case.
    if (projects.isEmpty()) return {};
    // The root goes in first, because fillTree adds nodes in list order and the projects name it
    // as their parent.
    QList<DepartmentNode> nodes{own};
    for (const DepartmentEntry& p : projects) {
        // A project whose code is the user's own department's after trimming
        // would take the root's key; it is the root already.
        if (departmentKey(p.code) == own.key) continue;
        nodes.append({departmentKey(p.code), p.code + u' ' + p.name, own.key});
    }
    return nodes;
}

void ReminderScopeReads::add(db::Reads& reads, const QString& deptCode, const QString& postCode) {
    // The category and the projects are read with the right, though the
    // right may make them unneeded: one round trip rather than three.
    deptCode_ = deptCode;
    postCode_ = postCode;
    permissions::readAllDepartmentsRight(reads, deptCode, postCode);
    readDepartmentCategory(reads, deptCode, category_);
    readManagementProjects(reads, deptCode, projects_);
}

// Call it after the group has run. No value means no restriction and must not be taken for an
// empty list; a returned list holds at least the user's own department, placed last. Region 03
// with projects 0301 and 0302 gives 0301, 0302, 03.
std::optional<QStringList> ReminderScopeReads::scope() const {
    if (permissions::hasAllDepartmentsRight(deptCode_, postCode_)) return std::nullopt;
    if (category_ == u"职能部门") return std::nullopt;
    QStringList codes;
    if (category_ == u"分公司区域")
        for (const DepartmentEntry& p : projects_) codes << p.code;
    codes << deptCode_;
    return codes;
}

std::optional<QStringList> reminderScope(const QString& deptCode, const QString& postCode) {
    db::Reads reads;
    ReminderScopeReads parts;
    parts.add(reads, deptCode, postCode);
    reads.run();
    return parts.scope();
}

void ReminderOpeningReads::add(db::Reads& reads, const QString& deptCode, const QString& postCode) {
    readReminderSetting(reads, deptCode, postCode, setting);
    scope.add(reads, deptCode, postCode);
}

void fillTree(platform::KeyedTree& tree, const QList<DepartmentNode>& nodes) {
    for (const DepartmentNode& n : nodes) tree.addNode(n.parentKey, n.key, n.text, QStringLiteral("1"));
}

QString firstWord(const QString& text) {
    return values::firstWord(text).trimmed();
}

QStringList tickedCodes(const platform::KeyedTree& tree) {
    QStringList codes;
    for (QTreeWidgetItem* n : tree.nodes())
        if (platform::KeyedTree::isChecked(n)) codes << firstWord(n->text(0));
    return codes;
}

void tickAll(platform::KeyedTree& tree, bool on) {
    for (QTreeWidgetItem* n : tree.nodes()) platform::KeyedTree::setChecked(n, on);
}

}  // namespace statistics
