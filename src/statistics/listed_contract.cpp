/*
 * Pairs the shared contract column list with the reader that takes those columns by position, so
 * the two must change together.
 */
#include "statistics/listed_contract.h"

#include "db/query.h"
#include "values/values.h"

namespace statistics {

// Nine columns, indexes 0 to 8; queries append their own from 9.
const QString kListedContractColumns = QStringLiteral(
    "c.id, c.合同编号, c.合同名称, c.对方单位, c.合同终止日期, t.合同类型, d.职能部门编号, d.职能部门名称, c.合同起始日期");

void readListedContract(const db::Query& q, ListedContract& c) {
    c.id = q.toLongLong(0);
    c.number = q.text(1);
    c.name = q.text(2);
    c.counterparty = q.text(3);
    c.end = values::formatDate(q.date(4));
    c.type = q.text(5);
    c.department = q.text(6) + u' ' + q.text(7);
    c.start = values::formatDate(q.date(8));
}

}  // namespace statistics
