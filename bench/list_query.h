#pragma once
// The contract list's bare query on the book: every contract of every
// department, no filter, each value of each row read as a record set would.
// What the list's load and a shown grid's fill are measured against.
#include <QDate>

#include "book.h"
#include "contractlist/contract_list_query.h"
#include "db/query.h"

namespace benchbook {

inline contractlist::ListCriteria everyContract() {
    contractlist::ListCriteria c;
    c.filter = contractlist::ListFilter::All;
    c.allDepartments = true;
    c.today = QDate::currentDate();
    return c;
}

inline int contractListQuery(const contractlist::ListCriteria& criteria = everyContract()) {
    const contractlist::BuiltQuery b = contractlist::buildContractListQuery(criteria);
    db::Query q(b.sql);
    q.raw().setForwardOnly(true);
    for (const QVariant& v : b.binds) q.bind(v);
    return readEveryValue(q);
}

}  // namespace benchbook
