// One invoice subject code names one mapping, even when two stations save
// the same code at once.
#include <gtest/gtest.h>

#include "db/query.h"
#include "payments/subject_mapping.h"
#include "support/db_fixture.h"
#include "support/held_transaction.h"

namespace {

// Has two connections save the same invoice subject code and checks that one save wins and the
// other is told the code is taken. The other station writes inside a held transaction on its own
// connection while the test saves on the default one. The outcome must be the same for a new
// mapping and for a rename.
class SubjectMappingTwoStations : public SchemaDbTest {
protected:
    static int withCode(const QString& code) {
        db::Query q(QStringLiteral("SELECT COUNT(*) FROM 票据科目转换 WHERE 发票科目代号 = ?"));
        q.bind(code).exec();
        return db::scalar(q).toInt();
    }
};

TEST_F(SubjectMappingTwoStations, ACodeSavedOnTwoStationsAtOnceIsSavedOnce) {
    db::exec(QStringLiteral("INSERT INTO 票据科目转换 (发票科目代号, 发票科目名称) VALUES ('Y1', '旧')"));
    struct Case {
        const char* code;
        const char* replacing;  // here; empty: a new mapping
    };
    // An empty replacing adds a mapping, while Y1 asks to turn that mapping into X2. The codes
    // differ so that the second round does not meet the row left by the first.
    for (const Case& k : {Case{"X1", ""}, Case{"X2", "Y1"}}) {
        SCOPED_TRACE(k.code);
        const payments::SubjectMapping m{QString::fromUtf8(k.code), QStringLiteral("发票"), QStringLiteral("6601"),
                                         QStringLiteral("办公费"), QString(), QStringLiteral("001")};
        payments::MappingSave theirs{}, mine{};
        {
            testsupport::HeldTransaction other(connectionString(), [&](db::Connection& c) {
                theirs = payments::saveSubjectMapping(m, QString(), c);
                return true;
            });
            mine = payments::saveSubjectMapping(m, QString::fromUtf8(k.replacing));
            // theirs is set by the other station's lambda, so it may be read only after the join.
            other.join();
            EXPECT_FALSE(other.failed());
        }
        EXPECT_EQ(theirs, payments::MappingSave::Saved);
        EXPECT_EQ(mine, payments::MappingSave::Taken);
        EXPECT_EQ(withCode(m.code), 1);
    }
    EXPECT_EQ(withCode(QStringLiteral("Y1")), 1) << "the mapping that was to be renamed stays";
}

}  // namespace
