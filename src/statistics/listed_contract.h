#pragma once
// A contract as the expiry reminder and the summary's detail list both show
// it, and the one way both read it from a row.
#include <QString>

namespace db {
class Query;
}

namespace statistics {

struct ListedContract {
    long long id = 0;
    QString department;  // code, a blank, name
    QString number;
    QString name;
    QString counterparty;
    QString type;        // the type's name
    QString start;       // "YYYY-MM-DD" or empty
    QString end;
};

// The first columns of the row readListedContract reads, in its order, with
// 合同信息 as c, 合同类型 as t and 职能部门new as d.
extern const QString kListedContractColumns;
// Fills `c` from those columns of the query's row.
void readListedContract(const db::Query& q, ListedContract& c);

}  // namespace statistics
