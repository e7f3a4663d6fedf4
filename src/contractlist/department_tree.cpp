#include "contractlist/department_tree.h"

#include <QSet>
#include <vector>

#include "db/query.h"
#include "values/values.h"

namespace contractlist {

void readDepartments(db::Reads& reads, QList<DepartmentEntry>& entries) {
    // The current superior is the link with the latest 起始日期; a department
    // without one stands at the top.
    reads.addRows(QStringLiteral(
        "SELECT d.职能部门编号, d.职能部门名称, l.上级部门编号 "
        "FROM 职能部门new d "
        "LEFT JOIN (SELECT s.职能部门编号, s.上级部门编号 FROM 上级部门new s "
        "INNER JOIN (SELECT 职能部门编号, MAX(起始日期) AS 设置日期 FROM 上级部门new "
        "GROUP BY 职能部门编号) m "
        "ON s.职能部门编号 = m.职能部门编号 AND s.起始日期 = m.设置日期) l "
        "ON d.职能部门编号 = l.职能部门编号 "
        "WHERE d.终止日期 IS NULL "
        "ORDER BY d.职能部门编号, ") + db::Connection::shared().dialect().nullsFirst(QStringLiteral("l.上级部门编号")),
                  entries, [](const db::Query& row) { return DepartmentEntry{row.text(0), row.text(1), row.text(2)}; });
}

QList<DepartmentEntry> loadDepartments() {
    return db::readAlone<QList<DepartmentEntry>>([](db::Reads& r, QList<DepartmentEntry>& out) { readDepartments(r, out); });
}

DepartmentTree DepartmentTree::build(const QList<DepartmentEntry>& entries) {
    DepartmentTree t;
    // Children of each superior code, in list order.
    QHash<QString, QList<int>> children;
    for (int i = 0; i < entries.size(); ++i)
        if (!entries[i].superior.isEmpty()) children[entries[i].superior].append(i);

    QSet<QString> placed;
    auto place = [&](const DepartmentEntry& e, const QString& parentKey) {
        if (placed.contains(e.code)) return false;
        placed.insert(e.code);
        const QString key = departmentKey(e.code);
        t.index_.insert(key, int(t.nodes_.size()));
        t.nodes_.append({key, e.code + u' ' + e.name, parentKey});
        return true;
    };

    // Depth-first without recursion, so that a deep organisation cannot
    // exhaust the stack: each frame walks the children of one code.
    struct Frame {
        const QList<int>* kids;
        int next;
        QString key;
    };
    static const QList<int> kNone;
    auto kidsOf = [&](const QString& code) -> const QList<int>* {
        auto it = children.constFind(code);
        return it == children.constEnd() ? &kNone : &it.value();
    };
    for (const DepartmentEntry& root : entries) {
        if (!root.superior.isEmpty() || !place(root, QString())) continue;
        std::vector<Frame> stack{{kidsOf(root.code), 0, departmentKey(root.code)}};
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next >= f.kids->size()) {
                stack.pop_back();
                continue;
            }
            const DepartmentEntry& e = entries[(*f.kids)[f.next++]];
            const QString parentKey = f.key;  // f may move when the stack grows
            if (place(e, parentKey)) stack.push_back({kidsOf(e.code), 0, departmentKey(e.code)});
        }
    }
    return t;
}

QString DepartmentTree::displayText(const QString& code) const {
    for (const DepartmentNode& n : nodes_) {
        if (values::firstWord(n.text) == code) return n.text;
    }
    return {};
}

bool DepartmentTree::isWithin(const QString& key, const QString& ancestorKey) const {
    // The chain of parents is finite: every node's parent was placed before it.
    for (int i = indexOf(key); i >= 0; i = indexOf(nodes_[i].parentKey))
        if (nodes_[i].key == ancestorKey) return true;
    return false;
}

}  // namespace contractlist
