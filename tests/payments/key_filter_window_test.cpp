// Tab, Shift+Tab and Escape in the payment window's filtered amount boxes do
// what they do in any box; only what would be typed is judged.
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "common/session.h"
#include "contractlist/hand_offs.h"
#include "payment_seed.h"
#include "payments/frm合同付款处理.h"
#include "platform/grid.h"
#include "support/db_fixture.h"
#include "support/harness.h"

using namespace payseed;

namespace {

// Each test drives the payment window from inside open() and sends real key events to whichever
// widget has the focus. That way the box's key filter and Qt's own focus handling are both
// exercised.
class PaymentWindowKeys : public SchemaDbTest {
protected:
    using Window = frm合同付款处理;

    void SetUp() override {
        SchemaDbTest::SetUp();
        // The user number has to match the staff and post rows added below. The session is shared
        // by the whole program, so TearDown puts a blank one back for the next test.
        session().SessionUserCode = QStringLiteral("002");
        const QDate today = QDate::currentDate();
        addContract(QStringLiteral("HT-1"), 1, 13);
        // One row is a month overdue and one is due in a month. The dates follow today's date, so
        // the split stays the same whenever the test runs.
        addPlanRow(QStringLiteral("HT-1"), today.addMonths(-1), QStringLiteral("300"));
        addPlanRow(QStringLiteral("HT-1"), today.addMonths(1), QStringLiteral("600"));
        addStaff(QStringLiteral("002"), QStringLiteral("张三"));
        addPost(QStringLiteral("P2"), QStringLiteral("0105"), QStringLiteral("002"));
        addSubject(QStringLiteral("6601"), QStringLiteral("办公费用"), QStringLiteral("办公费"));
        addCategory(QStringLiteral("办公费"));
    }
    void TearDown() override {
        platform::unloadForm<Window>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session() = Session{};
        SchemaDbTest::TearDown();
    }

    // The handler is registered first because openPaymentWindow is modal and returns once the
    // window is closed. A failed ASSERT inside drive leaves drive alone, so the click on Command2
    // still closes the window and the test does not hang.
    static void open(const std::function<void(Window&)>& drive) {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) {
            auto& w = static_cast<Window&>(f);
            // QApplication::focusWidget() is null while no window of the program is active, and
            // the key helpers depend on it.
            QApplication::setActiveWindow(&w);
            drive(w);
            if (platform::loadedForm<Window>()) w.Command2->click();
        });
        payments::openPaymentWindow({QStringLiteral("HT-1"), QStringLiteral("7"), QStringLiteral("保洁服务"),
                                     QStringLiteral("1000"), QStringLiteral("0200 物业部"), QStringLiteral("6601"),
                                     QStringLiteral("0105 财务部"), QStringLiteral("0105"), QStringLiteral("甲公司"),
                                     QStringLiteral("工行"), QStringLiteral("6222")});
    }

    // Keys go where the focus is, as the keyboard sends them.
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        // The target is looked up for every key and not passed in, so a key sent after Tab reaches
        // the box that Tab moved to. A failed ASSERT here returns from the helper, and the calling
        // test carries on.
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, k, mods);
        QCoreApplication::processEvents();
    }
    static void keys(const QString& text) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        QTest::keyClicks(to, text);
        QCoreApplication::processEvents();
    }
    // setFocus has no immediate effect on a hidden or disabled box or in an inactive window, so
    // the result is checked before any key is sent.
    static void focus(QWidget* box) {
        box->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), box);
    }
};

}  // namespace

TEST_F(PaymentWindowKeys, TabAndShiftTabLeaveThePaymentAmountWithoutABox) {
    open([&](Window& w) {
        testsupport::Boxes boxes;  // any box fails the test
        struct Case { const char* name; Qt::Key key; Qt::KeyboardModifiers mods; bool leaves; };
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab. Escape is
        // the one case that must keep the focus in the box.
        const Case cases[] = {
            {"Tab", Qt::Key_Tab, Qt::NoModifier, true},
            {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, true},
            {"Escape", Qt::Key_Escape, Qt::NoModifier, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            focus(w.Text1);
            // Selecting everything makes the typed amount replace what the previous case left;
            // otherwise the second round would add to the 120.5 already there.
            w.Text1->selectAll();
            keys(QStringLiteral("120.5"));
            key(c.key, c.mods);
            EXPECT_EQ(QApplication::focusWidget() != w.Text1, c.leaves);
            EXPECT_EQ(w.Text1->text(), QStringLiteral("120.5"));
        }
        EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join(u'\n').toStdString();
    });
}

TEST_F(PaymentWindowKeys, TabTakesThePlanRowAmountAndMovesOn) {
    open([&](Window& w) {
        auto& g = *w.MSFlexGrid1;
        ASSERT_TRUE(w.isTicked(1));
        // The click is on the date column, yet it opens Text2 for the amount of the row. The row
        // has to be ticked, which the window has already done on opening.
        g.clickCell(1, Window::ColDate);
        ASSERT_TRUE(w.Text2->isVisible());
        // It opens on the row's amount with the focus and the amount
        // selected, so that the keys typed replace it.
        ASSERT_EQ(QApplication::focusWidget(), w.Text2);
        EXPECT_EQ(w.Text2->selectedText(), w.Text2->text());
        testsupport::Boxes boxes;  // any box fails the test
        keys(QStringLiteral("120.5"));
        key(Qt::Key_Tab);
        EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join(u'\n').toStdString();
        EXPECT_FALSE(w.Text2->isVisible());
        EXPECT_NE(QApplication::focusWidget(), w.Text2);
        // The cell keeps the amount as typed, 120.5, while Text1 shows the total with two
        // decimals, 120.50. The total equals this row's amount, so the other plan row adds
        // nothing.
        EXPECT_EQ(g.textMatrix(1, Window::ColThis), QStringLiteral("120.5"));
        EXPECT_EQ(w.Text1->text(), QStringLiteral("120.50"));
    });
}
