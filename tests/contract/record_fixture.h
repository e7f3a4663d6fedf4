#pragma once
// A database with every table, a session, contract types and helpers to
// write and read rows, for the contract record's tests.
#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVariant>
#include <initializer_list>
#include <utility>

#include "common/session.h"
#include "contract/frm合同信息.h"
#include "db/query.h"
#include "support/contract_builder.h"
#include "support/db_fixture.h"
#include "support/harness.h"
#include "values/values.h"

using Cols = QList<std::pair<const char*, QVariant>>;

class RecordDb : public SchemaDbTest {
public:
    void SetUp() override {
        SchemaDbTest::SetUp();
        session().clearUser();
        session().SessionUserCode = QStringLiteral("0007");
        session().SessionDeptCode = QStringLiteral("0101");
        session().SessionPostCode = QStringLiteral("P01");
        // HT: a shared receipt type; FK: a shared payment type without prefix.
        insert("合同类型", {{"合同类型编号", "01"}, {"合同类型", "维修合同"}, {"合同类别", "收款合同"}, {"公用", 1}, {"字", "HT"}});
        insert("合同类型", {{"合同类型编号", "02"}, {"合同类型", "采购合同"}, {"合同类别", "付款合同"}, {"公用", 1}, {"字", QVariant()}});
    }
    void TearDown() override {
        platform::unloadForm<Frm合同信息>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        contract::setContractListReload({});
        SchemaDbTest::TearDown();
    }

    // Inserts one row; dates go in as ISO text. Returns the identity where
    // the table has one named id/ID, else 0.
    static int insert(const QString& table, const Cols& cols, const QString& identity = {}) {
        QStringList names, marks;
        for (const auto& [n, v] : cols) {
            names << QString::fromUtf8(n);
            marks << QStringLiteral("?");
        }
        QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u','));
        if (!identity.isEmpty()) sql += QStringLiteral(" RETURNING ") + identity;
        db::Query q(sql);
        for (const auto& [n, v] : cols) {
            if (v.metaType().id() == QMetaType::QDate) q.bind(values::formatDate(v.toDate()));
            else q.bind(v);
        }
        q.exec();
        return !identity.isEmpty() && q.next() ? q.toInt(0) : 0;
    }

    // A contract row; `more` adds or overrides columns.
    static int addContract(const QString& number, const Cols& more = {}) {
        testsupport::ContractBuilder c(number);
        c.name(QStringLiteral("合同") + number).type("01").department("0101").state(QStringLiteral("未提交"));
        for (const auto& [column, value] : more) c.set(QString::fromUtf8(column), value);
        return c.insert();
    }

    // One column of the contract with this number.
    static QVariant column(const QString& number, const QString& col) {
        db::Query q(QStringLiteral("SELECT %1 FROM 合同信息 WHERE 合同编号 = ?").arg(col));
        q.bind(number).exec();
        return q.next() ? q.value(0) : QVariant();
    }
    static QString text(const QString& number, const QString& col) {
        db::Query q(QStringLiteral("SELECT %1 FROM 合同信息 WHERE 合同编号 = ?").arg(col));
        q.bind(number).exec();
        return q.next() ? q.text(0) : QStringLiteral("<no row>");
    }
    static int count(const QString& sql, const QString& bind = {}) {
        db::Query q(sql);
        if (!bind.isNull()) q.bind(bind);
        q.exec();
        return q.next() ? q.toInt(0) : -1;
    }
    static int contracts() { return count(QStringLiteral("SELECT COUNT(*) FROM 合同信息")); }

    // The window, as the contract list opens it.
    static Frm合同信息& openAdd() {
        auto& w = platform::form<Frm合同信息>();
        w.open({QStringLiteral("新增"), QStringLiteral("0101"), QStringLiteral("0101 工程部"), {}, {}});
        return w;
    }
    static Frm合同信息& openContract(const QString& number, const QString& mode = QStringLiteral("修改")) {
        auto& w = platform::form<Frm合同信息>();
        w.open({mode, QStringLiteral("0101"), QStringLiteral("0101 工程部"), number,
                QString::number(column(number, QStringLiteral("id")).toInt())});
        return w;
    }
    // Picks a type from the drop-down list as a user does.
    static void chooseType(Frm合同信息& w, const QString& code) {
        w.Command5->click();
        for (int i = 0; i < w.List1->count(); ++i) {
            if (w.List1->item(i)->text().startsWith(code + u' ')) {
                w.List1->setCurrentRow(i);
                emit w.List1->itemClicked(w.List1->item(i));
                return;
            }
        }
        ADD_FAILURE() << "type not offered: " << code.toStdString();
    }
    // Fills the fields a save needs.
    static void fillNew(Frm合同信息& w, const QString& typeCode = QStringLiteral("01")) {
        w.setText1(0, QStringLiteral("电梯维修"));
        chooseType(w, typeCode);
        w.setText1(4, QStringLiteral("1200.5"));
        w.setText1(5, QStringLiteral("2024-01-01"));
        w.setText1(6, QStringLiteral("2024-12-31"));
    }
};
