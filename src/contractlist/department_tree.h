#pragma once
// The organisation's departments as the contract list's tree shows them:
// active departments, each under its current superior (the link with the
// latest 起始日期), reached downwards from the departments without one. The
// countersign route editor copies the tree node by node, so node keys, texts
// and order are an interface.
#include <QHash>
#include <QList>
#include <QString>

namespace db {
class Reads;
}

namespace contractlist {

// One row of the department query.
struct DepartmentEntry {
    QString code;
    QString name;
    QString superior;  // empty for a department at the top
};

struct DepartmentNode {
    QString key;        // "$" + code
    QString text;       // code, a blank, name
    QString parentKey;  // empty for a top-level node
};

inline QString departmentKey(const QString& code) { return QStringLiteral("$") + code; }

// Active departments of 职能部门new with their current superior, ordered by
// code. Throws db::Error.
QList<DepartmentEntry> loadDepartments();
// The same read added to a group of reads: `entries` holds it once it ran.
void readDepartments(db::Reads& reads, QList<DepartmentEntry>& entries);

class DepartmentTree {
public:
    DepartmentTree() = default;
    // Nodes in the order they are added to the tree: depth-first, each parent
    // before its children, siblings in list order. A department is placed
    // once, the first time the walk reaches it; departments whose chain of
    // superiors never reaches a top-level department (a missing or ended
    // superior, a circle) are left out.
    static DepartmentTree build(const QList<DepartmentEntry>& entries);

    const QList<DepartmentNode>& nodes() const { return nodes_; }
    bool isEmpty() const { return nodes_.isEmpty(); }
    // Index of the node with the key, -1 when there is none.
    int indexOf(const QString& key) const { return index_.value(key, -1); }

    // 显示部门: the text of the first node whose text up to its first blank
    // is the code; empty text when there is none.
    QString displayText(const QString& code) const;

    // The node is the one with ancestorKey or lies below it.
    bool isWithin(const QString& key, const QString& ancestorKey) const;

private:
    QList<DepartmentNode> nodes_;
    QHash<QString, int> index_;
};

}  // namespace contractlist
