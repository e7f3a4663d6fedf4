// The countersign document: template filling, the plan table, numbering,
// and the document a submission writes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "contract/countersign_document.h"
#include "record_fixture.h"

using namespace contract;
using platform::Answer;

namespace {

// Tests here call the template functions directly or submit a contract with Command9 and then read
// the document tables. A submission needs a route and both template settings, so route() and
// setTemplates() come before the window is opened.
class Countersign : public RecordDb {
protected:
    // The plan template may be null or an empty text; the submissions below use both and must
    // complete with either.
    static void setTemplates(const QString& doc, const QVariant& plan) {
        insert("SystemSetup", {{"Code", "合同会签单模板"}, {"Value", doc}});
        insert("SystemSetup", {{"Code", "合同收付款计划模板"}, {"Value", plan}});
    }
    // Builds a route of three steps: the department head H1, then F1 and F2. The head comes first,
    // so the configured steps 1 and 2 become 2 and 3 in a sequential document. Only F2 has 决策权,
    // which turns up as 是否主送 = 1 in the written route.
    static void route(bool parallel) {
        db::Query q(QStringLiteral("UPDATE 合同类型 SET 单级流转 = ?, 部门主管审批 = 1 WHERE 合同类型编号 = '01'"));
        q.bind(parallel ? 1 : 0).exec();
        insert("岗位信息new", {{"岗位代号", "H1"}, {"职能部门代号", "0101"}, {"部门主管", 1}});
        insert("合同类型流转路径设置", {{"合同类型编号", "01"}, {"部门编号", "0102"}, {"岗位编号", "F1"}, {"环节序号", 1}});
        insert("合同类型流转路径设置", {{"合同类型编号", "01"}, {"部门编号", "0102"}, {"岗位编号", "F2"}, {"环节序号", 2}, {"决策权", 1}});
    }
    // Gives one string for each row with the columns joined by "/", so an empty last column shows
    // as a trailing slash.
    static QStringList lines(const QString& sql) {
        db::Query q(sql);
        q.exec();
        QStringList out;
        while (q.next()) {
            QStringList l;
            for (int c = 0; c < q.columnCount(); ++c) l << q.text(c);
            out << l.join(u'/');
        }
        return out;
    }
};

// The row with id=计划1 is the pattern that is repeated for each plan entry; the heading row before
// it and the text after the table appear once.
const QString kPlan = QStringLiteral("<P>《收付款计划》</P><TABLE><TBODY><TR><TD>日期</TD></TR>"
                                     "<TR id=计划1><TD>《日期》</TD><TD>《金额》</TD><TD>《条件》</TD></TR></TBODY></TABLE><P>尾</P>");

TEST_F(Countersign, FillingEscapesContractTextAndKeepsTheOrder) {
    // The name contains a placeholder itself. The number is filled in after the name, so A《编号》<b>
    // becomes AN1&lt;b&gt;; the other order would leave 《编号》 in the text. 《会签单编号》 stays as it is,
    // because the document's number is known only at submission.
    CountersignFields f{QStringLiteral("A《编号》<b>"), QStringLiteral("N1"), QStringLiteral("0101 工程部"),
                        QStringLiteral("01 维修合同"), QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31"),
                        QStringLiteral("100.00"), QStringLiteral("甲&乙"), QStringLiteral("条款"), false};
    const QString tpl = QStringLiteral("《合同名称》|《对方单位》|《供》|《会签单编号》");
    EXPECT_EQ(fillCountersign(tpl, f), u"AN1&lt;b&gt;|甲&amp;乙||《会签单编号》");
    f.qualified = true;
    EXPECT_EQ(fillCountersign(QStringLiteral("《供》"), f), u"是");
}

TEST_F(Countersign, PlanTableAndNumbers) {
    EXPECT_TRUE(planTable(kPlan, true, QStringLiteral("C1")).isEmpty());  // no plan rows: no table at all
    // A template without the pattern row is an error and not an empty result, even when the
    // contract has no plan entries.
    EXPECT_THROW(planTable(QStringLiteral("<TABLE></TABLE>"), true, QStringLiteral("C1")), std::exception);
    // The March entry is inserted first and the February one second, so the expected output also
    // proves the sorting by date. The missing condition of the second gives an empty cell.
    insert("合同付款计划表", {{"合同编号", "C1"}, {"付款日期", QDate(2024, 3, 1)}, {"付款金额", "1200.5"}, {"付款条件", "验收<后>"}});
    insert("合同付款计划表", {{"合同编号", "C1"}, {"付款日期", QDate(2024, 2, 1)}, {"付款金额", "10"}});
    EXPECT_EQ(planTable(kPlan, false, QStringLiteral("C1")),
              u"<P>付款计划</P><TABLE><TBODY><TR><TD>日期</TD></TR>"
              "<TR id=计划1><TD>2024-02-01</TD><TD>10</TD><TD></TD></TR>"
              "<TR id=计划1><TD>2024-03-01</TD><TD>1200.5</TD><TD>验收&lt;后&gt;</TD></TR></TBODY></TABLE><P>尾</P>");
    EXPECT_EQ(documentNumber(1), u"HTHQ-00000001");
    // The length is given because the literal contains zero bytes; without it QByteArray would
    // stop after the "a".
    EXPECT_EQ(utf16le(QStringLiteral("abc")), QByteArray("a\0b\0c\0", 6));
}

TEST_F(Countersign, SequentialSubmissionWritesTheDocument) {
    route(false);
    setTemplates(QStringLiteral("《合同名称》《会签单编号》"), QVariant());
    // The highest serial is 41, but the next row already holds number 42 without a serial. The
    // submission has to step over the taken number: 41 + 1 = 42 exists, so the document gets 43.
    insert("XZ文件记录", {{"文头", "HTHQ-"}, {"流水号", 41}, {"编号", "HTHQ-00000041"}});
    insert("XZ文件记录", {{"编号", "HTHQ-00000042"}});
    const int id = addContract(QStringLiteral("C1"));
    // Two dots in the name: the title ends at the first one, so the title is 报价单 and the extension
    // is 修订.pdf.
    insert("合同信息附件", {{"合同ID", id}, {"名称", "报价单.修订.pdf"}, {"附件", QByteArray("xyz")}});
    auto& w = openContract(QStringLiteral("C1"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("提交完成"));
    w.Command9->click();
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(text("C1", "行政审批编号"), u"HTHQ-00000043");
    EXPECT_EQ(text("C1", "合同状态"), u"审批中");
    db::Query q(QStringLiteral("SELECT 流水号, 文件内容, 流转类型, 紧急程度, 是否发送, UniqueID FROM XZ文件记录 WHERE 编号 = 'HTHQ-00000043'"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toInt(0), 43);
    // The text is stored as UTF-16 little endian, with 《会签单编号》 replaced by the number just
    // assigned.
    EXPECT_EQ(q.bytes(1), utf16le(QStringLiteral("合同C1HTHQ-00000043")));
    EXPECT_EQ(q.text(2), u"多级");
    // Empty but not null, which the text comparison alone would not tell apart.
    EXPECT_FALSE(q.isNull(3));
    EXPECT_EQ(q.text(3), u"");
    EXPECT_EQ(q.toInt(4), 1);
    const QString doc = q.text(5);
    EXPECT_EQ(lines("SELECT 部门, 岗位, 顺序, 是否主送 FROM XZ文件流转路径 ORDER BY 顺序"),
              (QStringList{"0101/H1/1/1", "0102/F1/2/0", "0102/F2/3/1"}));
    // In a sequential route only the first step receives the document now, although all three are
    // in the route.
    EXPECT_EQ(lines("SELECT 部门, 岗位, 顺序, 是否主送 FROM XZ文件流转情况"), (QStringList{"0101/H1/1/1"}));
    EXPECT_EQ(lines("SELECT 附件标题, 扩展名, 行政文件ID FROM XZ文件附件"), (QStringList{"报价单/修订.pdf/" + doc}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同流转信息表"), 0);
}

TEST_F(Countersign, ParallelRouteDeliversToEveryStep) {
    route(true);
    setTemplates(QStringLiteral("x"), QStringLiteral(""));
    addContract(QStringLiteral("C1"));
    auto& w = openContract(QStringLiteral("C1"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("提交完成"));
    w.Command9->click();
    EXPECT_TRUE(boxes.allShown());
    // In a parallel route every step is delivered at once with order 0, so the rows can only be
    // sorted by UniqueID.
    EXPECT_EQ(lines("SELECT 部门, 岗位, 顺序, 是否主送 FROM XZ文件流转情况 ORDER BY UniqueID"),
              (QStringList{"0101/H1/0/1", "0102/F1/0/0", "0102/F2/0/1"}));
    EXPECT_EQ(lines("SELECT 流转类型 FROM XZ文件记录"), (QStringList{"单级"}));
}

TEST_F(Countersign, AFailedDocumentLeavesNothingWritten) {
    route(false);
    setTemplates(QStringLiteral("x"), QVariant());
    addContract(QStringLiteral("C1"));
    auto& w = openContract(QStringLiteral("C1"));
    // The deliveries' table is gone: the document and its route roll back.
    db::exec(QStringLiteral("DROP TABLE XZ文件流转情况"));
    testsupport::Boxes boxes;
    // The message has to name the table that failed. The drop comes after the window is open, so
    // the failure happens inside the submission, once the document and route have been written.
    boxes.expect(QStringLiteral("文件流转情况"));
    w.Command9->click();
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(count("SELECT COUNT(*) FROM XZ文件记录"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XZ文件流转路径"), 0);
    // The contract must stay unsubmitted too, and the button must still offer 提交, so that the user
    // can try again.
    EXPECT_EQ(text("C1", "合同状态"), u"未提交");
    EXPECT_EQ(w.Command9->text(), u"提交");
}

TEST_F(Countersign, AnAttachmentWithoutExtensionGoesInWithAnEmptyOne) {
    route(false);
    setTemplates(QStringLiteral("x"), QVariant());
    const int id = addContract(QStringLiteral("C1"));
    insert("合同信息附件", {{"合同ID", id}, {"名称", "无扩展名"}, {"附件", QByteArray("xyz")}});
    auto& w = openContract(QStringLiteral("C1"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("提交完成"));
    w.Command9->click();
    EXPECT_TRUE(boxes.allShown());
    // The trailing slash is the empty extension; the whole name becomes the title.
    EXPECT_EQ(lines("SELECT 附件标题, 扩展名 FROM XZ文件附件"), (QStringList{"无扩展名/"}));
    EXPECT_EQ(text("C1", "合同状态"), u"审批中");
}

TEST_F(Countersign, NoDocumentForAContractSubmittedOrDeletedMeanwhile) {
    route(false);
    setTemplates(QStringLiteral("x"), QVariant());
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "submitted");
        addContract(QStringLiteral("C1"));
        // The window is loaded before the row changes, so it holds an outdated state and the
        // submission has to check the table again.
        auto& w = openContract(QStringLiteral("C1"));
        if (deleted) db::exec(QStringLiteral("DELETE FROM 合同信息"));
        else db::exec(QStringLiteral("UPDATE 合同信息 SET 合同状态 = '审批中', 提交日期 = '2024-02-01 10:00:00'"));
        testsupport::Boxes boxes;
        boxes.expect(deleted ? QStringLiteral("已不存在") : QStringLiteral("已被其他用户修改或提交"));
        w.Command9->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(count("SELECT COUNT(*) FROM XZ文件记录"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM XZ文件流转情况"), 0);
        // The form is unloaded and the contract removed so that the second round can add C1 again
        // and open it in a fresh window.
        platform::unloadForm<Frm合同信息>();
        db::exec(QStringLiteral("DELETE FROM 合同信息"));
    }
}

}  // namespace
