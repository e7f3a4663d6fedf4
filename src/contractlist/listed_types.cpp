/*
 * Builds the SQL condition that keeps lease contracts out.
 */
#include "contractlist/listed_types.h"

namespace contractlist {

QString notLeaseType(const QString& typeNameColumn) {
    return QStringLiteral("COALESCE(%1, '') <> '租赁合同'").arg(typeNameColumn);
}

}  // namespace contractlist
