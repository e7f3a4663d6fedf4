// What the receipt window reads and writes, against the database.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include "db/query.h"
#include "platform/grid_model.h"
#include "platform/settings.h"
#include "receipt_seed.h"
#include "receipts/bill_choice.h"
#include "receipts/charge_items.h"
#include "receipts/item_grid.h"
#include "receipts/receipt_lists.h"
#include "receipts/receipt_plan.h"
#include "receipts/receipt_records.h"
#include "support/db_fixture.h"

using namespace receipts;
using namespace receiptseed;

namespace {

Decimal d(const char* text) { return *Decimal::parse(QString::fromLatin1(text)); }

QString one(const QString& sql, const QVariant& bind = {}) {
    db::Query q(sql);
    if (bind.isValid()) q.bind(bind);
    q.exec();
    return db::scalar(q).toString();
}

int count(const QString& sql, const QVariant& bind = {}) { return one(sql, bind).toInt(); }

class ReceiptStore : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        organisation();
    }
};

// An item grid with one line per entry: 项目 (empty: no item), 单位, 数量.
struct Items : platform::GridModel {
    Items() {
        setCols(items::kColumns);
        setFixedCols(0);
        setRows(1);
    }
    Items& line(const QString& item, const QString& unit, const QString& qty, const QString& rate = "0.06") {
        const int r = rows();
        setRows(r + 1);
        using namespace items;
        setTextMatrix(r, Item, item);
        setTextMatrix(r, Unit, unit);
        setTextMatrix(r, Quantity, qty);
        setTextMatrix(r, UnitPrice, "100");
        setTextMatrix(r, Amount, "100.00");
        setTextMatrix(r, Rate, rate);
        setTextMatrix(r, Tax, "5.66");
        setTextMatrix(r, ItemCode, "F01");
        setTextMatrix(r, NetUnitPrice, "94.339623");
        setTextMatrix(r, NetAmount, "94.34");
        return *this;
    }
};

BillIssue issue() {
    BillIssue b;
    b.deptCode = "02";
    b.office = "G1";
    b.contract = "C1";
    b.billDate = QDate(2024, 3, 1);
    b.receiptDate = QDate(2024, 3, 2);
    b.payer = QStringLiteral("甲公司");
    b.issuer = QStringLiteral("张三");
    b.payee = QStringLiteral("李四");
    b.paymentMethod = QStringLiteral("现金");
    b.amount = d("100");
    b.tax = d("5.66");
    return b;
}

const QDateTime kAt(QDate(2024, 3, 3), QTime(10, 11, 12));

}  // namespace

TEST_F(ReceiptStore, PlanRowsOfMainAndMergedSupplementaryContracts) {
    contract("S1", {{"补充", 1}, {"主合同编号", "C1"}, {"收付款计划合并", 1}});
    contract("S2", {{"补充", 1}, {"主合同编号", "C1"}, {"收付款计划合并", 0}});
    const qint64 a = plan("C1", QDate(2024, 2, 10), "600");
    const qint64 b = plan("S1", QDate(2024, 1, 10), "300");
    plan("S2", QDate(2024, 1, 5), "999");
    record(a, "100");
    record(a, "50");
    record(a, "70", 1);                                  // void: not received
    row("合同收款记录", {{"合同收款计划ID", a}, {"收款金额", "5"}});  // no 作废 written: counts

    for (const char* number : {"C1", "S1"}) {
        const QList<PlanRow> rows = loadPlanRows(number);
        ASSERT_EQ(rows.size(), 2) << number;
        EXPECT_EQ(rows[0].id, b);
        EXPECT_FALSE(rows[0].hasReceipts);
        EXPECT_EQ(rows[1].id, a);
        EXPECT_EQ(rows[1].planned, d("600"));
        EXPECT_EQ(rows[1].received, d("155"));
        EXPECT_EQ(rows[1].date, QDate(2024, 2, 10));
    }
    // An unmerged supplementary contract shows its own rows only.
    EXPECT_EQ(loadPlanRows("S2").size(), 1);
    EXPECT_THROW(loadPlanRows("NONE"), std::runtime_error);
}

TEST_F(ReceiptStore, PayerComesWithTheContractsType) {
    const Payer p = readPayer("C1");
    EXPECT_EQ(p.name, QStringLiteral("甲公司"));
    EXPECT_EQ(p.account, QStringLiteral("工行 "));
    contract("X1", {{"合同类型", "ZZ"}});
    EXPECT_THROW(readPayer("X1"), std::runtime_error);
}

TEST_F(ReceiptStore, StaffPaymentMethodsAndOffices) {
    // By post code; a post without a holder in 员工档案 is left out.
    EXPECT_EQ(staffNames("02"), (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
    EXPECT_EQ(entryOfUser(staffNames("02"), QStringLiteral(" 李四 ")), 1);
    EXPECT_EQ(entryOfUser(staffNames("02"), QStringLiteral("王五")), -1);
    const QList<PaymentMethod> methods = paymentMethods();
    ASSERT_EQ(methods.size(), 2);
    EXPECT_EQ(methods[1].text, QStringLiteral("转账"));

    row("设置管理处", {{"GYD_DH", "G9"}, {"GYD_Name", QStringLiteral("孤立")}, {"对应部门代号", "99"}});
    const QList<Office> offices = loadOffices("02");
    ASSERT_EQ(offices.size(), 1);
    EXPECT_EQ(offices[0].text(), QStringLiteral("G1 一号管理处"));
    // A department missing from 职能部门new has no offices.
    EXPECT_TRUE(loadOffices("99").isEmpty());
}

TEST_F(ReceiptStore, CatalogueOfAnOffice) {
    const ChargeItemCatalogue c = loadCatalogue("G1");
    QStringList codes;
    for (const ChargeItem& i : c) codes << i.dh;
    // Ended items are left out; the item without a category comes first.
    EXPECT_EQ(codes, (QStringList{"F03", "F01", "F02"}));
    EXPECT_EQ(c[1].ratePercent, d("6"));
    EXPECT_EQ(c[1].skxm, QStringLiteral("物业服务"));
    EXPECT_EQ(c[0].ratePercent, Decimal());
    EXPECT_TRUE(c[0].category.isEmpty() && c[0].skdh.isEmpty());
    // Another office has no settings: every rate is 0.
    for (const ChargeItem& i : loadCatalogue("G2")) EXPECT_EQ(i.ratePercent, Decimal());
}

TEST_F(ReceiptStore, BillTypesAndTheKeptDefault) {
    row("票据自定义格式", {{"部门编号", "02"}, {"格式名称", QStringLiteral("停用")}, {"编号字", "Z01"}, {"票据管理", 0},
                           {"停用日期", QDate(2023, 1, 1)}});
    row("票据自定义格式", {{"部门编号", "03"}, {"格式名称", QStringLiteral("别部门")}, {"编号字", "Z02"}, {"票据管理", 0}});
    const QList<BillType> types = loadBillTypes("02");
    QStringList got;
    for (const BillType& t : types) got << QStringLiteral("%1=%2").arg(t.text).arg(t.code);
    EXPECT_EQ(got, (QStringList{QStringLiteral("01 增值税普通发票=1"), QStringLiteral("02 电子发票=1"),
                                QStringLiteral("09 打印导出=4"), QStringLiteral("B01 收款收据=3"),
                                QStringLiteral("A01 收据=2")}));

    const QString folder = platform::programFolder();
    const QString ini = QDir(folder).filePath("ZPDYPJLX.INI");
    QFile::remove(ini);
    EXPECT_FALSE(readDefaultBillType(folder, {}));
    EXPECT_EQ(preselectedBillType(types, std::nullopt), 0);
    const auto write = [&](const QByteArray& bytes) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(QStringEncoder("GBK").encode(QStringLiteral(" 02 电子发票 \r\n第二行\r\n")));
    ASSERT_EQ(readDefaultBillType(folder, {}), QStringLiteral("02 电子发票"));
    EXPECT_EQ(preselectedBillType(types, readDefaultBillType(folder, {})), 1);
    EXPECT_EQ(preselectedBillType(types, QStringLiteral("99 无")), -1);
    write("");
    EXPECT_THROW(readDefaultBillType(folder, {}), std::runtime_error);
    // Free-field reading would cut the type at a comma and drop its quotes:
    // a line holding one is refused, never read as another type.
    for (const char* line : {"\"02 电子发票\"\r\n", "02 电子发票,1\r\n"}) {
        write(QStringEncoder("GBK").encode(QString::fromUtf8(line)));
        try {
            readDefaultBillType(folder, {});
            ADD_FAILURE() << line;
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("第1行（票据类型）中有逗号（,）或双引号"))) << e.what();
        }
    }
    QFile::remove(ini);
}

TEST_F(ReceiptStore, OpenBooksOwnFirstThenShared) {
    book("BK0", "01", "02", "R0");
    book("BK2", "01", "02", "R2", {{"核销日期", QDate(2024, 1, 1)}});
    book("BK3", "01", "02", "R3", {{"归还日期", QDate(2024, 1, 1)}});
    book("BK4", "02", "02", "R4");
    book("AK9", "01", "03", "R9");
    row("票据共用设置", {{"共用部门编号", "02"}, {"领用部门编号", " 03 "}});
    EXPECT_EQ(openBillBooks("01", QStringLiteral("增值税普通发票"), "02"),
              (QStringList{QStringLiteral("BK0 增值税普通发票"), QStringLiteral("BK1 增值税普通发票"),
                           QStringLiteral("AK9 增值税普通发票")}));
    EXPECT_TRUE(openBillBooks("01", "x", "03").contains("AK9 x"));
}

TEST_F(ReceiptStore, FreeNumbersAndLocating) {
    bill("BK1", "00000100", {{"开票日期", QDate(2024, 1, 1)}});
    bill("BK1", "00000099", {{"作废日期", QDateTime(QDate(2024, 1, 1), QTime(8, 0))}});
    const QList<FreeBill> free = freeBills("BK1");
    QStringList numbers;
    for (const FreeBill& f : free) numbers << f.number;
    EXPECT_EQ(numbers, (QStringList{"00000101", "00000102", "00000103"}));
    EXPECT_EQ(free[0].id, count("SELECT ID FROM 票据 WHERE 票据编号 = '00000101'"));
    EXPECT_EQ(bookOfBill("00000102"), QStringLiteral("BK1"));
    EXPECT_FALSE(bookOfBill("77777777"));
}

TEST_F(ReceiptStore, ProgramNumbersStepOverNumbersHeld) {
    EXPECT_EQ(nextProgramNumber("A01"), 1);
    const FreeBill first = 获取自定义编号("A01", "02");
    EXPECT_EQ(first.number, QStringLiteral("00000001"));
    EXPECT_EQ(one("SELECT 开票部门编号 FROM 票据 WHERE ID = ?", first.id), QStringLiteral("02"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE ID = ? AND 流水号 IS NULL", first.id), 1);

    // Highest serial 5, numbers 6 and 7 held by rows reserved earlier.
    bill("A02", "00000005", {{"流水号", 5}});
    bill("A02", "00000006");
    bill("A02", "00000007");
    EXPECT_EQ(获取自定义编号("A02", "02").number, QStringLiteral("00000008"));

    // At the ninth digit: numbers are compared as numbers, so a nine-digit
    // number held without a serial is stepped over like any other.
    bill("A03", "99999998", {{"流水号", 99999998}});
    bill("A03", "99999999");
    bill("A03", "100000000");
    EXPECT_EQ(nextProgramNumber("A03"), 100000001);
    EXPECT_EQ(获取自定义编号("A03", "02").number, QStringLiteral("100000001"));
}

TEST_F(ReceiptStore, RecordingWithoutPrintingWritesEverythingOrNothing) {
    const qint64 p1 = plan("C1", QDate(2024, 1, 10), "600");
    const qint64 p2 = plan("C1", QDate(2024, 2, 10), "600");
    const qint64 id = count("SELECT ID FROM 票据 WHERE 票据编号 = '00000101'");
    Items lines;
    lines.line(QStringLiteral("物业费"), QString(), QString());
    BillIssue b = issue();
    b.taxNumber = "";
    b.remark = QStringLiteral("一月");
    issueWithoutPrinting("BK1", "00000101", id, b, lines, {{p1, d("300")}, {p2, d("0.5")}}, kAt);

    db::Query q("SELECT 开票部门编号, 开票日期, 收款日期, 预开, 付款人, 金额, 税额, 开票人, 收款人, 收款方式, 管理处, "
                "合同编号, 税号, 备注, 无需打印票据 FROM 票据 WHERE ID = ?");
    q.bind(id).exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), "02");
    EXPECT_EQ(q.date(1), QDate(2024, 3, 1));
    EXPECT_EQ(q.date(2), QDate(2024, 3, 2));
    EXPECT_EQ(q.toInt(3), 0);
    EXPECT_EQ(q.text(4), QStringLiteral("甲公司"));
    EXPECT_EQ(q.dec(5), d("100"));
    EXPECT_EQ(q.dec(6), d("5.66"));
    EXPECT_EQ(q.text(8), QStringLiteral("李四"));
    EXPECT_EQ(q.text(9), QStringLiteral("现金"));
    EXPECT_EQ(q.text(10), "G1");
    EXPECT_EQ(q.text(11), "C1");
    EXPECT_TRUE(q.isNull(12));
    EXPECT_EQ(q.text(13), QStringLiteral("一月"));
    EXPECT_EQ(q.toInt(14), 1);

    // The line: an empty unit is stored as NULL, an empty quantity as 0.
    db::Query l("SELECT 票据ID, 入库单编号, 票据编号, 单位, 数量, 税率, 非日常, 不含税单价 FROM 票据开票数据");
    l.exec();
    ASSERT_TRUE(l.next());
    EXPECT_EQ(l.toLongLong(0), id);
    EXPECT_EQ(l.text(1), "BK1");
    EXPECT_EQ(l.text(2), "00000101");
    EXPECT_TRUE(l.isNull(3));
    EXPECT_EQ(l.dec(4), Decimal());
    EXPECT_EQ(l.dec(5), d("0.06"));
    EXPECT_EQ(l.toInt(6), 1);
    EXPECT_EQ(l.dec(7), d("94.339623"));
    EXPECT_FALSE(l.next());

    db::Query r("SELECT 合同收款计划ID, 收款金额, 收款日期, 作废, 入库单编号, 票据编号 FROM 合同收款记录 ORDER BY 合同收款计划ID");
    r.exec();
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.toLongLong(0), p1);
    EXPECT_EQ(r.dec(1), d("300"));
    EXPECT_EQ(r.dateTime(2), kAt);
    EXPECT_EQ(r.toInt(3), 0);
    EXPECT_EQ(r.text(4) + r.text(5), "BK100000101");
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.dec(1), d("0.5"));

    // The same bill again: it is no longer free, and nothing is written.
    EXPECT_THROW(issueWithoutPrinting("BK1", "00000101", id, b, lines, {{p1, d("1")}}, kAt), BillNotFree);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款记录"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据开票数据"), 1);
}

TEST_F(ReceiptStore, APreIssuedBillKeepsNoReceiptDatePayeeOrMethod) {
    const qint64 p1 = plan("C1", QDate(2024, 1, 10), "600");
    const qint64 id = count("SELECT ID FROM 票据 WHERE 票据编号 = '00000102'");
    Items lines;
    lines.line(QStringLiteral("物业费"), "", "1");
    BillIssue b = issue();
    b.preIssued = true;
    issueWithoutPrinting("BK1", "00000102", id, b, lines, {{p1, d("100")}}, kAt);
    db::Query q("SELECT 预开, 收款日期, 收款人, 收款方式 FROM 票据 WHERE ID = ?");
    q.bind(id).exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toInt(0), 1);
    EXPECT_TRUE(q.isNull(1) && q.isNull(2) && q.isNull(3));
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款记录"), 1);
}

TEST_F(ReceiptStore, VatInvoiceCompletion) {
    const qint64 id = bill("BK1", "00000201", {{"管理处", "OLD"}});
    Items lines;
    lines.line(QStringLiteral("物业费"), "", "", "");
    lines.line("", "", "");  // an empty last row writes no line
    BillIssue b = issue();
    b.office.clear();
    completeVatInvoice("BK1", "00000201", id, b, lines);
    db::Query q("SELECT 管理处, 开票日期, 收款日期, 预开, 税号 FROM 票据 WHERE ID = ?");
    q.bind(id).exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), "OLD");
    EXPECT_EQ(q.date(1), QDate(2024, 3, 1));
    EXPECT_EQ(q.date(2), QDate(2024, 3, 2));
    EXPECT_EQ(q.toInt(3), 0);
    EXPECT_TRUE(q.isNull(4));
    db::Query l("SELECT 数量, 税率, 票据ID FROM 票据开票数据");
    l.exec();
    ASSERT_TRUE(l.next());
    EXPECT_TRUE(l.isNull(0));
    EXPECT_EQ(l.dec(1), Decimal());
    EXPECT_EQ(l.toLongLong(2), id);
    EXPECT_FALSE(l.next());
    // The receipt records are a write of their own, after this one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款记录"), 0);

    // A key that names no free row writes nothing: a number the register
    // does not hold, the invoice just completed, a number issued or voided
    // by another station, or a number paired with another row's ID.
    const qint64 issued = bill("BK1", "00000099", {{"开票日期", QDate(2024, 1, 5)}, {"付款人", QStringLiteral("别人")}});
    const qint64 voided = bill("BK1", "00000098", {{"作废日期", QDateTime(QDate(2024, 1, 5), QTime(8, 0))}});
    const qint64 free102 = count("SELECT ID FROM 票据 WHERE 票据编号 = '00000102'");
    struct Case {
        QString number;
        qint64 id;
    };
    for (const Case& c : QList<Case>{{"99999999", 0}, {"00000201", id}, {"00000099", issued}, {"00000098", voided},
                                     {"00000099", free102}, {"00000102", issued}}) {
        EXPECT_THROW(completeVatInvoice("BK1", c.number, c.id, b, lines), BillNotFree) << c.number.toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据开票数据"), 1);
    EXPECT_EQ(one("SELECT 付款人 FROM 票据 WHERE ID = ?", issued), QStringLiteral("别人"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE ID = ? AND 开票日期 IS NULL", free102), 1);
}

TEST_F(ReceiptStore, ReceiptRecordsNeedTheirPlanRows) {
    const qint64 p1 = plan("C1", QDate(2024, 1, 10), "600");
    const qint64 p2 = plan("C1", QDate(2024, 2, 10), "600");
    // The contract's plan rows deleted meanwhile (the contract was deleted
    // while it had no records): nothing is written, also for the row that
    // is still there.
    db::Query del("DELETE FROM 合同收款计划表 WHERE ID = ?");
    del.bind(p2).exec();
    EXPECT_THROW(insertReceiptRecords("BK1", "00000101", {{p1, d("100")}, {p2, d("100")}}, kAt), PlanRowGone);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款记录"), 0);

    // Recording without printing writes neither the bill nor its lines.
    Items lines;
    lines.line(QStringLiteral("物业费"), "", "1");
    const qint64 id = count("SELECT ID FROM 票据 WHERE 票据编号 = '00000101'");
    EXPECT_THROW(issueWithoutPrinting("BK1", "00000101", id, issue(), lines, {{p2, d("100")}}, kAt), PlanRowGone);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE ID = ? AND 开票日期 IS NULL", id), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据开票数据"), 0);

    insertReceiptRecords("BK1", "00000101", {{p1, d("100")}}, kAt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款记录"), 1);
}

TEST_F(ReceiptStore, ElectronicBillAndItsBook) {
    Items lines;
    lines.line(QStringLiteral("物业费"), "", "1");
    lines.line("", "", "");
    BillIssue b = issue();
    b.remark = QStringLiteral("不存");
    registerBook("PC小票", "02", kAt);
    registerBook("PC小票", "02", kAt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据入库单 WHERE 入库单编号 = 'PC小票'"), 1);
    const qint64 id = saveElectronicBill("PC小票", "T1", b, {"", "a@b.c", "", ""}, lines, kAt);
    db::Query q("SELECT 开票日期, 收款日期, 预开, 无需打印票据, 税号, 手机号码, 邮箱地址, 备注, PDFURL, DJ_ID "
                "FROM 票据 WHERE ID = ?");
    q.bind(id).exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.date(0), kAt.date());
    EXPECT_EQ(q.date(1), kAt.date());
    EXPECT_EQ(q.toInt(2), 0);
    EXPECT_EQ(q.toInt(3), 0);
    EXPECT_FALSE(q.isNull(4));  // stored as typed: the empty text
    EXPECT_TRUE(q.isNull(5));
    EXPECT_EQ(q.text(6), "a@b.c");
    EXPECT_TRUE(q.isNull(7));
    EXPECT_EQ(q.text(8), "");
    EXPECT_TRUE(q.isNull(9));
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = ?", id), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = 'PC小票'"), 0);
}
