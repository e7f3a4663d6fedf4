// Carrying finished countersign documents into their contracts at start-up.
#include <QDateTime>

#include "app/approval_sync.h"
#include "db/query.h"
#include "frame_fixture.h"
#include "support/contract_builder.h"
#include "support/db_fixture.h"

using app::ApprovalSync;

namespace {
class ApprovalSyncTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        addDept(QStringLiteral("01"), QStringLiteral("总部"));
        addPost(QStringLiteral("G1"), QStringLiteral("经理"), QStringLiteral("01"));
        addStaff(QStringLiteral("2001"), QStringLiteral("张三"), QStringLiteral("pw1"));
        assign(QStringLiteral("2001"), QStringLiteral("G1"), true);
        setReminder(QStringLiteral("01"), QStringLiteral("G1"), 0);
    }

    long long contract(const QString& number, const QVariant& documentNumber, const QVariant& ended = {}) {
        return testsupport::ContractBuilder(number)
            .name(number + QStringLiteral("名称"))
            .state(QStringLiteral("审批中"))
            .set(QStringLiteral("行政审批编号"), documentNumber)
            .set(QStringLiteral("流转结束日期"), ended)
            .insert();
    }
    // The contract's own document unless another number is given.
    long long document(const QString& contractNumber, const QVariant& endDate, const QVariant& agreed,
                       QString number = {}) {
        if (number.isEmpty()) {
            number = sqlText(QStringLiteral("SELECT 行政审批编号 FROM 合同信息 WHERE 合同编号 = ?"), {contractNumber});
            if (number.isEmpty()) number = QStringLiteral("HTHQ-9%1").arg(++documents_);
        }
        db::Query q(QStringLiteral(
            "INSERT INTO XZ文件记录 (文头, 编号, 对应合同编号, 结束日期, 是否同意) VALUES ('HTHQ-', ?, ?, ?, ?) RETURNING UniqueID"));
        q.bind(number).bind(contractNumber);
        bindValue(q, endDate);
        q.bind(agreed).exec();
        q.next();
        return q.toLongLong(0);
    }
    void documentAttachment(long long doc, const QString& title, const QString& extension, const QByteArray& bytes) {
        db::Query q(QStringLiteral("INSERT INTO XZ文件附件 (行政文件ID, 附件标题, 扩展名, 附件内容) VALUES (?, ?, ?, ?)"));
        q.bind(doc).bind(title).bind(extension).bind(bytes).exec();
    }
    void contractAttachment(long long id, const QString& name, const QByteArray& bytes) {
        db::Query q(QStringLiteral("INSERT INTO 合同信息附件 (合同ID, 名称, 附件, 类别) VALUES (?, ?, ?, '文件')"));
        q.bind(id).bind(name).bind(bytes).exec();
    }
    struct Result {
        QString state;
        QString passed;
        QString endDate;
    };
    Result result(const QString& number) {
        db::Query q(QStringLiteral("SELECT 合同状态, 流转通过, 流转结束日期 FROM 合同信息 WHERE 合同编号 = ?"));
        q.bind(number).exec();
        q.next();
        return {q.text(0), q.isNull(1) ? QStringLiteral("null") : q.text(1),
                q.dateTime(2).isValid() ? q.dateTime(2).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString()};
    }
    QMap<QString, QByteArray> attachments(long long id) {
        db::Query q(QStringLiteral("SELECT 名称, 附件, 类别 FROM 合同信息附件 WHERE 合同ID = ?"));
        q.bind(id).exec();
        QMap<QString, QByteArray> out;
        while (q.next()) {
            EXPECT_FALSE(out.contains(q.text(0))) << "copied twice: " << q.text(0).toStdString();
            EXPECT_EQ(q.text(2), QStringLiteral("文件"));
            out.insert(q.text(0), q.bytes(1));
        }
        return out;
    }
    int documents_ = 0;
    // Moves the guard's last sign of its holder `seconds` into the past.
    void ageGuard(int seconds) {
        const QString holder =
            sqlText(QStringLiteral("SELECT Value FROM SystemSetup WHERE Code = ?"), {ApprovalSync::kHolderCode});
        const QDateTime since = QDateTime::fromString(holder.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        ASSERT_TRUE(since.isValid()) << holder.toStdString();
        sqlExec(QStringLiteral("UPDATE SystemSetup SET Value = ? WHERE Code = ?"),
                {since.addSecs(-seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + holder.mid(19),
                 ApprovalSync::kHolderCode});
    }
    QString lock() {
        return sqlText(QStringLiteral("SELECT Value FROM SystemSetup WHERE Code = '合同同步'"));
    }
    void startProgram() {
        frmLogin& w = platform::form<frmLogin>();
        w.startUp(QString());
        typeLogin(w, QStringLiteral("2001"), QStringLiteral("pw1"));
        ASSERT_NE(mainWindow(), nullptr);
    }
};

const QDateTime kEnd1(QDate(2024, 3, 5), QTime(14, 30, 0));
const QDateTime kEnd2(QDate(2024, 4, 6), QTime(9, 15, 0));
}  // namespace

TEST_F(ApprovalSyncTest, FinishedDocumentsSetTheirContractsOnce) {
    contract(QStringLiteral("HT-A"), QStringLiteral("HTHQ-1"));
    document(QStringLiteral("HT-A"), kEnd1, 1);
    contract(QStringLiteral("HT-B"), QStringLiteral("HTHQ-2"));
    document(QStringLiteral("HT-B"), kEnd2, QVariant());  // no consent recorded
    contract(QStringLiteral("HT-C"), QStringLiteral("HTHQ-3"));
    document(QStringLiteral("HT-C"), QVariant(), 1);  // still circulating
    contract(QStringLiteral("HT-D"), QStringLiteral("HTHQ-4"), kEnd1);  // already has its result
    document(QStringLiteral("HT-D"), kEnd2, 0);
    contract(QStringLiteral("HT-E"), QVariant());  // went along the module's own route
    document(QStringLiteral("HT-E"), kEnd2, 1);
    // Another finished, approved document that names the contract does not
    // decide while the contract's own one still circulates.
    contract(QStringLiteral("HT-G"), QStringLiteral("HTHQ-6"));
    document(QStringLiteral("HT-G"), QVariant(), QVariant());
    document(QStringLiteral("HT-G"), kEnd1, 1, QStringLiteral("HTHQ-7"));

    startProgram();
    EXPECT_EQ(lock(), QStringLiteral("0"));  // the row was missing: inserted, then released
    struct Expect {
        const char* number;
        const char* state;
        const char* passed;
        QString endDate;
    };
    const Expect expected[] = {
        {"HT-A", "审批通过", "1", QStringLiteral("2024-03-05 14:30:00")},
        {"HT-B", "审批未通过", "0", QStringLiteral("2024-04-06 09:15:00")},
        {"HT-C", "审批中", "null", QString()},
        {"HT-D", "审批中", "null", QStringLiteral("2024-03-05 14:30:00")},
        {"HT-E", "审批中", "null", QString()},
        {"HT-G", "审批中", "null", QString()},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.number);
        Result r = result(QString::fromUtf8(e.number));
        EXPECT_EQ(r.state, QString::fromUtf8(e.state));
        EXPECT_EQ(r.passed, QString::fromUtf8(e.passed));
        EXPECT_EQ(r.endDate, e.endDate);
    }

    // A contract with its result is not selected again.
    sqlExec(QStringLiteral("UPDATE 合同信息 SET 合同状态 = '签约完成' WHERE 合同编号 = 'HT-A'"));
    EXPECT_TRUE(ApprovalSync::run());
    EXPECT_EQ(result(QStringLiteral("HT-A")).state, QStringLiteral("签约完成"));
}

TEST_F(ApprovalSyncTest, AttachmentsAreCopiedOnceUnderTheirRebuiltNames) {
    const long long id = contract(QStringLiteral("HT-F"), QStringLiteral("HTHQ-5"));
    contractAttachment(id, QStringLiteral("附图.jpg"), "original");
    // A finished document of another number naming the contract: neither its
    // result nor its attachments are the contract's.
    const long long other = document(QStringLiteral("HT-F"), kEnd2, 0, QStringLiteral("HTHQ-8"));
    documentAttachment(other, QStringLiteral("外来"), QStringLiteral("doc"), "foreign");
    const long long doc = document(QStringLiteral("HT-F"), kEnd1, 1);
    documentAttachment(doc, QStringLiteral("合同"), QStringLiteral("doc"), "first");
    documentAttachment(doc, QStringLiteral("合同"), QStringLiteral("doc"), "second");  // same name in one document
    documentAttachment(doc, QStringLiteral("说明"), QString(), "no extension");
    documentAttachment(doc, QStringLiteral("清单"), QStringLiteral("v2.xls"), "two dots");
    documentAttachment(doc, QStringLiteral("附图"), QStringLiteral("jpg"), "from the document");  // the contract has it
    documentAttachment(doc, QStringLiteral("补充"), QStringLiteral("pdf"), QByteArray("\x00\x01\xff", 3));

    startProgram();
    const auto files = attachments(id);
    EXPECT_EQ(files.keys(), (QStringList{QStringLiteral("合同.doc"), QStringLiteral("清单.v2.xls"),
                                         QStringLiteral("补充.pdf"), QStringLiteral("说明"), QStringLiteral("附图.jpg")}));
    EXPECT_EQ(files.value(QStringLiteral("合同.doc")), QByteArray("first"));
    EXPECT_EQ(files.value(QStringLiteral("附图.jpg")), QByteArray("original"));
    EXPECT_EQ(files.value(QStringLiteral("补充.pdf")), QByteArray("\x00\x01\xff", 3));
    Result r = result(QStringLiteral("HT-F"));
    EXPECT_EQ(r.state, QStringLiteral("审批通过"));
    EXPECT_EQ(r.endDate, QStringLiteral("2024-03-05 14:30:00"));
}

// Between the list and the write, a contract may be resubmitted with a new
// document or be given its result elsewhere: the old result is not written
// over that, and none of its attachments are copied.
TEST_F(ApprovalSyncTest, AContractChangedAfterTheListWasReadIsLeftAsItIsNow) {
    const long long resubmitted = contract(QStringLiteral("HT-R"), QStringLiteral("HTHQ-1"));
    documentAttachment(document(QStringLiteral("HT-R"), kEnd1, 0), QStringLiteral("旧"), QStringLiteral("doc"), "old");
    const long long decided = contract(QStringLiteral("HT-S"), QStringLiteral("HTHQ-2"));
    documentAttachment(document(QStringLiteral("HT-S"), kEnd1, 0), QStringLiteral("乙"), QStringLiteral("doc"), "b");
    const long long waiting = contract(QStringLiteral("HT-T"), QStringLiteral("HTHQ-3"));
    document(QStringLiteral("HT-T"), kEnd2, 1);
    const QList<ApprovalSync::FinishedDocument> docs = ApprovalSync::finishedDocuments();
    ASSERT_EQ(docs.size(), 3);

    sqlExec(QStringLiteral("UPDATE 合同信息 SET 行政审批编号 = 'HTHQ-9' WHERE id = ?"), {resubmitted});
    sqlExec(QStringLiteral("UPDATE 合同信息 SET 流转结束日期 = ?, 合同状态 = '审批通过' WHERE id = ?"), {kEnd2, decided});
    for (const ApprovalSync::FinishedDocument& d : docs) EXPECT_EQ(ApprovalSync::applyResult(d), d.contractId == waiting);

    EXPECT_EQ(result(QStringLiteral("HT-R")).state, QStringLiteral("审批中"));
    EXPECT_EQ(result(QStringLiteral("HT-R")).endDate, QString());
    EXPECT_EQ(result(QStringLiteral("HT-S")).state, QStringLiteral("审批通过"));
    EXPECT_EQ(result(QStringLiteral("HT-S")).endDate, QStringLiteral("2024-04-06 09:15:00"));
    EXPECT_TRUE(attachments(resubmitted).isEmpty());
    EXPECT_TRUE(attachments(decided).isEmpty());
    EXPECT_EQ(result(QStringLiteral("HT-T")).state, QStringLiteral("审批通过"));
}

// Most starts find no finished document waiting: one read says so, and
// the guard is neither taken nor written, whatever its state.
TEST_F(ApprovalSyncTest, AStartWithNothingToCarryOverReadsOnceAndLeavesTheGuard) {
    contract(QStringLiteral("HT-C"), QStringLiteral("HTHQ-3"));
    document(QStringLiteral("HT-C"), QVariant(), 1);  // still circulating
    const QString none = QStringLiteral("none");
    for (const QString& guard : {none, QStringLiteral("0"), QStringLiteral("1")}) {
        SCOPED_TRACE(guard.toStdString());
        sqlExec(QStringLiteral("DELETE FROM SystemSetup"));
        if (guard != none) sqlExec(QStringLiteral("INSERT INTO SystemSetup (Code, Value) VALUES ('合同同步', ?)"), {guard});
        db::faults::cutAtStatement(0);
        EXPECT_TRUE(ApprovalSync::run());
        EXPECT_EQ(db::faults::statementsSent(), 1);
        EXPECT_EQ(sqlText(QStringLiteral("SELECT COUNT(*) FROM SystemSetup")), guard == none ? u"0"_qs : u"1"_qs);
        if (guard != none) {
            EXPECT_EQ(lock(), guard);
        }
        EXPECT_EQ(result(QStringLiteral("HT-C")).state, QStringLiteral("审批中"));
    }
}

// Two instances that both find a result waiting: the one that takes the
// guard first carries it over; the other, taking it between its read and
// its turn, carries nothing.
TEST_F(ApprovalSyncTest, AnInstanceThatFindsTheGuardTakenAfterItsReadCarriesNothing) {
    const long long id = contract(QStringLiteral("HT-A"), QStringLiteral("HTHQ-1"));
    documentAttachment(document(QStringLiteral("HT-A"), kEnd1, 1), QStringLiteral("甲"), QStringLiteral("txt"), "a");
    db::Connection other;
    other.open(connectionString());
    std::optional<QString> theirs;
    db::faults::cutAtStatement(0);
    db::faults::onStatement([&](int n) {
        if (n == 2 && !theirs) theirs = ApprovalSync::takeLock(other);
    });
    const bool carried = ApprovalSync::run();
    db::faults::onStatement({});
    ASSERT_TRUE(theirs);
    EXPECT_FALSE(carried);
    EXPECT_EQ(result(QStringLiteral("HT-A")).state, QStringLiteral("审批中"));
    EXPECT_TRUE(attachments(id).isEmpty());
    EXPECT_EQ(lock(), QStringLiteral("1"));
    ApprovalSync::releaseLock(*theirs, other);
    EXPECT_TRUE(ApprovalSync::run());
    EXPECT_EQ(result(QStringLiteral("HT-A")).state, QStringLiteral("审批通过"));
    EXPECT_EQ(attachments(id).keys(), QStringList{QStringLiteral("甲.txt")});
    EXPECT_EQ(lock(), QStringLiteral("0"));
}

TEST_F(ApprovalSyncTest, TheLockIsTakenOnlyWhenFreeAndIsSkippedWhenHeld) {
    contract(QStringLiteral("HT-A"), QStringLiteral("HTHQ-1"));
    document(QStringLiteral("HT-A"), kEnd1, 1);
    sqlExec(QStringLiteral("INSERT INTO SystemSetup (Code, Value) VALUES ('合同同步', '1')"));

    startProgram();  // another instance holds it
    EXPECT_EQ(result(QStringLiteral("HT-A")).state, QStringLiteral("审批中"));
    EXPECT_EQ(lock(), QStringLiteral("1"));

    EXPECT_FALSE(ApprovalSync::takeLock());
    for (const QVariant& free : {QVariant(QStringLiteral("0")), QVariant(QString()), QVariant()}) {
        sqlExec(QStringLiteral("UPDATE SystemSetup SET Value = ? WHERE Code = '合同同步'"), {free});
        EXPECT_TRUE(ApprovalSync::takeLock());
        EXPECT_EQ(lock(), QStringLiteral("1"));
        EXPECT_FALSE(ApprovalSync::takeLock());
    }
    sqlExec(QStringLiteral("DELETE FROM SystemSetup"));
    EXPECT_TRUE(ApprovalSync::takeLock());
    EXPECT_FALSE(ApprovalSync::takeLock());
    EXPECT_EQ(sqlText(QStringLiteral("SELECT COUNT(*) FROM SystemSetup WHERE Code = '合同同步'")), QStringLiteral("1"));
}

// A station killed mid-synchronisation (or cut off from the server) leaves the
// guard at "1". Once its holder has been silent long enough, a later start
// takes the guard over and carries the results; until then it is respected.
TEST_F(ApprovalSyncTest, AGuardWhoseHolderIsGoneIsTakenOver) {
    contract(QStringLiteral("HT-A"), QStringLiteral("HTHQ-1"));
    document(QStringLiteral("HT-A"), kEnd1, 1);
    // Another station's program takes the guard on its own connection and is
    // killed before it sets it back.
    db::Connection killed;
    killed.open(connectionString());
    ASSERT_TRUE(ApprovalSync::takeLock(killed));
    killed.close();

    startProgram();
    EXPECT_EQ(result(QStringLiteral("HT-A")).state, QStringLiteral("审批中")) << "a holder just seen is respected";
    EXPECT_EQ(lock(), QStringLiteral("1"));

    // Minutes pass without a sign of the holder.
    ageGuard(ApprovalSync::kGuardStaleMinutes * 60 + 5);
    EXPECT_TRUE(ApprovalSync::run());
    EXPECT_EQ(result(QStringLiteral("HT-A")).state, QStringLiteral("审批通过"));
    EXPECT_EQ(lock(), QStringLiteral("0"));

    // Two stations that find the same stale guard: one of them takes it.
    killed.open(connectionString());
    const std::optional<QString> lost = ApprovalSync::takeLock(killed);
    ASSERT_TRUE(lost);
    ageGuard(ApprovalSync::kGuardStaleMinutes * 60 + 5);
    db::Connection other;
    other.open(connectionString());
    const std::optional<QString> first = ApprovalSync::takeLock(other);
    const std::optional<QString> second = ApprovalSync::takeLock();
    ASSERT_TRUE(first.has_value() != second.has_value());
    // The station it was taken from, back again, does not set it free.
    ApprovalSync::releaseLock(*lost, killed);
    EXPECT_EQ(lock(), QStringLiteral("1"));
    ApprovalSync::releaseLock(first ? *first : *second, first ? other : conn());
    EXPECT_EQ(lock(), QStringLiteral("0"));
}

// A mark dated after the server's time (the server's clock set back, a mark
// written by hand) is judged by its distance either way: far off it is taken
// over, within the wait it is respected.
TEST_F(ApprovalSyncTest, AHolderMarkFarFromTheServersTimeEitherWayIsTakenOver) {
    contract(QStringLiteral("HT-A"), QStringLiteral("HTHQ-1"));
    document(QStringLiteral("HT-A"), kEnd1, 1);
    const struct {
        int secondsAgo;
        bool takenOver;
    } cases[] = {{5 * 60, false}, {-5 * 60, false}, {-3600, true}, {-86400, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        db::Connection holder;
        holder.open(connectionString());
        ASSERT_TRUE(ApprovalSync::takeLock(holder));
        holder.close();
        ageGuard(c.secondsAgo);
        EXPECT_EQ(ApprovalSync::run(), c.takenOver);
        EXPECT_EQ(result(QStringLiteral("HT-A")).state,
                  c.takenOver ? QStringLiteral("审批通过") : QStringLiteral("审批中"));
        if (c.takenOver) EXPECT_EQ(lock(), QStringLiteral("0"));
        else EXPECT_EQ(lock(), QStringLiteral("1"));
        sqlExec(QStringLiteral("UPDATE SystemSetup SET Value = '0' WHERE Code = '合同同步'"));
        sqlExec(QStringLiteral("UPDATE 合同信息 SET 流转结束日期 = NULL, 合同状态 = '审批中' WHERE 合同编号 = 'HT-A'"));
    }
}

// A guard at "1" that names no holder (left by an earlier release) is timed
// from when a start first finds it.
TEST_F(ApprovalSyncTest, AGuardWithoutAHolderIsTakenOverAfterTheSameWait) {
    contract(QStringLiteral("HT-A"), QStringLiteral("HTHQ-1"));
    document(QStringLiteral("HT-A"), kEnd1, 1);
    sqlExec(QStringLiteral("INSERT INTO SystemSetup (Code, Value) VALUES ('合同同步', '1')"));
    EXPECT_FALSE(ApprovalSync::run());
    ageGuard(ApprovalSync::kGuardStaleMinutes * 60 - 30);
    EXPECT_FALSE(ApprovalSync::run()) << "taken over early";
    ageGuard(60);
    EXPECT_TRUE(ApprovalSync::run());
    EXPECT_EQ(result(QStringLiteral("HT-A")).state, QStringLiteral("审批通过"));
    EXPECT_EQ(lock(), QStringLiteral("0"));
}

TEST_F(ApprovalSyncTest, AFailureIsShownKeepsTheContractsBeforeItAndReleasesTheLock) {
    const long long first = contract(QStringLiteral("HT1"), QStringLiteral("HTHQ-1"));
    const long long firstDoc = document(QStringLiteral("HT1"), kEnd1, 1);
    documentAttachment(firstDoc, QStringLiteral("甲"), QStringLiteral("txt"), "a");
    const long long second = contract(QStringLiteral("HT2"), QStringLiteral("HTHQ-2"));
    const long long secondDoc = document(QStringLiteral("HT2"), kEnd2, 1);
    documentAttachment(secondDoc, QStringLiteral("乙"), QStringLiteral("txt"), "b");
    // The second contract's row refuses the update, after its attachment was written.
    if (testsupport::usePostgres()) {
        sqlExec(QStringLiteral(
            "CREATE FUNCTION refuse_ht2() RETURNS trigger AS $$ BEGIN "
            "IF OLD.合同编号 = 'HT2' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        sqlExec(QStringLiteral(
            "CREATE TRIGGER refuse_ht2 BEFORE UPDATE ON 合同信息 FOR EACH ROW EXECUTE FUNCTION refuse_ht2()"));
    } else {
        sqlExec(QStringLiteral(
            "CREATE TRIGGER refuse_ht2 BEFORE UPDATE ON 合同信息 WHEN OLD.合同编号 = 'HT2' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }

    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("错误号："));
    startProgram();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("错误描述：")));
    EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("refused")));
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("提示"));
    // The start-up went on: the login window is closed.
    EXPECT_EQ(platform::loadedForm<frmLogin>(), nullptr);

    EXPECT_EQ(result(QStringLiteral("HT1")).state, QStringLiteral("审批通过"));
    EXPECT_EQ(attachments(first).keys(), QStringList{QStringLiteral("甲.txt")});
    EXPECT_EQ(result(QStringLiteral("HT2")).state, QStringLiteral("审批中"));
    EXPECT_TRUE(attachments(second).isEmpty());
    EXPECT_EQ(lock(), QStringLiteral("0"));
}
