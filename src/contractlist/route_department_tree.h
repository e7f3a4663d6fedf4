#pragma once
// The departments offered for a new step of a stored route: the active
// departments that draw invoices, each under its superior in force, with the
// chain of superiors brought in up to a department without one, whatever
// those superiors draw. Keys are "B" + code.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "contractlist/department_tree.h"

namespace contractlist {

inline QString routeDepartmentKey(const QString& code) { return QStringLiteral("B") + code; }

// Active departments with each of their links in force (one row per link, an
// empty superior for a department without links), by code; only those that
// draw invoices when `invoiceOnly`, only the one code when `code` is given.
// Throws db::Error.
QList<DepartmentEntry> routeDepartmentRows(bool invoiceOnly, const QString& code = QString());

class RouteDepartmentTree {
public:
    // The first department row of a code, nothing when there is none.
    using Lookup = std::function<std::optional<DepartmentEntry>(const QString& code)>;
    explicit RouteDepartmentTree(Lookup lookup);

    // DataToTreeView: places each listed department, bringing in missing
    // superiors first. A department whose chain of superiors cannot be
    // placed (a superior missing, or a circle) is left out, so that one bad
    // link costs the tree that department only; the reasons come back.
    QStringList fill(const QList<DepartmentEntry>& listed);
    // 寻找上级: places the department after the missing chain above it.
    void placeWithSuperiors(const QString& code);

    const QList<DepartmentNode>& nodes() const { return nodes_; }
    bool has(const QString& code) const { return index_.contains(routeDepartmentKey(code)); }

private:
    void add(const DepartmentEntry& e, const QString& parentCode);
    Lookup lookup_;
    QList<DepartmentNode> nodes_;
    QHash<QString, int> index_;
    QSet<QString> climbing_;  // codes on the chain being placed
};

}  // namespace contractlist
