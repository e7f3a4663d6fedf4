// A payment submitted while the connection to the server is lost at any one
// of the statements it sends, from the window's opening to the reload after
// the save: the user is told it was saved and it is, or told it was not and
// nothing of it is.
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "db/connection.h"
#include "payment_window_fixture.h"
#include "support/cut_matrix.h"
#include "support/outcome_unknown.h"

namespace {

class PaymentCutMatrix : public PaymentWindowFixture {
protected:
    // Fills in a payment of 200 with tax 50 on invoice FP001 and submits it.
    static void submit(Window& w, const QString& nature = QStringLiteral("非预算")) {
        w.Text4->setText(QStringLiteral("FP001"));
        w.Text12->setText(QStringLiteral("200"));
        w.Text13->setText(QStringLiteral("50"));
        w.Combo2->setCurrentIndex(w.Combo2->findText(nature));
        emit w.Combo2->activated(w.Combo2->currentIndex());
        w.Text10->setText(QStringLiteral("6601"));
        w.Command1->click();
    }

    static testsupport::CutAction submitPayment(const QString& nature) {
        testsupport::CutAction a;
        a.prepare = [] {};
        a.act = [nature] {
            open([&](Window& w) {
                // A window whose opening failed is not there to type into.
                if (!platform::loadedForm<Window>()) return;
                submit(w, nature);
            });
        };
        a.written = [] {
            return (rows(QStringLiteral("SELECT 报销单编号, 部门代号, 报销类型, 金额, 审批通过 FROM 报销单表"), {}, {3}) +
                    rows(QStringLiteral("SELECT 科目代号, 金额, 税额 FROM 报销单明细"), {}, {1, 2}) +
                    rows(QStringLiteral("SELECT 合同付款计划ID, 付款金额, 凭证编号 FROM 合同付款记录 ORDER BY 合同付款计划ID, 付款金额"),
                         {}, {1}) +
                    rows(QStringLiteral("SELECT ID, 余额 FROM 合同付款计划表 ORDER BY ID"), {}, {1}) +
                    rows(QStringLiteral("SELECT 序号, 岗位代号 FROM 报销单审批路径 ORDER BY 序号")) +
                    rows(QStringLiteral("SELECT 审批环节序号, 岗位代号 FROM 报销单审批")))
                .join(u'\n');
        };
        a.success = QStringLiteral("合同付款提交审批成功！");
        a.failures = {QStringLiteral("合同付款提交审批失败")};
        a.loseCommitAnswers = true;
        return a;
    }
};

}  // namespace

TEST_F(PaymentCutMatrix, APaymentOutsideTheBudget) {
    testsupport::runCutMatrix(submitPayment(QStringLiteral("非预算")), {3, 12});
}

TEST_F(PaymentCutMatrix, APaymentAgainstTheBudgetReadsTheBalanceFirst) {
    exec(QStringLiteral("INSERT INTO 预算计划 (计划编号, 部门代号, 年度, 审核通过, 审核完成日期) VALUES ('B1', '0200', ?, 1, ?)"),
         {today.year(), QDate(today.year(), 1, 2)});
    exec(QStringLiteral("INSERT INTO 预算详细 (计划编号, 科目代码, 一月, 二月, 三月, 四月, 五月, 六月, 七月, 八月, 九月, 十月, "
                        "十一月, 十二月, 数据来源) VALUES ('B1', '6601', 900, 900, 900, 900, 900, 900, 900, 900, 900, 900, 900, "
                        "900, '支出预算')"));
    testsupport::runCutMatrix(submitPayment(QStringLiteral("预算")));
}

TEST_F(PaymentCutMatrix, AFormWhoseSaveCannotBeLearntIsToldOnceAndNotOfferedAgain) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "only a server's answer to a COMMIT can be lost";
    bool leftOpen = false;
    const auto act = [&] {
        open([&](Window& w) {
            submit(w);
            leftOpen = platform::loadedForm<Window>() != nullptr;
        });
    };
    const QStringList boxes = testsupport::boxesWhenTheOutcomeIsUnknown(act);
    // The one box says it may be saved; no box or status after it says it
    // failed, and the papers that may now be a saved form are not there to
    // be sent again.
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("可能已经保存"))) << boxes[0].toStdString();
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM 报销单表")), QStringList{QStringLiteral("1")});
}

// The COMMIT of the form never reaches the server, and before the program
// asks what became of it another station takes the form number the server
// freed, with its own payee and amount. The server says this station's form
// was not kept: the user is told so, and the other station's form stays as
// it saved it.
TEST_F(PaymentCutMatrix, AFormWhoseCommitWasNotTakenIsNotToldSavedUnderTheNumberAnotherStationTook) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "only a server's COMMIT can go untaken";
    const QString forms = QStringLiteral("SELECT 报销单ID, 报销单编号, 流水号, 对方单位名称, 金额 FROM 报销单表 ORDER BY 报销单ID");
    const auto restOfTheSave = [] {
        return rows(QStringLiteral("SELECT COUNT(*) FROM 报销单明细")) + rows(QStringLiteral("SELECT COUNT(*) FROM 报销附件")) +
               rows(QStringLiteral("SELECT 合同付款计划ID, 付款金额 FROM 合同付款记录 ORDER BY 合同付款计划ID, 付款金额"), {},
                    {1}) +
               rows(QStringLiteral("SELECT ID, 余额 FROM 合同付款计划表 ORDER BY ID"), {}, {1}) +
               rows(QStringLiteral("SELECT COUNT(*) FROM 报销单审批路径")) + rows(QStringLiteral("SELECT COUNT(*) FROM 报销单审批"));
    };
    int pressed = 0;
    const auto act = [&] {
        open([&](Window& w) {
            pressed = db::faults::statementsSent();
            submit(w);
        });
    };
    const QStringList before = restOfTheSave();
    QString number;
    long long serial = 0;
    QStringList theirs;
    const QStringList boxes = testsupport::boxesWhenACommitIsNotTaken(
        act, pressed,
        [&](db::Connection& other) {
            db::Query q(QStringLiteral("INSERT INTO 报销单表 (报销单编号, 流水号, 部门代号, 对方单位名称, 金额, 报销日期, 审批通过) "
                                       "VALUES (?, ?, '0200', ?, 999, ?, 0)"),
                        other);
            q.bind(number).bind(serial).bind(QStringLiteral("乙公司")).bind(today).exec();
            theirs = rows(forms, {}, {4}, other);
        },
        // The number the form takes, learnt from the run on the copy.
        [&] {
            db::Query q(QStringLiteral("SELECT 报销单编号, 流水号 FROM 报销单表"));
            q.exec();
            ASSERT_TRUE(q.next()) << "uncut, no form was saved";
            number = q.text(0);
            serial = q.toLongLong(1);
        });
    EXPECT_EQ(boxes.filter(QStringLiteral("没有保存")).size(), 1) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes.filter(QStringLiteral("成功")).isEmpty()) << boxes.join('|').toStdString();
    ASSERT_EQ(theirs.size(), 1);
    EXPECT_TRUE(theirs[0].endsWith(QStringLiteral("|乙公司|999.00"))) << theirs[0].toStdString();
    EXPECT_EQ(rows(forms, {}, {4}), theirs);
    EXPECT_EQ(restOfTheSave(), before);
}
