#pragma once
// The invoice-to-accounting subject mappings (票据科目转换): one invoice
// subject code names one mapping.
#include <QString>

#include "db/connection.h"

namespace payments {

struct SubjectMapping {
    QString code;         // 发票科目代号
    QString name;         // 发票科目名称
    QString subjectCode;  // 会计科目代号
    QString subjectName;  // 会计科目名称
    QString note;         // 备注
    QString operatorCode; // CzyDH
};

enum class MappingSave {
    Saved,
    Taken,    // another mapping has the code
    Gone,     // the mapping written over is no longer there
    Several,  // several mappings have the code written over; none changed
};

// Adds `m` when `replacing` is empty, else writes it over the mapping coded
// `replacing`, in one transaction. A new code is checked against the others
// taking turns with every other save of a code, so that two stations adding
// one code at once do not both add it. Rows kept from before codes were
// checked may share a code; such rows are left as they are.
MappingSave saveSubjectMapping(const SubjectMapping& m, const QString& replacing,
                               db::Connection& c = db::Connection::shared());

}  // namespace payments
