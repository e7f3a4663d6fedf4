#pragma once
// The receipt window opened for contract C1 of the seeded organisation, the
// way the contract list opens it, with helpers that act as the user does.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "common/session.h"
#include "db/query.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/settings.h"
#include "receipt_seed.h"
#include "receipts/bill_windows.h"
#include "receipts/frm合同收款.h"
#include "receipts/receipt_records.h"
#include "support/db_fixture.h"
#include "support/harness.h"

namespace receipttest {

using namespace receiptseed;

inline Decimal d(const char* text) { return *Decimal::parse(QString::fromLatin1(text)); }

inline QString one(const QString& sql, const QVariant& bind = {}) {
    db::Query q(sql);
    if (bind.isValid()) q.bind(bind);
    q.exec();
    return db::scalar(q).toString();
}
inline int count(const QString& sql, const QVariant& bind = {}) { return one(sql, bind).toInt(); }

// Another station issues the bill `book`,`number` to C1 with its own payer
// and amount (乙公司, 999) and records its receipt of 999 on plan row
// `planId`, on its connection `c`. The bill must be free to it.
inline void anotherStationIssues(db::Connection& c, const QString& book, const QString& number, qint64 planId) {
    db::Query q(QStringLiteral("UPDATE 票据 SET 开票日期 = ?, 合同编号 = 'C1', 付款人 = ?, 金额 = 999, 开票人 = ? "
                               "WHERE 入库单编号 = ? AND 票据编号 = ? AND 开票日期 IS NULL AND 作废日期 IS NULL"),
                c);
    q.bind(QDate(2024, 5, 6)).bind(QStringLiteral("乙公司")).bind(QStringLiteral("李四")).bind(book).bind(number).exec();
    if (q.rowsAffected() != 1) throw std::runtime_error("the bill was not free to the other station");
    receipts::insertReceiptRecords(book, number, {{planId, d("999"), std::nullopt}},
                                   QDateTime(QDate(2024, 5, 6), QTime(10, 0)), c);
}

// A bill as one text: its issue columns, its item lines and the receipts
// recorded against it.
inline QString billWithReceipts(const QString& book, const QString& number,
                                db::Connection& c = db::Connection::shared()) {
    QStringList out;
    db::Query b(QStringLiteral("SELECT ID, 开票日期, 合同编号, 付款人, 金额, 开票人, 作废日期 FROM 票据 "
                               "WHERE 入库单编号 = ? AND 票据编号 = ? ORDER BY ID"),
                c);
    b.bind(book).bind(number).exec();
    while (b.next())
        out << QStringLiteral("bill %1 %2 %3 %4 %5 %6 void %7")
                   .arg(b.text(0), b.text(1), b.text(2), b.text(3), b.dec(4).toString(2), b.text(5), b.text(6));
    db::Query l(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 入库单编号 = ? AND 票据编号 = ?"), c);
    l.bind(book).bind(number).exec();
    out << QStringLiteral("lines %1").arg(db::scalar(l).toInt());
    db::Query r(QStringLiteral("SELECT 合同收款计划ID, 收款金额 FROM 合同收款记录 "
                               "WHERE 入库单编号 = ? AND 票据编号 = ? ORDER BY 合同收款计划ID, 收款金额"),
                c);
    r.bind(book).bind(number).exec();
    while (r.next()) out << QStringLiteral("record %1 %2").arg(r.toLongLong(0)).arg(r.dec(1).toString(2));
    return out.join(u'\n');
}

// Boxes answered by a function, for a box whose answer does something.
class ScriptedBoxes {
public:
    explicit ScriptedBoxes(std::function<platform::Answer(const platform::MsgBoxRequest&)> answer) {
        platform::setMsgBoxHandler([this, answer](const platform::MsgBoxRequest& r) {
            shown << r.text;
            return answer(r);
        });
    }
    // Puts back the handler that fails unscripted boxes.
    ~ScriptedBoxes() { testsupport::Boxes restore; }
    QStringList shown;
};

class ReceiptWindow : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        organisation();
        p1 = plan("C1", QDate(2024, 1, 10), "600");
        p2 = plan("C1", QDate(2024, 2, 10), "600");
        p3 = plan("C1", QDate(2024, 3, 10), "300");
        record(p3, "300");
        Session& s = session();
        saved_ = s;
        s.SessionUserCode = QStringLiteral("E1");
        s.SessionUserName = QStringLiteral("张三");
        s.SessionDeptCode = QStringLiteral("02");
        s.SessionDeptName = QStringLiteral("财务部");
        s.SessionPostCode = QStringLiteral("P01");
        s.SessionPostName = QStringLiteral("会计");
        QFile::remove(ini());
        receipts::billWindows() = receipts::BillWindows{};
    }

    void TearDown() override {
        forgetWindow();
        receipts::billWindows() = receipts::BillWindows{};
        session() = saved_;
        SchemaDbTest::TearDown();
    }

    static QString ini() { return QDir(platform::programFolder()).filePath(QStringLiteral("ZPDYPJLX.INI")); }
    // The window unloaded and the bill type it remembers forgotten: opened
    // again, it reads what it read the first time.
    static void forgetWindow() {
        platform::unloadForm<frm合同收款>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(ini());
    }

    // Opens the window for C1 and runs `drive` while it is shown modally.
    void withWindow(const std::function<void(frm合同收款&)>& drive,
                    const QString& department = QStringLiteral("02 财务部")) {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) { drive(static_cast<frm合同收款&>(f)); });
        receipts::openReceipt(QStringLiteral("C1"), QStringLiteral("名称C1"), department);
        EXPECT_TRUE(modals.allUsed());
    }

    // --- The user's acts.
    static void choose(platform::ComboBox* combo, const QString& text) {
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    }
    // Types key by key into the box and presses Enter.
    static void typeInto(QLineEdit* box, const QString& text) {
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Ticks a plan row (which opens the amount editor) and types its amount.
    static void tickWith(frm合同收款& w, int row, const QString& amount) {
        w.MSFlexGrid1->clickCell(row, 1);
        ASSERT_TRUE(w.Text2->isVisible());
        typeInto(w.Text2, amount);
    }
    static void pick(frm合同收款& w, const QString& itemCode) {
        w.Command8->click();
        QTreeWidgetItem* node = w.TreeView3->node(u'X' + itemCode);
        ASSERT_NE(node, nullptr);
        emit w.TreeView3->itemClicked(node, 0);
    }
    // A receipt of `amount` on plan row 1 with charge item F01, the bill
    // panel open and 现金 chosen.
    static void prepare(frm合同收款& w, const QString& amount = QStringLiteral("100")) {
        tickWith(w, 1, amount);
        w.Command5->click();
        ASSERT_TRUE(w.Picture4->isVisible());
        pick(w, QStringLiteral("F01"));
        choose(w.Combo1, QStringLiteral("现金"));
    }

    static QStringList planRow(const frm合同收款& w, int r) {
        QStringList out;
        for (int c = 2; c <= 6; ++c) out << w.MSFlexGrid1->textMatrix(r, c);
        return out;
    }
    static bool anyTicked(const frm合同收款& w) {
        for (int r = 1; r < w.MSFlexGrid1->rows(); ++r)
            if (w.isTicked(r)) return true;
        return false;
    }

    qint64 p1 = 0, p2 = 0, p3 = 0;

private:
    Session saved_;
};

}  // namespace receipttest
