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
        platform::unloadForm<frm合同收款>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        receipts::billWindows() = receipts::BillWindows{};
        QFile::remove(ini());
        session() = saved_;
        SchemaDbTest::TearDown();
    }

    static QString ini() { return QDir(platform::programFolder()).filePath(QStringLiteral("ZPDYPJLX.INI")); }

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
