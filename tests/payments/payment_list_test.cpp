// The payment list with the state of each form, and the form view with its
// lines, total in words and approvals.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "common/session.h"
#include "db/connection.h"
#include "payment_seed.h"
#include "payments/frm合同付款处理.h"
#include "payments/payment_list.h"
#include "platform/grid.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"
#include "support/fit_check.h"
#include "support/harness.h"
#include "support/pg_proxy.h"

using namespace payseed;

TEST(FormStateTest, TheFirstRuleThatAppliesWins) {
    const QDate d(2024, 3, 1), none;
    // Several rows meet more than one rule, which fixes their order. The first is approved,
    // returned and confirmed but has no answer date, so it is still 审批中. The third has a
    // confirmation number too, yet the return wins. The fourth is flagged as returned without a
    // return date, and that does not count as a return.
    struct Case { QDate answered; bool approved, returned; QDate returnedOn; QString confirmation, state; } cases[] = {
        {none, true, true, d, "C1", "审批中"},
        {d, false, false, none, "", "审批未通过"},
        {d, true, true, d, "C1", "出纳退回"},
        {d, true, true, none, "", "审批完成"},
        {d, true, false, none, "", "审批完成"},
        {d, true, false, none, "C1", "支付完成"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(payments::formState(c.answered, c.approved, c.returned, c.returnedOn, c.confirmation), c.state);
}

// The tests write forms with form() and payment records with record(), then open the window and
// compare its grids with the seeded values. A record is tied to its form by the form number alone,
// so the two calls must use the same text.
class PaymentList : public SchemaDbTest {
protected:
    using Window = frm合同付款处理;
    // Id of the one plan row that record() books every payment against; SetUp fills it.
    long long plan = 0;

    void SetUp() override {
        SchemaDbTest::SetUp();
        addContract(QStringLiteral("HT-1"));
        plan = addPlanRow(QStringLiteral("HT-1"), QDate(2030, 1, 1), QStringLiteral("5000"));
        addSubject(QStringLiteral("6601"), QStringLiteral("办公费用"));
        addDepartment(QStringLiteral("0200"), QStringLiteral("C1"));
        addStaff(QStringLiteral("001"), QStringLiteral("李四"));
        // HEAD is held by staff member 001 and FIN by nobody. The approval grid can therefore be
        // checked with a name taken from the post, a name stored with the approval, and no name at
        // all.
        exec(QStringLiteral("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号) VALUES ('HEAD', '主任', '0200', '001')"));
        exec(QStringLiteral("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号) VALUES ('FIN', '会计', '0200', NULL)"));
    }
    void TearDown() override {
        platform::unloadForm<Window>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SchemaDbTest::TearDown();
    }
    // Inserts a form and returns the id the database gave it, which the detail and approval rows
    // need. An answered value of Null means no decision yet. The return reason is written for
    // every form, including those not returned, so its presence alone says nothing.
    long long form(const QString& number, const QVariant& answered, int approved, int returned = 0,
                   const QVariant& returnedOn = QVariant()) {
        db::Query q(QStringLiteral("INSERT INTO 报销单表 (报销单编号, 报销费用类别, 报销类型, 付款方式, 报销日期, 制单人, 审批日期, 审批通过, "
                                   "出纳退回, 出纳退回日期, 出纳退回原因) VALUES (?, '办公费', '非预算', '现金', ?, '张三', ?, ?, ?, ?, '发票不符') "
                                   "RETURNING 报销单ID"));
        q.bind(number).bind(QDate(2024, 3, 1)).bind(answered).bind(approved).bind(returned).bind(returnedOn).exec();
        q.next();
        return q.toLongLong(0);
    }
    // The form number goes into 凭证编号. A voided record is stored with its amount like any other and
    // differs just in the 作废 flag.
    void record(const QString& number, const QDate& date, const QString& amount, const QVariant& confirmation = QVariant(),
                int voided = 0) {
        exec(QStringLiteral("INSERT INTO 合同付款记录 (合同付款计划ID, 付款日期, 付款金额, 凭证编号, 支付确认单编号, 科目代号, 作废) "
                            "VALUES (?, ?, ?, ?, ?, '6601', ?)"),
             {plan, date, amount, number, confirmation, voided});
    }
    // Blocks until the window is closed, so variables that drive sets through its captures can be
    // checked after the call. A window that drive has already closed is not clicked again.
    static void open(const std::function<void(Window&)>& drive) {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) {
            auto& w = static_cast<Window&>(f);
            drive(w);
            if (platform::loadedForm<Window>()) w.Command2->click();
        });
        payments::openPaymentWindow({QStringLiteral("HT-1"), QStringLiteral("1"), QStringLiteral("保洁"),
                                     QStringLiteral("5000"), QStringLiteral("0200 物业部"), QString(),
                                     QStringLiteral("0105 财务部"), QStringLiteral("0105"), QString(), QString(), QString()});
    }
    // Both column bounds are included, and the cells are joined with a bar so that an empty cell
    // still shows: "F2|审批中||" ends in two empty ones.
    static QString row(const platform::FlexGrid& g, int r, int first, int last) {
        QStringList cells;
        for (int c = first; c <= last; ++c) cells << g.textMatrix(r, c);
        return cells.join(u'|');
    }
};

TEST_F(PaymentList, RowsStatesAndTotals) {
    const long long paidForm = form(QStringLiteral("F1"), QDate(2024, 3, 2), 1);
    form(QStringLiteral("F2"), QVariant(), 0);
    form(QStringLiteral("F3"), QDate(2024, 3, 2), 0);
    form(QStringLiteral("F4"), QDate(2024, 3, 2), 1, 1, QDate(2024, 3, 5));
    // The number contains a line break. It must still match the records that carry the same text,
    // while the list shows it on one line as Z1.
    exec(QStringLiteral("INSERT INTO 报销支付确认单 (报销支付单编号, 支付日期) VALUES ('Z\r\n1', ?)"), {QDate(2024, 3, 9)});
    // These two records share form, date and confirmation and must appear as one row of 150.00.
    record(QStringLiteral("F1"), QDate(2024, 3, 1), QStringLiteral("100"), QStringLiteral("Z\r\n1"));
    record(QStringLiteral("F1"), QDate(2024, 3, 1), QStringLiteral("50"), QStringLiteral("Z\r\n1"));
    record(QStringLiteral("F2"), QDate(2024, 3, 2), QStringLiteral("70"));
    // This record is voided, so the list leaves it out until Check1 is ticked.
    record(QStringLiteral("F3"), QDate(2024, 3, 3), QStringLiteral("30"), QVariant(), 1);
    // Z9 has no row in 报销支付确认单 and its form was returned, so the list shows neither a confirmation
    // number nor a date, and the 20 does not count as confirmed.
    record(QStringLiteral("F4"), QDate(2024, 3, 4), QStringLiteral("20"), QStringLiteral("Z9"));
    // No form has the number NONE; its 999 must reach neither the rows nor the totals.
    record(QStringLiteral("NONE"), QDate(2024, 3, 5), QStringLiteral("999"));
    // The first line has a Null tax, to be shown as 0.00, and the second a subject code missing
    // from 财务科目, whose name stays blank. Together they make 130.5 + 19.5 = 150, the sum of the
    // records of F1.
    exec(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 摘要, 科目代号, 金额, 税额) VALUES (?, '支付', '6601', 130.5, NULL), "
                        "(?, '税', '9999', 19.5, 0)"),
         {paidForm, paidForm});
    // The first step has no approver stored, so the name comes from the holder of HEAD. The second
    // stores 王五 and an opinion of three lines. The third has no date and reads 在审批中, without a
    // tick or a cross.
    exec(QStringLiteral("INSERT INTO 报销单审批 (报销单ID, 部门代号, 岗位代号, 审批环节序号, 同意, 审批日期, 审批人, 审批意见) "
                        "VALUES (?, '0200', 'HEAD', 0, 1, ?, NULL, '同意'), (?, '0200', 'FIN', 1, 0, ?, '王五', '一\r\n二\r\n三'), "
                        "(?, '0200', 'FIN', 2, 0, NULL, NULL, NULL), (?, '0200', 'GONE', 3, 0, NULL, NULL, NULL)"),
         {paidForm, QDate(2024, 3, 2), paidForm, QDate(2024, 3, 3), paidForm, paidForm});
    open([&](Window& w) {
        w.Command3->click();
        ASSERT_TRUE(w.Picture1->isVisible()) << w.Label1[15]->text().toStdString() << w.Label1[26]->text().toStdString();
        auto& g = *w.MSFlexGrid2;
        // Row 0 is the heading, so four rows mean three payments: F1 with its records merged, F2
        // and F4.
        ASSERT_EQ(g.rows(), 4);
        EXPECT_EQ(row(g, 1, 1, 7), "2024-03-01|150.00|F1|支付完成|Z1|2024-03-09|点击查看");
        EXPECT_EQ(row(g, 2, 1, 7), "2024-03-02|70.00|F2|审批中|||点击查看");
        EXPECT_EQ(row(g, 3, 1, 7), "2024-03-04|20.00|F4|出纳退回|||点击查看");
        // 150 + 70 + 20 = 240 in all; of these just the 150 of F1 is confirmed.
        EXPECT_EQ(w.Label1[15]->text(), "合计支付： 240.00  确认支付： 150.00");
        w.Check1->setChecked(true);
        w.Command3->click();
        // The voided F3 takes its place by date as row 3 and moves F4 down to row 4, which the
        // double click further on relies on.
        ASSERT_EQ(g.rows(), 5);
        EXPECT_EQ(g.textMatrix(3, 4), "审批未通过");

        g.clickCell(1, 7);
        ASSERT_TRUE(w.Picture2->isVisible());
        EXPECT_EQ(w.Text11[0]->text(), "F1");
        EXPECT_EQ(w.Text11[4]->text(), "2024-03-01");
        EXPECT_EQ(w.Text11[5]->text(), "张三");
        EXPECT_EQ(w.MSFlexGrid5->rows(), 3);
        EXPECT_EQ(row(*w.MSFlexGrid5, 1, 1, 5), "支付|6601|办公费用|130.50|0.00");
        EXPECT_EQ(row(*w.MSFlexGrid5, 2, 1, 5), "税|9999||19.50|0.00");
        EXPECT_EQ(w.Label1[54]->text(), "￥150.00");
        EXPECT_EQ(w.Label1[48]->text(), "￥0.00");
        EXPECT_TRUE(w.Label1[53]->text().startsWith(QStringLiteral("总计：人民币（壹佰伍拾")));
        // Label3[1] leads to the cashier's reason, so it is disabled for F1, which was not
        // returned, and enabled for F4.
        EXPECT_FALSE(w.Label3[1]->isEnabled());

        auto& a = *w.MSFlexGrid3;
        ASSERT_EQ(a.rows(), 4);  // the task of an unknown post is not listed
        EXPECT_EQ(row(a, 1, 1, 5), "部门0200 主任|李四|同意|2024-03-02|√");
        EXPECT_EQ(row(a, 2, 1, 5), "部门0200 会计|王五|一\r\n二\r\n三|2024-03-03|×");
        EXPECT_EQ(row(a, 3, 1, 5), "部门0200 会计|||在审批中|");
        // The opinion with line breaks may need a taller row but must not get a shorter one than
        // the single-line opinion above it.
        EXPECT_GE(a.rowHeight(2), a.rowHeight(1));
        w.Label3[0]->click();
        EXPECT_TRUE(w.Picture7->isVisible());
        w.Label3[5]->click();
        EXPECT_FALSE(w.Picture7->isVisible());

        // A form returned by the cashier gives its reason.
        w.MSFlexGrid2->dblClickCell(4, 1);
        EXPECT_EQ(w.Text11[0]->text(), "F4");
        EXPECT_TRUE(w.Label3[1]->isEnabled());
        EXPECT_EQ(w.Text14->text(), "发票不符");
        w.Label3[3]->click();
        EXPECT_FALSE(w.Picture2->isVisible());
    });
}

TEST_F(PaymentList, AFormViewThatCannotBeReadLeavesTheFormShownWhole) {
    const long long first = form(QStringLiteral("F1"), QDate(2024, 3, 2), 1);
    const long long second = form(QStringLiteral("F2"), QDate(2024, 3, 3), 1);
    record(QStringLiteral("F1"), QDate(2024, 3, 1), QStringLiteral("100"));
    record(QStringLiteral("F2"), QDate(2024, 3, 2), QStringLiteral("200"));
    // The two forms differ in number, line text, amount and opinion, so a view that mixed parts of
    // both would not equal the one recorded first.
    exec(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 摘要, 科目代号, 金额) VALUES (?, '一号', '6601', 100), (?, '二号', '6601', 200)"),
         {first, second});
    exec(QStringLiteral("INSERT INTO 报销单审批 (报销单ID, 部门代号, 岗位代号, 审批环节序号, 同意, 审批日期, 审批人, 审批意见) "
                        "VALUES (?, '0200', 'HEAD', 0, 1, ?, NULL, '一号同意'), (?, '0200', 'HEAD', 0, 1, ?, NULL, '二号同意')"),
         {first, QDate(2024, 3, 2), second, QDate(2024, 3, 3)});
    open([&](Window& w) {
        w.Command3->click();
        auto& g = *w.MSFlexGrid2;
        ASSERT_EQ(g.rows(), 3);
        // Collects everything the view displays into one string: visibility, header fields, lines,
        // approvals and both totals. Comparing it before and after a failed read shows whether any
        // part was changed.
        const auto view = [&] {
            QStringList out{QString::number(w.Picture2->isVisible())};
            for (auto* t : w.Text11) out << t->text();
            for (int r = 1; r < w.MSFlexGrid5->rows(); ++r) out << row(*w.MSFlexGrid5, r, 1, 5);
            for (int r = 1; r < w.MSFlexGrid3->rows(); ++r) out << row(*w.MSFlexGrid3, r, 1, 5);
            out << w.Label1[54]->text() << w.Label1[53]->text();
            return out.join(u'|');
        };
        g.clickCell(1, 7);
        const QString shown = view();
        ASSERT_TRUE(shown.contains(QStringLiteral("一号同意"))) << shown.toStdString();
        // The second form's header, lines or approvals read over a lost session.
        for (int cut = 1; cut <= 3; ++cut) {
            SCOPED_TRACE(cut);
            testsupport::Boxes boxes;
            boxes.expect(db::readLostMessage());
            // The cut is armed just before the click so that counting starts with the view's own
            // statements, and 0 disarms it before the view is compared. With cut at 2, for
            // example, the header has been read when the connection is lost, yet it must not be on
            // display.
            db::faults::cutAtStatement(cut);
            g.clickCell(2, 7);
            db::faults::cutAtStatement(0);
            EXPECT_EQ(view(), shown) << "the view keeps the form it showed, whole";
        }
        // The same click without a cut now has to show the second form, so the earlier failures
        // neither spoiled the row nor left the connection unusable.
        g.clickCell(2, 7);
        EXPECT_TRUE(view().contains(QStringLiteral("二号同意")));
    });
}

// Over a link the form view reads the header, the lines and the approvals
// in one round trip: the lines and approvals are found by the form's number.
TEST_F(PaymentList, AFormViewTakesOneRoundTrip) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "round trips are a server's";
    const long long id = form(QStringLiteral("F1"), QDate(2024, 3, 2), 1);
    record(QStringLiteral("F1"), QDate(2024, 3, 1), QStringLiteral("100"));
    exec(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 摘要, 科目代号, 金额) VALUES (?, '一号', '6601', 100)"), {id});
    exec(QStringLiteral("INSERT INTO 报销单审批 (报销单ID, 部门代号, 岗位代号, 审批环节序号, 同意, 审批日期, 审批人, 审批意见) "
                        "VALUES (?, '0200', 'HEAD', 0, 1, ?, NULL, '一号同意')"),
         {id, QDate(2024, 3, 2)});
    // The program's connection is reopened through a relay that counts round trips. The relay
    // lives until the end of this test, so the connection is pointed back at the server before
    // that, ahead of the teardown.
    testsupport::PgProxy relay(connectionString());
    conn().open(relay.connectionString());
    // Starts at -1 so that the final comparison with 1 fails if an assertion ends the handler
    // before the count is taken.
    int trips = -1;
    open([&](Window& w) {
        w.Command3->click();
        ASSERT_EQ(w.MSFlexGrid2->rows(), 2);
        // Filling the list has already used the link; resetting here leaves the single click to be
        // counted.
        relay.resetRoundTrips();
        w.MSFlexGrid2->clickCell(1, 7);
        trips = relay.roundTrips();
        ASSERT_TRUE(w.Picture2->isVisible());
        EXPECT_EQ(w.Text11[0]->text(), "F1");
        EXPECT_EQ(row(*w.MSFlexGrid5, 1, 1, 5), "一号|6601|办公费用|100.00|0.00");
        EXPECT_EQ(row(*w.MSFlexGrid3, 1, 1, 5), "部门0200 主任|李四|一号同意|2024-03-02|√");
    });
    conn().open(connectionString());
    EXPECT_EQ(trips, 1);
    std::printf("form view: round_trips=%d\n", trips);
}

TEST_F(PaymentList, TheListShowsWholeValuesAndTheLinksRead) {
    // Whether a text fits its cell depends on the font, so it is set up before the window is
    // created and kept for the whole test.
    testsupport::ProgramFont font;
    form(QStringLiteral("BX-2024-000001"), QDate(2024, 3, 2), 1);
    record(QStringLiteral("BX-2024-000001"), QDate(2024, 3, 1), QStringLiteral("1234567.89"));
    open([&](Window& w) {
        w.Command3->click();
        ASSERT_EQ(w.MSFlexGrid2->rows(), 2);
        // The clipped cells are joined into a text and compared with an empty one, so a failure
        // prints which values do not fit. The long form number and the seven-digit amount are
        // there to strain the column widths.
        EXPECT_EQ(testsupport::clippedCells(*w.MSFlexGrid2).join(u'\n').toStdString(), "");
        w.MSFlexGrid2->clickCell(1, 7);
        ASSERT_TRUE(w.Picture2->isVisible());
        // White on teal, and on a red dark enough to read. Drawn strokes never
        // reach the full white, so the bar is below the 4.5 of the colours.
        w.Label3[0]->click();
        // Label3[5] is the link that closes Picture7, so that panel has been opened before the
        // contrast of the three links is measured.
        for (int i : {0, 3, 5})
            EXPECT_GE(testsupport::drawnTextContrast(*w.Label3[i]), 3.0) << w.Label3[i]->text().toStdString();
    });
}
