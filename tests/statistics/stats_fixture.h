#pragma once
// A small organisation for the statistics windows: the session works in
// department 02 (post P02); windows are unloaded after each test.
#include <QCoreApplication>

#include "common/session.h"
#include "contract/frm合同信息.h"
#include "contractlist/hand_offs.h"
#include "contractlist/list_seed.h"
#include "db/query.h"
#include "platform/form.h"
#include "support/db_fixture.h"
#include "support/harness.h"

namespace statstest {

using listseed::Contract;

inline void setCategory(const QString& code, const QVariant& category) {
    db::Query(QStringLiteral("UPDATE 职能部门new SET app部门类别 = ? WHERE 职能部门编号 = ?")).bind(category).bind(code).exec();
}

inline void addOffice(const QString& office, const QString& dept) {
    db::Query(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, 对应部门代号) VALUES (?, ?)")).bind(office).bind(dept).exec();
}

class StatsTest : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        Session& s = session();
        saved_ = s;
        s.SessionUserCode = QStringLiteral("U1");
        s.SessionUserName = QStringLiteral("张三");
        s.SessionDeptCode = QStringLiteral("02");
        s.SessionDeptName = QStringLiteral("分公司");
        s.SessionPostCode = QStringLiteral("P02");
    }
    void TearDown() override {
        for (QWidget* w : platform::FormRegistry::all())
            if (auto* f = dynamic_cast<platform::Form*>(w)) f->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Tests that wire the program's windows leave no hooks behind.
        contractlist::handOffs() = contractlist::HandOffs{};
        contract::setContractListReload({});
        session() = saved_;
        SchemaDbTest::TearDown();
    }
    Session saved_;
};

}  // namespace statstest
