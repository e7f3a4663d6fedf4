#pragma once
// The contract types a department may use, as the record window offers them.
#include <QList>
#include <QString>

namespace db {
class Reads;
}

namespace contract {

struct TypeEntry {
    QString text;      // code, a blank and the name
    QString category;  // 合同类别: "收款合同" or "付款合同"
};

// With the all-departments right of the session's post every type; without
// it the shared types and those made available to the department.
// Its reads go together, with those already in `with` (a window's other
// reads of its opening), which this runs.
QList<TypeEntry> contractTypeEntries(const QString& deptCode, const QString& sessionDept,
                                     const QString& sessionPost, db::Reads* with = nullptr);

// The plan button's caption for a type's category.
QString planCaption(const QString& category);

}  // namespace contract
