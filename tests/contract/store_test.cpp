/*
 * Runs the contract store against a database through the RecordDb fixture, covering numbering,
 * state changes, renewal links, deletion and the term column. The tests add rows directly, call
 * the store, then read the rows back, so both the return value and what was stored are checked.
 * They count on starting without contracts, as the first serial of 1 and the row totals show.
 * State changes pass along the state the caller last saw; when the row no longer fits, they return
 * false and notWrittenMessage supplies the reason.
 */
#include <gtest/gtest.h>

#include <functional>

#include "contract/contract_rules.h"
#include "app/schema_all.h"
#include "contract/contract_store.h"
#include "db/connection.h"
#include "db/schema.h"
#include "record_fixture.h"

using namespace contract;

using ContractStore = RecordDb;

TEST_F(ContractStore, SerialFollowsTheHighestOfAllRows) {
    EXPECT_EQ(nextSerial(), 1);
    addContract(QStringLiteral("手写-1"));  // typed numbers carry no serial
    EXPECT_EQ(nextSerial(), 1);
    addContract(QStringLiteral("BC-00000041"), {{"流水号", 41}});
    // A renewal made at expiry keeps its per-year serial in the same column.
    addContract(QStringLiteral("2023-0000050"), {{"流水号", 50}, {"年份", 2023}});
    // The highest serial in the column decides, whatever form the number has: 41 and 50 are
    // present, so 51 follows.
    EXPECT_EQ(nextSerial(), 51);
    EXPECT_EQ(获取字(QStringLiteral("维修合同")), QStringLiteral("HT"));
    EXPECT_EQ(获取字(QStringLiteral("采购合同")), QString());
    // An unknown type gives an empty text and no error; followUpNumber then builds a number
    // without a hyphen from it.
    EXPECT_EQ(获取字(QStringLiteral("没有的类型")), QString());
}

// The highest stored serial is 41, so the search starts at 42. That number is taken by the
// handwritten row, 43 is lost to the rival during the insert, and 44 succeeds. The handwritten row
// has no serial, so only the look at existing numbers can reveal it.
TEST_F(ContractStore, AutomaticNumberStepsPastTakenNumbersAndRetriesOnAClash) {
    addContract(QStringLiteral("HT-00000041"), {{"流水号", 41}});
    addContract(QStringLiteral("HT-00000042"));  // typed by hand
    QStringList tried;
    auto make = [](long long s) { return automaticNumber(QStringLiteral("HT"), s); };
    // Lets the rival strike once; if it did so on each attempt, no number would ever be free.
    bool rival = true;
    auto insert = [&](const QString& number, long long serial) {
        if (rival) {
            // Another user saves the same number between the probe and the insert.
            rival = false;
            addContract(number, {{"流水号", serial}});
        }
        NewContract c;
        c.number = number;
        c.serial = serial;
        c.department = QStringLiteral("0101");
        c.values.typeCode = QStringLiteral("01");
        return insertContract(c);
    };
    // The callback receives each candidate before its outcome is known, including those that turn
    // out to be taken.
    const Numbered n = insertWithNextNumber(make, insert, [&](const QString& s) { tried << s; });
    EXPECT_EQ(n.number, QStringLiteral("HT-00000044"));
    EXPECT_EQ(n.serial, 44);
    // After the clash the search goes on from 43 to 44. Reading the highest serial again would
    // lead back to 42, since the rival's row has been rolled back.
    EXPECT_EQ(tried, QStringList({"HT-00000042", "HT-00000043", "HT-00000044"}));
    EXPECT_EQ(column(n.number, QStringLiteral("id")).toInt(), n.id);
    // The stand-in rival wrote inside the allocation's own transaction, so its
    // row went with the failed attempt; real rivals on other connections wait
    // their turn (see the load tests).
}

// A change to a missing contract must neither throw nor create a row; it returns false, and the
// message says the contract is gone rather than changed by someone else.
TEST_F(ContractStore, StateChangesReportAContractThatIsGone) {
    const QDate day(2024, 3, 5);
    const QString any = QStringLiteral("审批通过");
    EXPECT_FALSE(signContract(QStringLiteral("无"), day, true, QString(), QString(), any));
    EXPECT_FALSE(takeEffect(QStringLiteral("无"), day, any));
    EXPECT_FALSE(terminateContract(QStringLiteral("无"), day, QString(), any));
    EXPECT_FALSE(voidContract(QStringLiteral("无"), day, any));
    EXPECT_FALSE(linkRenewal(QStringLiteral("无"), QStringLiteral("X")));
    EXPECT_EQ(contracts(), 0);
    EXPECT_EQ(notWrittenMessage(QStringLiteral("无")), goneMessage(QStringLiteral("无")));
}

// Each case sets up a row as it now stands, then acts with the state the window remembers. The
// write may happen only if the two still agree.
TEST_F(ContractStore, EachWriteCarriesTheStateItExpects) {
    // Rows as another user has left them since the window loaded its state.
    const QDate day(2024, 3, 5);
    struct Case {
        const char* what;
        // Columns that differ from the fixture's defaults; an empty list gives an unsubmitted
        // contract.
        Cols row;
        QString expected;  // the state the window loaded
        std::function<bool(const QString&, const QString&)> act;
        bool writes;
    };
    // The amount 999999 marks rows that this save has reached, so they can be counted after the
    // loop. updateContract returns an optional, reduced here to whether it wrote.
    const auto save = [](const QString& n, const QString& e) {
        ContractValues v;
        v.name = QStringLiteral("改");
        v.typeCode = QStringLiteral("01");
        v.amount = Decimal::parse(u"999999");
        return updateContract(n, v, QStringLiteral("0007"), e).has_value();
    };
    // These wrappers give the store functions one signature so that the table can hold them side
    // by side.
    const auto sign = [&](const QString& n, const QString& e) { return signContract(n, day, true, "甲", "乙", e); };
    const auto effect = [&](const QString& n, const QString& e) { return takeEffect(n, day, e); };
    const auto stop = [&](const QString& n, const QString& e) { return terminateContract(n, day, "因", e); };
    const auto cancel = [&](const QString& n, const QString& e) { return voidContract(n, day, e); };
    const QDateTime submitted(QDate(2024, 1, 2), QTime(9, 0));
    // Matching state text is not always enough: "sign, never approved" has the expected state but
    // 流转通过 is 0, and signing is refused.
    const Case cases[] = {
        {"save, still unsubmitted", {}, "未提交", save, true},
        {"save, submitted meanwhile", {{"合同状态", "审批中"}, {"提交日期", values::formatDateTime(submitted)}}, "未提交", save, false},
        {"save, approved meanwhile", {{"合同状态", "审批通过"}, {"提交日期", values::formatDateTime(submitted)}, {"流转通过", 1}},
         "未提交", save, false},
        {"sign, approved", {{"合同状态", "审批通过"}, {"流转通过", 1}}, "审批通过", sign, true},
        {"sign, signed meanwhile", {{"合同状态", "签约完成"}, {"流转通过", 1}, {"合同签订日期", QDate(2024, 2, 1)}}, "审批通过", sign, false},
        {"sign, never approved", {{"合同状态", "审批通过"}, {"流转通过", 0}}, "审批通过", sign, false},
        {"effect, signed", {{"合同状态", "签约完成"}, {"合同签订日期", QDate(2024, 2, 1)}}, "签约完成", effect, true},
        {"effect, voided meanwhile", {{"合同状态", "已作废"}, {"合同签订日期", QDate(2024, 2, 1)}}, "签约完成", effect, false},
        {"terminate, running", {{"合同状态", "履行中"}}, "履行中", stop, true},
        {"terminate, terminated meanwhile", {{"合同状态", "已中止"}, {"合同中止日期", QDate(2024, 2, 1)}}, "履行中", stop, false},
        {"void, unsubmitted", {}, "未提交", cancel, true},
        {"void, submitted meanwhile", {{"合同状态", "审批中"}}, "未提交", cancel, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own number, S1 to S12, so all rows remain for the count at the end.
        const QString number = QStringLiteral("S%1").arg(++n);
        addContract(number, c.row);
        const QString before = text(number, QStringLiteral("合同状态"));
        EXPECT_EQ(c.act(number, c.expected), c.writes);
        // A refused write must leave the state alone. The row still exists, so the message speaks
        // of another user's change, not of a missing contract.
        if (!c.writes) {
            EXPECT_EQ(text(number, QStringLiteral("合同状态")), before);
            EXPECT_EQ(notWrittenMessage(number),
                      QStringLiteral("合同编号为 ") + number + QStringLiteral(" 的合同已被其他用户修改或提交，请重新打开后再操作！"));
        }
    }
    // Three cases save, but only the first may write. A refused save that changed the amount and
    // not the state would pass the loop and be caught here.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同金额 = 999999")), 1);
}

TEST_F(ContractStore, AVoidedOrMissingRenewalNoLongerCounts) {
    addContract(QStringLiteral("OLD"), {{"合同状态", "履行中"}, {"对应续约合同编号", "NEW"}});
    addContract(QStringLiteral("NEW"));
    EXPECT_TRUE(renewalCounts(QStringLiteral("NEW")));
    // Refused because OLD already points to NEW, and NEW still counts.
    EXPECT_FALSE(linkRenewal(QStringLiteral("OLD"), QStringLiteral("NEW2")));  // one renewal at a time
    // Only the renewal is voided; OLD keeps its link to it. The link is thus judged by the state
    // of the contract it names, not by being filled in.
    db::exec(QStringLiteral("UPDATE 合同信息 SET 合同状态 = '已作废' WHERE 合同编号 = 'NEW'"));
    EXPECT_FALSE(renewalCounts(QStringLiteral("NEW")));
    EXPECT_FALSE(renewalCounts(QStringLiteral("GONE")));
    EXPECT_FALSE(renewalCounts(QString()));
    // The stale link is overwritten. NEW2 has no row, so linking does not require the renewal to
    // exist.
    EXPECT_TRUE(linkRenewal(QStringLiteral("OLD"), QStringLiteral("NEW2")));
    EXPECT_EQ(text(QStringLiteral("OLD"), QStringLiteral("对应续约合同编号")), "NEW2");
}

// Adds helpers for contracts with dependent rows. Two of the tables refer to a contract by its id
// and five by its number, so both keys are needed to find what belongs to it.
class ContractDeletion : public RecordDb {
protected:
    // A contract with one row in each table that is its own.
    int addWithRows(const QString& number) {
        const int id = addContract(number);
        insert("合同单元信息", {{"合同ID", id}});
        insert("合同信息附件", {{"合同ID", id}, {"名称", "a.pdf"}, {"类别", "文件"}});
        insert("合同收款计划表", {{"合同编号", number}, {"收款日期", QDate(2024, 1, 1)}, {"收款金额", 10}});
        insert("合同付款计划表", {{"合同编号", number}, {"付款日期", QDate(2024, 1, 1)}, {"付款金额", 10}});
        insert("合同履行计划表", {{"合同编号", number}, {"阶段", "一"}});
        insert("合同实际流转路径设置", {{"合同编号", number}, {"部门编号", "0101"}});
        insert("合同流转信息表", {{"合同编号", number}, {"部门编号", "0101"}});
        return id;
    }
    // Gives 7 for a contract from addWithRows. The id is passed in because it can no longer be
    // looked up once the contract is deleted.
    int ownRows(const QString& number, int id) {
        int n = 0;
        // Table names cannot be bound as parameters, so they are put into the SQL text; the
        // contract number below is bound.
        for (const char* t : {"合同单元信息", "合同信息附件"})
            n += count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 合同ID = %2").arg(QString::fromUtf8(t)).arg(id));
        for (const char* t : {"合同收款计划表", "合同付款计划表", "合同履行计划表", "合同实际流转路径设置", "合同流转信息表"})
            n += count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 合同编号 = ?").arg(QString::fromUtf8(t)), number);
        return n;
    }
    // Uses count() to read a single integer, here an ID. This relies on addWithRows making one
    // plan row per contract and table.
    int planId(const char* table, const QString& number) {
        return count(QStringLiteral("SELECT ID FROM %1 WHERE 合同编号 = ?").arg(QString::fromUtf8(table)), number);
    }
};

TEST_F(ContractDeletion, TakesTheContractsOwnRowsAndNothingElse) {
    const int id = addWithRows(QStringLiteral("A"));
    // A second contract with the same set of rows shows whether a delete reaches too far.
    const int other = addWithRows(QStringLiteral("B"));
    EXPECT_EQ(ownRows(QStringLiteral("A"), id), 7);

    EXPECT_EQ(deleteContract(QStringLiteral("A")), DeleteResult::Deleted);
    EXPECT_EQ(ownRows(QStringLiteral("A"), id), 0);
    EXPECT_EQ(ownRows(QStringLiteral("B"), other), 7);
    EXPECT_EQ(contracts(), 1);
    // Deleting again reports that nothing was found instead of succeeding silently.
    EXPECT_EQ(deleteContract(QStringLiteral("A")), DeleteResult::NotFound);
}

TEST_F(ContractDeletion, RefusedWhileReceiptsOrPaymentsExist) {
    // The plan table's name doubles as the contract number, which keeps the two rounds apart.
    for (const char* plan : {"合同收款计划表", "合同付款计划表"}) {
        const QString number = QString::fromUtf8(plan);
        const int id = addWithRows(number);
        // The receipt has 作废 set to 1 and still blocks the deletion, so the mere existence of a
        // record counts.
        if (number == u"合同收款计划表")
            insert("合同收款记录", {{"合同收款计划ID", planId(plan, number)}, {"收款金额", 10}, {"作废", 1}});
        else
            insert("合同付款记录", {{"合同付款计划ID", planId(plan, number)}, {"付款金额", 10}});
        EXPECT_EQ(deleteContract(number), DeleteResult::HasRecords) << plan;
        // A refusal must be complete: all seven rows and the contract itself stay, with nothing
        // deleted before the record was noticed.
        EXPECT_EQ(ownRows(number, id), 7) << plan;
        EXPECT_EQ(column(number, QStringLiteral("id")).toInt(), id) << plan;
    }
}

// Each of the three protected rows carries just one sign of submission: a submission date, a later
// state or an end date of the approval flow. Any one of them is enough to keep the row out of the
// narrow scope.
TEST_F(ContractDeletion, ListScopeDeletesOnlyContractsNeverSubmitted) {
    addContract(QStringLiteral("新"));
    addContract(QStringLiteral("交"), {{"提交日期", "2024-01-02 10:00:00"}});
    addContract(QStringLiteral("审"), {{"合同状态", "审批中"}});
    addContract(QStringLiteral("完"), {{"流转结束日期", "2024-01-02 10:00:00"}});
    // The narrow scope answers NotFound for a contract that exists but does not qualify, so
    // callers cannot tell this from a missing one.
    EXPECT_EQ(deleteContract(QStringLiteral("交"), DeleteScope::Unsubmitted), DeleteResult::NotFound);
    EXPECT_EQ(deleteContract(QStringLiteral("审"), DeleteScope::Unsubmitted), DeleteResult::NotFound);
    EXPECT_EQ(deleteContract(QStringLiteral("完"), DeleteScope::Unsubmitted), DeleteResult::NotFound);
    EXPECT_EQ(contracts(), 4);
    EXPECT_EQ(deleteContract(QStringLiteral("新"), DeleteScope::Unsubmitted), DeleteResult::Deleted);
    // The same contract that was refused above goes once the scope is Any, leaving 交 and 完.
    EXPECT_EQ(deleteContract(QStringLiteral("审"), DeleteScope::Any), DeleteResult::Deleted);
    EXPECT_EQ(contracts(), 2);
}

TEST_F(ContractStore, TheTermTakesFractionsAlsoInAnOlderDatabase) {
    // Writes 1.5 as text and reads it back as a decimal; a whole-number column would lose the
    // half. The "<no row>" text keeps a failed lookup distinct from a wrong value.
    const auto storeAndRead = [this](const QString& number) {
        addContract(number, {{"合同期限", "1.5"}, {"字", "年"}});
        db::Query q(QStringLiteral("SELECT 合同期限 FROM 合同信息 WHERE 合同编号 = ?"));
        q.bind(number).exec();
        return q.next() ? q.dec(0).toString() : QStringLiteral("<no row>");
    };
    EXPECT_EQ(storeAndRead(QStringLiteral("T1")), QStringLiteral("1.5"));

    // A database of an older release kept the term whole; the schema widens
    // it and keeps the rows.
    if (!db::Connection::shared().dialect().isSQLite()) {
        // Clears T1 first, so its 1.5 is not converted when the column is narrowed to whole
        // numbers.
        db::exec(QStringLiteral("DELETE FROM 合同信息"));
        db::exec(QStringLiteral("ALTER TABLE 合同信息 ALTER COLUMN 合同期限 TYPE INTEGER"));
        addContract(QStringLiteral("OLD"), {{"合同期限", 12}});
        // Running the schema creation over existing tables is the upgrade step under test.
        app::createAllTables(db::Connection::shared());
        EXPECT_EQ(storeAndRead(QStringLiteral("T2")), QStringLiteral("1.5"));
        // The row written before the upgrade must survive with its value. Comparing as a number
        // ignores how the wider column formats 12.
        EXPECT_EQ(column(QStringLiteral("OLD"), QStringLiteral("合同期限")).toDouble(), 12.0);
    }
}
