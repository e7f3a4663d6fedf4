/*
 * Opens the plan editor on one of two seeded contracts and runs a test's function inside the modal
 * showing. Tests choose what the opener passes in through Opening, work the controls directly and
 * compare grid rows as joined text. What reached the database is checked after open returns, when
 * the window is closed.
 */
#pragma once
// The plan editor opened the way the contract record opens it, driven inside
// its modal showing.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

#include "plan_seed.h"
#include "plans/frm合同收付款计划设置.h"
#include "plans/open_plans.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"
#include "support/harness.h"

class PlanEditor : public SchemaDbTest {
protected:
    using Window = frm合同收付款计划设置;

    void SetUp() override {
        SchemaDbTest::SetUp();
        planseed::addContract(QStringLiteral("HT-001"));
        planseed::addContract(QStringLiteral("HT-003"));
    }
    // The window is unloaded and its deferred deletion flushed before the base class tears down,
    // so none is left for the next test.
    void TearDown() override {
        platform::unloadForm<Window>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SchemaDbTest::TearDown();
    }

    // The defaults give a receipt plan. The generation panel takes its total from amount and its
    // date range from start and end, so expected generated rows rest on 1000 and the year 2009.
    struct Opening {
        QString number = QStringLiteral("HT-001");
        QString name = QStringLiteral("保洁服务合同");
        QString amount = QStringLiteral("1000");
        QString start = QStringLiteral("2009-01-01");
        QString end = QStringLiteral("2009-12-31");
        QString category = QStringLiteral("收款合同");
    };

    // Opens the editor and lets `drive` work in it; the window is closed
    // with 关闭 afterwards unless the driver closed it.
    static void open(const Opening& o, const std::function<void(Window&)>& drive) {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) {
            auto& w = static_cast<Window&>(f);
            drive(w);
            if (platform::loadedForm<Window>()) w.Command4->click();
        });
        plans::openPlanEditor(o.number, o.name, o.amount, o.start, o.end, o.category);
    }
    static void open(const std::function<void(Window&)>& drive) { open(Opening{}, drive); }

    // Grid row r as "no|number|date|amount|balance|condition".
    static QString row(const Window& w, int r) {
        QStringList cells;
        for (int c = 0; c < Window::ColId; ++c) cells << w.MSFlexGrid1->textMatrix(r, c);
        return cells.join(u'|');
    }
    static int dataRows(const Window& w) { return w.MSFlexGrid1->rows() - 1; }

    // Text2 is not set here: the window copies the amount into the balance. A test that wants
    // another balance must change it after this call.
    static void type(Window& w, const QDate& date, const QString& amount, const QString& condition = QString()) {
        w.DTPicker1->setValue(date);
        w.Text1->setText(amount);
        w.Text3->setPlainText(condition);
    }
};
