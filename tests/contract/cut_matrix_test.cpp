// A contract saved (new or changed) or submitted while the connection to
// the server is lost at any one of the statements the record window sends,
// from its opening to the end of the action: the user is told it was done
// and it is, or told it was not and nothing of it is.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/grid.h"
#include "platform/msgbox.h"
#include "record_fixture.h"
#include "support/commit_cuts.h"
#include "support/cut_matrix.h"
#include "support/outcome_unknown.h"

namespace {

// The record window says nothing when a save succeeds: it opens the further
// actions (submit among them), which is how the user reads it as saved. The
// runs turn that into a box the runner can read.
const QString kSavedMark = QStringLiteral("（提交按钮已可用）");

void pressSave(Frm合同信息& w) {
    w.Command9->setEnabled(false);
    w.Command2->click();
    if (w.Command9->isEnabled()) platform::msgBox(kSavedMark);
}

// The contract's own columns as the actions write them (no times, no ids).
QString contractRows() {
    db::Query q(QStringLiteral("SELECT 合同编号, 合同名称, 合同类型, 合同金额, 合同起始日期, 合同终止日期, 合同状态, "
                               "CASE WHEN 提交日期 IS NULL THEN 0 ELSE 1 END FROM 合同信息 ORDER BY 合同编号"));
    q.exec();
    QStringList out;
    while (q.next())
        out << QStringList{q.text(0), q.text(1), q.text(2), values::money(q.dec(3)), q.text(4), q.text(5), q.text(6),
                           q.text(7)}
                   .join(u'|');
    return out.join(u'\n');
}

QString routeRows() {
    QStringList out;
    for (const char* table : {"合同实际流转路径设置", "合同流转信息表"}) {
        db::Query q(QStringLiteral("SELECT 合同编号, 部门编号, 岗位编号, 环节序号 FROM %1 ORDER BY 合同编号, 环节序号, 岗位编号")
                        .arg(QString::fromUtf8(table)));
        q.exec();
        while (q.next()) out << QString::fromUtf8(table) + u':' + q.text(0) + u'/' + q.text(1) + u'/' + q.text(2) + u'/' + q.text(3);
    }
    return out.join(u'\n');
}

// Picks the type as a user does; a list left empty by a failed opening
// offers nothing to pick.
void chooseType(Frm合同信息& w, const QString& code) {
    w.Command5->click();
    for (int i = 0; i < w.List1->count(); ++i) {
        if (w.List1->item(i)->text().startsWith(code + u' ')) {
            w.List1->setCurrentRow(i);
            emit w.List1->itemClicked(w.List1->item(i));
            return;
        }
    }
}

class ContractCutMatrix : public RecordDb {
protected:
    // The window as the list opens it, without a statement of the test's
    // own among those the runs count (every run's copy has the same ids).
    static Frm合同信息& openPrepared(const QString& number, int id) {
        auto& w = platform::form<Frm合同信息>();
        w.open({QStringLiteral("修改"), QStringLiteral("0101"), QStringLiteral("0101 工程部"), number,
                QString::number(id)});
        return w;
    }
    void TearDown() override {
        platform::unloadForm<Frm合同信息>();
        RecordDb::TearDown();
    }
    static testsupport::CutAction action() {
        testsupport::CutAction a;
        a.after = [] {
            platform::unloadForm<Frm合同信息>();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        a.written = [] { return contractRows() + u'\n' + routeRows(); };
        a.loseCommitAnswers = true;
        return a;
    }
};

}  // namespace

void fillNewContract(Frm合同信息& w, bool autoNumber) {
    w.setText1(0, QStringLiteral("电梯维修"));
    chooseType(w, QStringLiteral("01"));
    w.setText1(4, QStringLiteral("1200.5"));
    w.setText1(5, QStringLiteral("2024-01-01"));
    w.setText1(6, QStringLiteral("2024-12-31"));
    if (autoNumber) w.Check1->click();  // numbered by the program
    else w.setText1(1, QStringLiteral("HT-0009"));
}

TEST_F(ContractCutMatrix, ANewContractNumberedOnSave) {
    auto a = action();
    a.prepare = [] { addContract(QStringLiteral("HT-0001")); };
    a.act = [] {
        auto& w = openAdd();
        if (!platform::loadedForm<Frm合同信息>()) return;
        fillNewContract(w, true);
        pressSave(w);
    };
    a.success = kSavedMark;
    testsupport::runCutMatrix(a, {3});
}

TEST_F(ContractCutMatrix, ANewContractUnderATypedNumber) {
    auto a = action();
    a.prepare = [] { addContract(QStringLiteral("HT-0001")); };
    a.act = [] {
        auto& w = openAdd();
        if (!platform::loadedForm<Frm合同信息>()) return;
        fillNewContract(w, false);
        pressSave(w);
    };
    a.success = kSavedMark;
    testsupport::runCutMatrix(a);
}

// Whether the save is kept or not cannot be read back: the box says so once,
// and the record that may now be stored is not left in 新增, where a second
// 确定 would store it again under the next number.
TEST_F(ContractCutMatrix, ANewContractWhoseSaveCannotBeLearntIsNotOfferedAgain) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "only a server's answer to a COMMIT can be lost";
    addContract(QStringLiteral("HT-0001"));
    for (const bool autoNumber : {true, false}) {
        SCOPED_TRACE(autoNumber ? "numbered by the program" : "typed number");
        const auto act = [autoNumber] {
            auto& w = openAdd();
            fillNewContract(w, autoNumber);
            w.Command2->click();
        };
        const auto close = [] {
            platform::unloadForm<Frm合同信息>();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        const QStringList boxes = testsupport::boxesWhenTheOutcomeIsUnknown(act, close);
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("可能已经保存"))) << boxes[0].toStdString();
        EXPECT_EQ(platform::loadedForm<Frm合同信息>(), nullptr) << "the record was left to be saved again";
        close();
        db::Query(QStringLiteral("DELETE FROM 合同信息 WHERE 合同名称 = '电梯维修'")).exec();
    }
}

TEST_F(ContractCutMatrix, AChangedContract) {
    auto a = action();
    static int id = 0;
    a.prepare = [] {
        id = addContract(QStringLiteral("A"), {{"合同金额", 100}, {"合同起始日期", QDate(2024, 1, 1)},
                                               {"合同终止日期", QDate(2024, 12, 31)}});
    };
    a.act = [] {
        auto& w = openPrepared(QStringLiteral("A"), id);
        if (!platform::loadedForm<Frm合同信息>()) return;
        w.setText1(0, QStringLiteral("电梯维修（改）"));
        w.setText1(4, QStringLiteral("300"));
        pressSave(w);
    };
    a.success = kSavedMark;
    testsupport::runCutMatrix(a);
}

TEST_F(ContractCutMatrix, ASubmissionAlongTheTypesRoute) {
    auto a = action();
    static int id = 0;
    a.prepare = [] {
        insert("职能部门new", {{"职能部门编号", "0102"}, {"职能部门名称", "财务部"}});
        insert("岗位信息new", {{"岗位代号", "F1"}, {"岗位名称", "会计"}, {"职能部门代号", "0102"}});
        insert("岗位信息new", {{"岗位代号", "F2"}, {"岗位名称", "出纳"}, {"职能部门代号", "0102"}});
        for (int i = 1; i <= 2; ++i)
            insert("合同类型流转路径设置", {{"合同类型编号", "01"}, {"部门编号", "0102"},
                                            {"岗位编号", i == 1 ? "F1" : "F2"}, {"环节序号", i}, {"决策权", i - 1}});
        id = addContract(QStringLiteral("C1"),
                         {{"合同起始日期", QDate(2024, 1, 1)}, {"合同终止日期", QDate(2024, 12, 31)}});
    };
    a.act = [] {
        auto& w = openPrepared(QStringLiteral("C1"), id);
        if (!platform::loadedForm<Frm合同信息>()) return;
        w.Command9->click();
    };
    a.success = QStringLiteral("提交完成");
    testsupport::runCutMatrix(a, {4});
}

// 签订, 中止 and 作废 are each one statement in a transaction of its own. Cut
// at the statement or at its COMMIT, nothing is saved and the user is told
// so once; with the COMMIT carried out and its answer lost, the window
// shows the new state as after any save.
TEST_F(ContractCutMatrix, ASigningTerminationOrVoidIsSavedWholeOrNotAtAll) {
    struct Case {
        const char* name;
        bool running;  // signed and in force; otherwise approved, awaiting signature
        void (*press)(Frm合同信息&);
        const char* state;  // what the window shows once it is saved
    };
    const Case cases[] = {
        {"签订", false, [](Frm合同信息& w) {
             w.setText1(10, QStringLiteral("2024-03-05"));
             w.Command18->click();
         }, "履行中"},
        {"中止", true, [](Frm合同信息& w) {
             w.setText1(12, QStringLiteral("2024-06-30"));
             w.Command19->click();
         }, "已中止"},
        {"作废", false, [](Frm合同信息& w) { w.Command10->click(); }, "已作废"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static int id = 0;
        static bool running = false;
        running = c.running;
        auto a = action();
        a.prepare = [] {
            Cols cols{{"合同状态", "审批通过"},          {"提交日期", "2024-01-02 09:00:00"},
                      {"流转结束日期", "2024-01-05 09:00:00"}, {"流转通过", 1},
                      {"合同起始日期", QDate(2024, 1, 1)},     {"合同终止日期", QDate(2024, 12, 31)}};
            if (running) cols += Cols{{"合同状态", "履行中"}, {"合同签订日期", QDate(2024, 1, 1)}, {"合同生效日期", QDate(2024, 1, 1)}};
            id = addContract(QStringLiteral("A"), cols);
        };
        a.act = [press = c.press] {
            auto& w = openPrepared(QStringLiteral("A"), id);
            if (!platform::loadedForm<Frm合同信息>()) return;
            press(w);
        };
        a.shows = [state = QString::fromUtf8(c.state)] {
            auto* w = platform::loadedForm<Frm合同信息>();
            return w && w->Label1[18]->text() == state;
        };
        testsupport::expectCommitCutsToldNotSavedOnce(testsupport::runCutMatrix(a));
        db::exec(QStringLiteral("DELETE FROM 合同信息"));
    }
}

// An attachment deleted is one statement in a transaction of its own.
TEST_F(ContractCutMatrix, AnAttachmentDeletedIsDeletedWholeOrNotAtAll) {
    static int id = 0;
    testsupport::CutAction a = action();
    a.prepare = [] {
        id = addContract(QStringLiteral("HT-1"));
        for (const char* name : {"a.pdf", "b.pdf"})
            insert(QStringLiteral("合同信息附件"),
                   {{"合同ID", id}, {"名称", name}, {"附件", QByteArray("1234")}, {"类别", "文件"}});
    };
    a.act = [] {
        auto& w = openPrepared(QStringLiteral("HT-1"), id);
        if (!platform::loadedForm<Frm合同信息>() || w.MSFlexGrid2->rows() < 3) return;
        w.MSFlexGrid2->clickCell(2, 1);
        w.Command8->click();
    };
    a.shows = [] {
        auto* w = platform::loadedForm<Frm合同信息>();
        return w && w->MSFlexGrid2->rows() == 2 && w->MSFlexGrid2->textMatrix(1, 1) == QStringLiteral("a.pdf");
    };
    a.written = [] {
        db::Query q(QStringLiteral("SELECT 名称 FROM 合同信息附件 ORDER BY 名称"));
        q.exec();
        QStringList names;
        while (q.next()) names << q.text(0);
        return names.join(u',');
    };
    testsupport::expectCommitCutsToldNotSavedOnce(testsupport::runCutMatrix(a));
}
