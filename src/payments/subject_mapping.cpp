/*
 * Adds or overwrites one subject mapping in a transaction and tells the outcome by its MappingSave
 * value, committing only on the way to Saved.
 */
#include "payments/subject_mapping.h"

#include <QDateTime>

#include "db/numbering.h"
#include "db/query.h"

namespace payments {

MappingSave saveSubjectMapping(const SubjectMapping& m, const QString& replacing, db::Connection& c) {
    db::Transaction tx(c);
    // A code kept from before codes were checked may still be written back.
    if (replacing.isEmpty() || m.code != replacing) {
        // The turn is taken before the SELECT; otherwise two stations could both find the code
        // free and both insert it.
        db::serialiseNumbering(QStringLiteral("票据科目转换.发票科目代号"), c);
        db::Query taken(QStringLiteral("SELECT 1 FROM 票据科目转换 WHERE 发票科目代号 = ?"), c);
        taken.bind(m.code).exec();
        if (taken.next()) return MappingSave::Taken;
    }
    const QDateTime now = QDateTime::currentDateTime();
    if (replacing.isEmpty()) {
        db::Query q(QStringLiteral("INSERT INTO 票据科目转换 (发票科目代号, 发票科目名称, 会计科目代号, 会计科目名称, 备注, CzyDH, "
                                   "updatedate) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    c);
        q.bind(m.code).bind(m.name).bind(m.subjectCode).bind(m.subjectName).bind(m.note).bind(m.operatorCode).bind(now).exec();
    } else {
        db::Query q(QStringLiteral("UPDATE 票据科目转换 SET 发票科目代号 = ?, 发票科目名称 = ?, 会计科目代号 = ?, 会计科目名称 = ?, "
                                   "备注 = ?, CzyDH = ?, updatedate = ? WHERE 发票科目代号 = ?"),
                    c);
        q.bind(m.code).bind(m.name).bind(m.subjectCode).bind(m.subjectName).bind(m.note).bind(m.operatorCode).bind(now)
            .bind(replacing).exec();
        // The number of rows hit is known only after the UPDATE has run. Returning before the
        // commit drops the change, so when two rows share the replaced code, both keep their old
        // values.
        if (q.rowsAffected() == 0) return MappingSave::Gone;
        if (q.rowsAffected() > 1) return MappingSave::Several;
    }
    tx.commit();
    return MappingSave::Saved;
}

}  // namespace payments
