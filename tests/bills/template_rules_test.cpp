// Template loading, the bill's fill from a receipt, numbering and the
// register writes, and the printed page.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "bill_seed.h"
#include "bills/bill_fill.h"
#include "bills/bill_register.h"
#include "bills/bill_render.h"
#include "bills/bill_template.h"
#include "common/amount_chinese.h"
#include "receipts/receipt_records.h"
#include "support/db_fixture.h"
#include "support/pdf_words.h"
#include "support/qt_print.h"
#include "support/platform_fakes.h"

using namespace bills;
using namespace billseed;

namespace {

// The text has to be a valid decimal, since the parse result is dereferenced at once. Comparing
// Decimals rather than strings lets "84.9" equal a stored "84.90".
Decimal d(const char* t) { return *Decimal::parse(QString::fromLatin1(t)); }

// A default QVariant is invalid and means the statement has no parameter. The value comes back as
// text, so callers that want a count convert it with toInt().
QString one(const QString& sql, const QVariant& bind = {}) {
    db::Query q(sql);
    if (bind.isValid()) q.bind(bind);
    q.exec();
    return db::scalar(q).toString();
}

// The rows are identical, so sums scale with their count: two rows give 2 × 1500.12 = 3000.24. The
// tax total belongs to the receipt as a whole and stays 84.90 however many rows there are. The
// bill date and the receipt date differ so that a test can tell which of them was written.
ReceiptBill receipt(int rows = 1) {
    ReceiptBill r;
    r.billTypeText = QStringLiteral("A01 收据");
    r.paymentMethod = QStringLiteral("现金");
    r.billDate = QDate(2024, 5, 6);
    r.receiptDate = QDate(2024, 5, 1);
    r.payer = QStringLiteral("甲公司");
    r.address = QStringLiteral("一路1号");
    r.remark = QStringLiteral("备注甲");
    r.contractNumber = QStringLiteral("C1");
    r.taxTotal = QStringLiteral("84.90");
    for (int i = 0; i < rows; ++i) {
        // Cells 8, 12 and 13 are left as null strings, so filling a row also has to cope with
        // blank cells.
        QStringList c(16);
        c[0] = QStringLiteral("物业费");
        c[1] = QStringLiteral("202401,202402");
        c[2] = QStringLiteral("月");
        c[3] = QStringLiteral("1");
        c[4] = QStringLiteral("1500.123456");
        c[5] = QStringLiteral("1500.12");
        c[6] = QStringLiteral("0.06");
        c[7] = QStringLiteral("84.9");
        c[9] = QStringLiteral("6001");
        c[10] = QStringLiteral("F01");
        c[11] = QStringLiteral("A1");
        // The last two cells are the figures without tax: 1500.123456 / 1.06 = 1415.210808 for the
        // unit price, and 1500.12 - 84.90 = 1415.22 for the amount.
        c[14] = QStringLiteral("1415.210808");
        c[15] = QStringLiteral("1415.22");
        r.items << c;
    }
    return r;
}

QString boxText(const BillSheet& s, Family f, const QString& key, int row = 0) {
    for (const BillBox& b : s.boxes)
        if (b.field.family == f && (f != Family::Header || b.field.key == key) && (f == Family::Header || b.field.row == row))
            return b.text;
    return QStringLiteral("<none>");
}

}  // namespace

// --- Loading

TEST_F(SchemaDbTest, TemplateLoadsItsElementsAndFamilies) {
    // The third argument is the number prefix and the last one the book mode, 0 meaning that the
    // program makes the numbers. The width of 200 and height of 100 expected below are not given
    // here; they come from the seed helper.
    const qint64 id = tmpl("02", QStringLiteral("收据"), "A01", 0);
    line(id, 1, 2, 3, 4, 2);
    text(id, QStringLiteral("收据"), 5, 6, 14, 1);
    field(id, QStringLiteral("合计金额"), 10, 20, 30);
    field(id, QStringLiteral("项目 "), 10, 30, 30);  // a blank makes it a header key
    field(id, QStringLiteral("金额"), 50, 30, 30, 2);
    field(id, QStringLiteral("别的键"), 10, 40, 30);

    const auto t = loadBillTemplate(QStringLiteral("收据"), "02", false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->prefix, "A01");
    EXPECT_FALSE(t->bookManaged);
    EXPECT_EQ(t->width, 200);
    EXPECT_EQ(t->height, 100);
    ASSERT_EQ(t->lines.size(), 1);
    EXPECT_EQ(t->lines[0].width, 2);
    ASSERT_EQ(t->texts.size(), 1);
    EXPECT_TRUE(t->texts[0].font.bold);
    EXPECT_EQ(t->texts[0].font.size, 14);
    // The fields are expected in the order they were seeded. A key that no row family knows, such
    // as 别的键, is loaded as a header field and does not make the load fail.
    ASSERT_EQ(t->fields.size(), 4);
    EXPECT_EQ(t->fields[0].family, Family::Header);
    EXPECT_EQ(t->fields[1].family, Family::Header);
    EXPECT_EQ(t->fields[2].family, Family::Amount);
    EXPECT_EQ(t->fields[2].row, 2);
    EXPECT_EQ(t->fields[3].family, Family::Header);
}

// The last argument of loadBillTemplate says whether templates of other departments may be used.
// Retired templates are found in neither mode, and a template without any elements still loads,
// with three empty lists.
TEST_F(SchemaDbTest, TemplateLookUpByDepartmentRetirementAndBookMode) {
    tmpl("02", QStringLiteral("旧据"), "Z01", 0, {{"停用日期", QDate(2020, 1, 1)}});
    const qint64 other = tmpl("03", QStringLiteral("收据"), "B01", 1);
    tmpl("04", QStringLiteral("收据"), "B02", 1);
    const qint64 empty = tmpl("02", QStringLiteral("空据"), "E01", 0);

    EXPECT_FALSE(loadBillTemplate(QStringLiteral("旧据"), "02", false));
    EXPECT_FALSE(loadBillTemplate(QStringLiteral("旧据"), "02", true));
    EXPECT_FALSE(loadBillTemplate(QStringLiteral("收据"), "02", false));
    // Departments 03 and 04 both have a template of this name. The one seeded first is expected,
    // so the choice between several has to be a settled one.
    const auto any = loadBillTemplate(QStringLiteral("收据"), "02", true);
    ASSERT_TRUE(any);
    EXPECT_EQ(any->id, other);
    EXPECT_TRUE(any->bookManaged);
    const auto blank = loadBillTemplate(QStringLiteral("空据"), "02", false);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->id, empty);
    EXPECT_TRUE(blank->lines.isEmpty() && blank->texts.isEmpty() && blank->fields.isEmpty());
}

// The template and its details are read together, the details naming the
// template as its row is found. A template retired between the two reads
// is not mixed with the next one's details: its own are read again.
TEST_F(SchemaDbTest, TemplateRetiredWhileItIsReadKeepsItsOwnDetails) {
    // The next template with details of its own, and with none at all.
    for (const bool nextHasLines : {true, false}) {
        SCOPED_TRACE(nextHasLines);
        // Clears what the previous round seeded; otherwise its second template, which was not
        // retired, could be the one found in this round.
        db::exec(QStringLiteral("DELETE FROM 票据自定义格式"));
        // The two templates differ in prefix, in line width (1 against 3), in the number of lines
        // and in having a field, so any detail taken from the wrong one shows up in the checks
        // below.
        const qint64 first = tmpl("02", QStringLiteral("收据"), "A01", 0);
        line(first, 1, 1, 2, 2, 1);
        field(first, QStringLiteral("付款人"), 10, 20, 30);
        const qint64 second = tmpl("02", QStringLiteral("收据"), "A02", 0);
        if (nextHasLines) {
            line(second, 5, 5, 6, 6, 3);
            line(second, 7, 7, 8, 8, 3);
        }
        // Stays empty on the embedded database, where the hook below falls back to the test's own
        // connection.
        std::optional<db::Connection> other;
        if (testsupport::usePostgres()) {
            other.emplace();
            other->open(connectionString());
        }
        bool retired = false;
        db::faults::cutAtStatement(0);
        // std::exchange is reached only when n is 2, so the flag turns true at that statement and
        // at no other. It is set before the UPDATE is run, and if a statement 2 is reported again
        // the hook returns without a second update.
        db::faults::onStatement([&](int n) {
            // Before the first detail read goes out; the embedded file is
            // written on its one connection, a server's from another session.
            if (n != 2 || std::exchange(retired, true)) return;
            db::Query q(QStringLiteral("UPDATE 票据自定义格式 SET 停用日期 = ? WHERE ID = ?"), other ? *other : conn());
            q.bind(QDate(2024, 1, 1)).bind(first).exec();
        });
        const auto t = loadBillTemplate(QStringLiteral("收据"), "02", false);
        // The hook holds references to locals of this loop round, so it has to be taken off before
        // they go out of scope. It comes ahead of the assertions because a failing ASSERT leaves
        // the function at once.
        db::faults::onStatement({});
        // Without this the test could pass with no retirement having happened during the read.
        ASSERT_TRUE(retired);
        ASSERT_TRUE(t);
        // Whichever was found, its details are its own.
        const bool isFirst = t->id == first;
        if (!testsupport::usePostgres()) EXPECT_TRUE(isFirst) << "the embedded file reads the template before it is retired";
        EXPECT_EQ(t->prefix, isFirst ? "A01" : "A02");
        // With nextHasLines false the second template must come back with 0 lines. A count of 1
        // there would mean that the first template's line had been attached to it.
        ASSERT_EQ(t->lines.size(), isFirst ? 1 : nextHasLines ? 2 : 0);
        if (!t->lines.isEmpty()) EXPECT_EQ(t->lines[0].width, isFirst ? 1 : 3);
        EXPECT_EQ(t->fields.size(), isFirst ? 1 : 0);
    }
}

TEST_F(SchemaDbTest, TemplateWithAnEmptyFontSizeFailsToLoad) {
    const qint64 id = tmpl("02", QStringLiteral("收据"), "A01", 0);
    // The row names a font but leaves its size out. Loading has to throw; a template with a
    // made-up size must not come back.
    row(QStringLiteral("票据自定义格式内容"), {{"格式ID", id}, {"内容", QStringLiteral("付款人")}, {"L", 1.0},
                                               {"T", 1.0}, {"W", 1.0}, {"字体", QStringLiteral("宋体")}});
    EXPECT_THROW(loadBillTemplate(QStringLiteral("收据"), "02", false), std::exception);
}

// --- Fill

TEST(BillFill, RowsAndHeadersTakeTheReceiptsValues) {
    BillTemplate t;
    // Eight row families over two rows give 16 boxes, although the receipt has a single row, so
    // the boxes of row 2 show what becomes of unused ones. Header fields carry row 0.
    for (int r = 1; r <= 2; ++r)
        for (const char* k : {"项目", "摘要", "计量单位", "数量", "单价", "金额", "税率", "税额"})
            t.fields << TemplateField{QString::fromUtf8(k), familyOf(QString::fromUtf8(k)), 0, 0, 20, r, {}};
    for (const char* k : {"付款人", "合计金额", "大写", "备注", "开票日期", "票据编号", "开票人", "地址", "户名",
                          "收款方式", "开票方式", "别的键"})
        t.fields << TemplateField{QString::fromUtf8(k), Family::Header, 0, 0, 20, 0, {}};
    BillSheet s = sheetOf(t);
    ReceiptBill r = receipt(1);
    BillValues v = valuesOf(r);
    // The order matters: fillRows adds the lines and their sum to v, and fillHeaders then takes
    // 合计金额 and 大写 from that sum. Filling the headers first would print a total without the rows.
    ASSERT_TRUE(fillRows(s, r, v));
    fillHeaders(s, r, v, QStringLiteral("张三"));

    EXPECT_EQ(v.amount, d("1500.12"));
    EXPECT_EQ(v.taxTotal, d("84.9"));
    ASSERT_EQ(v.lines.size(), 1);
    EXPECT_EQ(v.lines[0].netUnitPrice, d("1415.210808"));
    EXPECT_EQ(boxText(s, Family::Item, {}, 1), QStringLiteral("物业费"));
    EXPECT_EQ(boxText(s, Family::Quantity, {}, 1), "1");
    // Each family has its own format: 1500.123456 is rounded to four decimals as 1500.1235, the
    // rate 0.06 becomes 6%, and the tax 84.9 is padded to 84.90.
    EXPECT_EQ(boxText(s, Family::UnitPrice, {}, 1), "1500.1235");
    EXPECT_EQ(boxText(s, Family::Rate, {}, 1), "6%");
    EXPECT_EQ(boxText(s, Family::Tax, {}, 1), "84.90");
    EXPECT_EQ(boxText(s, Family::Item, {}, 2), "");  // row 2 of the template stays empty
    EXPECT_EQ(boxText(s, Family::Header, QStringLiteral("合计金额")), "1500.12");
    EXPECT_EQ(boxText(s, Family::Header, QStringLiteral("大写")), Module1::AmountToChinese(u"1500.12"));
    // The number is not known while the sheet is being filled, so the box holds a placeholder text
    // in its place.
    EXPECT_EQ(boxText(s, Family::Header, QStringLiteral("票据编号")), QStringLiteral("<打印完成后自动生成>"));
    EXPECT_EQ(boxText(s, Family::Header, QStringLiteral("开票日期")), "2024-05-06");
    EXPECT_EQ(boxText(s, Family::Header, QStringLiteral("开票人")), QStringLiteral("张三"));
    EXPECT_EQ(boxText(s, Family::Header, QStringLiteral("收款方式")), QStringLiteral("现金"));
    EXPECT_EQ(boxText(s, Family::Header, QStringLiteral("开票方式")), "");
    EXPECT_EQ(boxText(s, Family::Header, QStringLiteral("户名")), "");
    EXPECT_EQ(boxText(s, Family::Header, QStringLiteral("别的键")), "");
    // Comparing the flag with the key test checks both directions: the total is right-aligned and
    // no other box of this sheet is.
    for (const BillBox& b : s.boxes) EXPECT_EQ(b.rightAligned, b.field.key == QStringLiteral("合计金额"));

    // The same sheet is filled a second time, so fillHeaders has to overwrite old texts, blanks
    // included. 收款方式 held 现金 a moment ago and must now be empty, while 开票方式, empty before, reads
    // 预开.
    r.preIssue = true;
    fillHeaders(s, r, v, QStringLiteral("张三"));
    EXPECT_EQ(boxText(s, Family::Header, QStringLiteral("收款方式")), "");
    EXPECT_EQ(boxText(s, Family::Header, QStringLiteral("开票方式")), QStringLiteral("预开"));
}

TEST(BillFill, ATemplateShortOfRowsStopsAtTheFirstRowWithoutAnItemBox) {
    BillTemplate t;
    t.fields << TemplateField{QStringLiteral("项目"), Family::Item, 0, 0, 20, 1, {}};
    BillSheet s = sheetOf(t);
    const ReceiptBill r = receipt(3);
    BillValues v = valuesOf(r);
    // Row 1 has its box and row 2 has none, so the fill stops there and returns false. Row 2 has
    // been added to the values by then: two lines and 2 × 1500.12 = 3000.24, with row 3 left out.
    // A caller must therefore not take the values as complete when false is returned.
    EXPECT_FALSE(fillRows(s, r, v));
    EXPECT_EQ(v.lines.size(), 2);  // the row that did not fit is recorded, the rest not
    EXPECT_EQ(v.amount, d("3000.24"));

    ReceiptBill bad = receipt(1);
    // Cell 3 is the quantity. Text that is not a number makes the fill throw; it is not counted as
    // zero.
    bad.items[0][3] = QStringLiteral("abc");
    EXPECT_THROW(fillRows(s, bad, v), std::exception);
    // The template's name is what follows the blank after the code, so a type text consisting of
    // the code alone has no name and throws.
    EXPECT_THROW(templateNameOf(QStringLiteral("A01")), std::exception);
    EXPECT_EQ(templateNameOf(QStringLiteral("A01 物业收据")), QStringLiteral("物业收据"));
}

TEST(BillFill, SummaryMonthRunsAreJoined) {
    // Months that follow one another become first-last, across a year's end too: 202412 is
    // followed by 202501. Once there are several parts, a month standing alone is written as a
    // range to itself, while a summary of one single month stays as it is. Text ahead of the
    // months is kept, but text after them leaves the whole summary unchanged. 202413 has no valid
    // month and is treated like leading text.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"202401,202402,202403", "202401-202403"},
        {"物业费,202401,202402", "物业费,202401-202402"},
        {"202411,202412,202501", "202411-202501"},
        {"202401,202403", "202401-202401,202403-202403"},
        {"202401,202402,物业费", "202401,202402,物业费"},
        {"202401", "202401"},
        {"202413,202401", "202413,202401-202401"},
    };
    for (const auto& c : cases) EXPECT_EQ(compactSummary(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(BillFill, SummaryWrapsIntoLinesNoWiderThanTheWidth) {
    // Each character counts as one unit wide, so the widths below are plain character counts and
    // no font is involved.
    const TextMeasure chars = [](const QString& t) { return double(t.size()); };
    // Seven characters at width 2 leave a short last line, while six at width 3 fill two lines
    // exactly and must not add an empty third. Empty text gives one empty line, not an empty list.
    EXPECT_EQ(规格型号处理(QStringLiteral("abcdefg"), 2, chars), (QStringList{"ab", "cd", "ef", "g"}));
    EXPECT_EQ(规格型号处理(QStringLiteral("abcdef"), 3, chars), (QStringList{"abc", "def"}));
    EXPECT_EQ(规格型号处理(QString(), 2, chars), QStringList{QString()});
    // A character wider than the width still makes a line of its own.
    EXPECT_EQ(规格型号处理(QStringLiteral("abc"), 0.5, chars), (QStringList{"a", "b", "c"}));
}

// --- Numbering and register writes

TEST_F(SchemaDbTest, ProgramNumbersStepPastTakenNumbers) {
    // Asking twice gives the same answer: nextNumber only looks up the next number and reserves
    // nothing.
    EXPECT_EQ(nextNumber("A01").number, "00000001");
    EXPECT_EQ(nextNumber("A01").serial, 1);
    for (int n = 1; n <= 5; ++n)
        receiptseed::bill("A01", QStringLiteral("%1").arg(n, 8, 10, QChar('0')), {{"流水号", n}});
    // This bill has a number but no serial. The highest serial is 5, which would suggest 6, but
    // 00000006 is already taken, so both number and serial move on to 7.
    receiptseed::bill("A01", "00000006");
    EXPECT_EQ(nextNumber("A01").number, "00000007");
    EXPECT_EQ(nextNumber("A01").serial, 7);
    // Eight digits is the least width, not a limit: 99999999 + 1 is written in full with nine
    // digits.
    receiptseed::bill("B01", "99999999", {{"流水号", 99999999}});
    EXPECT_EQ(nextNumber("B01").number, "100000000");
}

TEST_F(SchemaDbTest, ProgramNumberedBillIsWrittenWithItsLines) {
    const Issuer who{"02", QStringLiteral("张三")};
    BillValues v = valuesOf(receipt(2));
    BillTemplate t;
    t.fields << TemplateField{QStringLiteral("项目"), Family::Item, 0, 0, 1, 1, {}}
             << TemplateField{QStringLiteral("项目"), Family::Item, 0, 0, 1, 2, {}};
    BillSheet s = sheetOf(t);
    // fillRows is what puts the lines and the amount into v. Issuing straight after valuesOf would
    // write a bill without them.
    ASSERT_TRUE(fillRows(s, receipt(2), v));

    // The two nullopt texts mean that the template has no such box, and the receipt's own address
    // and contract number are then written, as the checks on 一路1号 and C1 show.
    const IssuedBill b = issueProgramNumbered("A01", v, HeaderTexts{QString(), std::nullopt, std::nullopt}, who);
    EXPECT_EQ(b.number, "00000001");
    EXPECT_EQ(b.book, "A01");
    db::Query q(QStringLiteral("SELECT 开票日期, 收款日期, 预开, 付款人, 金额, 开票人, 收款人, 流水号, 收款方式, 税额, "
                               "地址, 合同编号 FROM 票据 WHERE ID = ?"));
    q.bind(b.id).exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.date(0), QDate(2024, 5, 6));
    EXPECT_EQ(q.date(1), QDate(2024, 5, 6));  // the bill date, not the receipt date
    EXPECT_EQ(q.toInt(2), 0);
    EXPECT_TRUE(q.value(3).isNull());  // an empty payer box gives NULL
    EXPECT_EQ(q.dec(4), d("3000.24"));
    EXPECT_EQ(q.text(5), QStringLiteral("张三"));
    EXPECT_EQ(q.toInt(7), 1);
    EXPECT_EQ(q.text(8), QStringLiteral("现金"));
    EXPECT_EQ(q.dec(9), d("84.9"));
    EXPECT_EQ(q.text(10), QStringLiteral("一路1号"));
    EXPECT_EQ(q.text(11), "C1");
    // Each line repeats the bill's number and book next to its ID, so the count of 2 holds only if
    // all three were written on both lines.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = ? AND 票据编号 = '00000001' "
                                 "AND 入库单编号 = 'A01' AND 非日常 = 1"), b.id).toInt(), 2);

    // The same values are issued again as a bill made out ahead of payment. It takes the next
    // number, 00000002, and its receipt date stays NULL, as no money has come in yet.
    v.preIssue = true;
    const IssuedBill pre = issueProgramNumbered("A01", v, HeaderTexts{}, who);
    EXPECT_EQ(pre.number, "00000002");
    EXPECT_EQ(one(QStringLiteral("SELECT 预开 FROM 票据 WHERE ID = ?"), pre.id).toInt(), 1);
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = ? AND 收款日期 IS NULL AND 付款人 IS NULL"),
                  pre.id).toInt(), 1);

    // Lines are replaced, not added to.
    v.lines.removeLast();
    // One line is left in v. Adding it to the two stored ones would give 3, so a count of 1 proves
    // the replacement. An empty list then clears the lines altogether.
    保存票据数据(b.id, b.book, b.number, v.lines);
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = ?"), b.id).toInt(), 1);
    保存票据数据(b.id, b.book, b.number, {});
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = ?"), b.id).toInt(), 0);
}

TEST_F(SchemaDbTest, BookBillIsIssuedOnlyWhileFree) {
    const Issuer who{"02", QStringLiteral("张三")};
    // A book's bills exist as rows before they are issued, so issuing updates a row instead of
    // inserting one. The old tax of 9 and the old payer are there to show that both are
    // overwritten.
    const qint64 id = receiptseed::bill("BK1", "0001", {{"税额", "9"}, {"付款人", QStringLiteral("旧")}});
    const qint64 voided = receiptseed::bill("BK1", "0002", {{"作废日期", QDateTime(QDate(2024, 1, 1), QTime())}});
    BillValues v = valuesOf(receipt(1));
    BillLine line;
    line.item = QStringLiteral("物业费");
    v.lines << line;
    // The second header text is the address box, and its 二路 wins over the receipt's 一路1号. The
    // serial stays NULL, since the number comes from the book and not from the program's count.
    issueFromBook(id, "BK1", "0001", v, HeaderTexts{QString(), QStringLiteral("二路"), std::nullopt}, who);
    db::Query q(QStringLiteral("SELECT 收款日期, 付款人, 地址, 税额, 流水号 FROM 票据 WHERE ID = ?"));
    q.bind(id).exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.date(0), QDate(2024, 5, 1));  // the receipt date
    EXPECT_EQ(q.text(1), "");                 // empty, not NULL
    EXPECT_FALSE(q.value(1).isNull());
    EXPECT_EQ(q.text(2), QStringLiteral("二路"));
    // The receipt's tax, as a program-made number is written with it, not
    // what the row held before.
    EXPECT_EQ(q.dec(3), d("84.9"));
    EXPECT_TRUE(q.value(4).isNull());

    // The first call has used this bill up, so the same call now throws. The voided one was never
    // issued but is not free either, and the refused attempt must leave no item lines behind.
    EXPECT_THROW(issueFromBook(id, "BK1", "0001", v, {}, who), receipts::BillNotFree);
    EXPECT_THROW(issueFromBook(voided, "BK1", "0002", v, {}, who), receipts::BillNotFree);
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = ?"), voided).toInt(), 0);
}

// --- Printing

TEST(BillRender, ElementsPrintAtTheirMillimetrePositions) {
    testsupport::Printouts printer;
    BillSheet s;
    s.lines << TemplateLine{10, 20, 190, 20, 3};
    s.texts << TemplateText{QStringLiteral("收款收据"), 80, 5, {QStringLiteral("宋体"), 16, true}};
    // The total is flagged as right-aligned and the 金额 box is not, yet both figures have to end at
    // their box's right edge: 100 + 40 = 140 and 120 + 30 = 150.
    BillBox total{TemplateField{QStringLiteral("合计金额"), Family::Header, 100, 60, 40, 0, {}}, "1500.12", true};
    BillBox payer{TemplateField{QStringLiteral("付款人"), Family::Header, 10, 50, 5, 0, {}},
                  QStringLiteral("很长很长的付款人名称"), false};
    BillBox amount{TemplateField{QStringLiteral("金额"), Family::Amount, 120, 30, 30, 1, {}}, "1500.12", false};
    BillBox empty{TemplateField{QStringLiteral("数量"), Family::Quantity, 40, 30, 10, 1, {}}, "", false};
    s.boxes << total << payer << amount << empty;
    票据打印(s, printer);

    ASSERT_EQ(printer.documents().size(), 1);
    ASSERT_EQ(printer.pageCount(), 1);
    const auto& page = printer.pageAt(0);
    ASSERT_EQ(page.lines.size(), 1);
    EXPECT_EQ(page.lines[0].width, 3);
    EXPECT_DOUBLE_EQ(page.lines[0].x1, 10);
    EXPECT_DOUBLE_EQ(page.lines[0].y2, 20);
    const auto title = printer.findText(QStringLiteral("收款收据"));
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->item.x, 80, 0.01);
    EXPECT_NEAR(title->item.y, 5, 0.01);
    EXPECT_TRUE(title->item.font.bold);
    EXPECT_EQ(title->item.scale, platform::ScaleMode::Millimetres);

    printer.setFont({});
    // A text's right edge is its x plus its measured width. The width depends on the drawer's
    // current scale and font, so both are set from the printed text before measuring.
    const auto right = [&](const QString& t, double left, double width) {
        const auto hit = printer.findText(t);
        ASSERT_TRUE(hit) << t.toStdString();
        printer.setScaleMode(platform::ScaleMode::Millimetres);
        printer.setFont(hit->item.font);
        EXPECT_NEAR(hit->item.x + printer.textWidth(t), left + width, 0.01) << t.toStdString();
    };
    const auto hits = printer.allTexts();
    // The recorded order is the title, the total, the payer and then the 金额 box. 1500.12 is
    // printed twice, so the second one is reached by index 3 and not by searching for its text.
    ASSERT_EQ(hits.size(), 4);  // the empty box prints nothing
    right("1500.12", 100, 40);
    EXPECT_NEAR(hits[3].item.x + printer.textWidth("1500.12"), 150, 0.01);
    const auto payerHit = printer.findText(QStringLiteral("很长很长的付款人名称"));
    ASSERT_TRUE(payerHit);
    EXPECT_NEAR(payerHit->item.x, 10, 0.01);  // left-aligned, cut at its box's end
    // Header boxes come before the row boxes.
    EXPECT_EQ(hits[1].item.text, "1500.12");
    EXPECT_NEAR(hits[1].item.y, 60, 0.01);

    // Printing again must start a document of its own with the same contents: the sheet is not
    // used up by the first print.
    票据打印(s, printer);
    ASSERT_EQ(printer.documents().size(), 2);
    EXPECT_EQ(printer.documents()[1].pages[0].texts.size(), printer.documents()[0].pages[0].texts.size());
}

TEST(BillRender, ALongSummaryPrintsItsFirstFourLinesOneLineApart) {
    testsupport::Printouts printer;
    BillSheet s;
    // Nine lines in a 10-mm box even in the smallest print: four print.
    const QString text = QStringLiteral("一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑寅卯卯卯卯卯卯卯辰巳午未申酉");
    BillBox summary{TemplateField{QStringLiteral("摘要"), Family::Summary, 30, 40, 10, 1, {}}, text, false};
    BillBox shortOne{TemplateField{QStringLiteral("摘要"), Family::Summary, 30, 80, 100, 2, {}},
                     QStringLiteral("202401,202402"), false};
    s.boxes << summary << shortOne;
    票据打印(s, printer);
    const auto hits = printer.allTexts();
    // Four lines of the long summary and one for the short one.
    ASSERT_EQ(hits.size(), 5);
    printer.setScaleMode(platform::ScaleMode::Millimetres);
    printer.setFont(hits[0].item.font);
    EXPECT_DOUBLE_EQ(hits[0].item.font.size, platform::kSmallestTextSize);
    // Read only after the scale and the font are set, as the height depends on both. It is the
    // expected step from one line's top to the next.
    const double step = printer.textHeight();
    QString printed;
    for (int j = 0; j < 4; ++j) {
        printed += hits[j].item.text;
        EXPECT_NEAR(hits[j].item.x, 30, 0.01);
        EXPECT_NEAR(hits[j].item.y, 40 + step * j, 0.01);
    }
    // What was printed is the beginning of the text and shorter than it, so the remainder was
    // dropped and no characters were lost in between.
    EXPECT_TRUE(text.startsWith(printed));
    EXPECT_LT(printed.size(), text.size());
    // A summary that fits its box prints as it stands.
    EXPECT_EQ(hits[4].item.text, QStringLiteral("202401,202402"));
}

TEST(BillRender, EveryBoxIsCutAtItsOwnRectangleAndThePage) {
    testsupport::Printouts printer;
    const platform::PrintFont font{QStringLiteral("宋体"), 10};
    BillSheet s;
    // Starts at 150 mm and runs beyond the paper's right edge at 210. It has no box to limit it,
    // so only the page can cut it.
    s.texts << TemplateText{QString(60, QChar(u'长')), 150, 5, font};
    const auto box = [&](Family f, const QString& key, double left, double top, double width, const QString& text,
                         bool right = false) {
        s.boxes << BillBox{TemplateField{key, f, left, top, width, f == Family::Header ? 0 : 1, font}, text, right};
    };
    // Flagged as right-aligned, but far too long for 40 mm. Such a text has to start at the box's
    // left edge, so that its beginning is what remains readable.
    box(Family::Header, QStringLiteral("备注"), 150, 80, 40, QString(20000, QChar(u'备')), true);
    box(Family::Header, QStringLiteral("付款人"), 20, 10, 60, QString(200, QChar(u'甲')));
    box(Family::Item, QStringLiteral("项目"), 20, 30, 30, QString(50, QChar(u'项')));
    // This box itself ends at 170 + 60 = 230 mm, 20 mm past the paper, so the clip has to respect
    // the page as well as the box.
    box(Family::Unit, QStringLiteral("计量单位"), 170, 30, 60, QString(100, QChar(u'单')));
    box(Family::Summary, QStringLiteral("摘要"), 60, 40, 10, QString(30, QChar(u'摘')));
    票据打印(s, printer);

    const QRectF paper(0, 0, 210, 297);
    const auto inside = [](const QRectF& outer, const QRectF& inner) {
        return inner.left() >= outer.left() - 1e-6 && inner.right() <= outer.right() + 1e-6 &&
               inner.top() >= outer.top() - 1e-6 && inner.bottom() <= outer.bottom() + 1e-6;
    };
    const auto hits = printer.allTexts();
    // One loose text, four boxes printed in one piece and four summary lines make nine. The
    // summary's lines are the last four, at index 5 to 8.
    ASSERT_EQ(hits.size(), 1 + 4 + 4);  // the summary's first four lines
    for (const auto& hit : hits) {
        const platform::PageText& t = hit.item;
        SCOPED_TRACE(t.text.left(10).toStdString());
        EXPECT_TRUE(inside(paper, t.clip));
        // A printed text is traced back to its box by its content, which works because each box
        // repeats a different character. The loose text matches no box and is checked against the
        // paper only.
        for (const BillBox& b : s.boxes) {
            if (b.text != t.text && !(b.field.family == Family::Summary && b.text.contains(t.text))) continue;
            // Cut at the box's end, never its start.
            EXPECT_NEAR(t.x, b.field.left, 1e-6);
            EXPECT_NEAR(t.clip.left(), b.field.left, 1e-6);
            EXPECT_LE(t.clip.right(), b.field.left + b.field.width + 1e-6);
            EXPECT_GE(t.clip.top(), b.field.top - 1e-6);
        }
    }
    // The summary's lines are cut one from the next.
    for (int j = 1; j < 4; ++j) EXPECT_LE(hits[4 + j - 1].item.clip.bottom(), hits[4 + j].item.clip.top() + 1e-6);
}

// --- Fitting texts to their boxes on the printed bill

namespace {

// Where a printed text ends, measured on the printer in the font it was
// printed in.
double rightOf(platform::RecordingPageDrawer& p, const platform::PageText& t) {
    // The scale and the font stay set on the drawer afterwards. The wrapped-summary test relies on
    // that scale when it asks for the text height.
    p.setScaleMode(platform::ScaleMode::Millimetres);
    p.setFont(t.font);
    return t.x + p.textWidth(t.text);
}

const platform::PrintFont kTen{QStringLiteral("宋体"), 10};

// Gives row 1 every time and no right alignment; a test with several rows changes the row
// afterwards.
BillBox rowBox(Family f, const QString& key, double left, double top, double width, const QString& text) {
    return BillBox{TemplateField{key, f, left, top, width, 1, kTen}, text, false};
}

}  // namespace

// Too wide at 10 pt, each figure must come out in a size from kSmallestTextSize up to just under
// 10 and end at its box's right edge, for instance 94 + 18 = 112 mm for the first. Its clip has to
// cover the whole text.
TEST(BillFit, AFigureTooWideForItsBoxIsSetSmallerAndPrintsWholeEndingAtTheBoxEdge) {
    struct Case {
        BillBox box;
    } cases[] = {
        // The receipt template's 18-mm 数量 box.
        {rowBox(Family::Quantity, QStringLiteral("数量"), 94, 32, 18, QStringLiteral("123456.7891"))},
        {rowBox(Family::Amount, QStringLiteral("金额"), 146, 40, 20, QStringLiteral("12345678.1234"))},
        {BillBox{TemplateField{QStringLiteral("合计金额"), Family::Header, 140, 72, 16, 0, kTen},
                 QStringLiteral("1234567.89"), true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.text.toStdString());
        testsupport::Printouts printer;
        BillSheet s;
        s.boxes << c.box;
        票据打印(s, printer);
        const auto hit = printer.findText(c.box.text);
        ASSERT_TRUE(hit) << "printed: " << (printer.allTexts().isEmpty() ? "" : printer.allTexts()[0].item.text.toStdString());
        const platform::PageText& t = hit->item;
        EXPECT_LT(t.font.size, 10);
        EXPECT_GE(t.font.size, platform::kSmallestTextSize);
        const double right = c.box.field.left + c.box.field.width;
        EXPECT_GE(t.x, c.box.field.left - 1e-6);
        EXPECT_NEAR(rightOf(printer, t), right, 0.01);
        // Nothing of it is cut away.
        EXPECT_LE(t.clip.left(), t.x + 1e-6);
        EXPECT_GE(t.clip.right(), rightOf(printer, t) - 1e-6);
    }
}

TEST(BillFit, AFigureThatDoesNotFitEvenInTheSmallestSizeIsNotPrintedAndWordsAreCutAtTheirEnd) {
    testsupport::Printouts printer;
    BillSheet s;
    s.boxes << rowBox(Family::Quantity, QStringLiteral("数量"), 94, 32, 18, QString(40, u'9'));
    // A plain try is used because the message matters too: it has to name the row and the box, so
    // that the user can find the figure. A figure with digits cut off would read as a different
    // amount, which is why it is refused and not clipped like words.
    try {
        票据打印(s, printer);
        ADD_FAILURE() << "printed";
    } catch (const platform::DescribedError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("第1行的“数量”"))) << e.description().toStdString();
    }
    // The refusal has to come before anything is printed: no document may be left from the failed
    // attempt.
    EXPECT_TRUE(printer.documents().isEmpty());

    // Words too long even in the smallest size keep their start.
    const QString payer = QStringLiteral("甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥");
    s.boxes = {BillBox{TemplateField{QStringLiteral("付款人"), Family::Header, 28, 14, 20, 0, kTen}, payer, true},
               rowBox(Family::Item, QStringLiteral("项目"), 12, 32, 10, payer)};
    票据打印(s, printer);
    const auto hits = printer.allTexts();
    ASSERT_EQ(hits.size(), 2);
    for (const auto& hit : hits) {
        const platform::PageText& t = hit.item;
        // The payer's box lies at 14 mm and the item's at 32, so a y below 20 tells the two equal
        // texts apart. Both are handed to the printer in full; the clip alone does the cutting.
        const BillBox& b = hit.item.y < 20 ? s.boxes[0] : s.boxes[1];
        EXPECT_EQ(t.text, payer);
        EXPECT_DOUBLE_EQ(t.font.size, platform::kSmallestTextSize);
        EXPECT_NEAR(t.x, b.field.left, 0.01);
        EXPECT_NEAR(t.clip.left(), b.field.left, 0.01);
        EXPECT_NEAR(t.clip.right(), b.field.left + b.field.width, 0.01);
    }
}

TEST(BillFit, AWrappedSummaryIsMeasuredInItsPrintedFontSoNoLineIsCut) {
    const QString parking = QStringLiteral("地下停车场B区0123号车位2024年");
    const QString fee = QStringLiteral("物业服务费及公共能耗分摊（含管理费）");
    // Sixty characters: five lines in 10 pt, four once set smaller.
    const QString longOne = QString(60, QChar(u'费'));
    BillSheet s;
    s.boxes << rowBox(Family::Summary, QStringLiteral("摘要"), 44, 32, 48, parking)
            << rowBox(Family::Summary, QStringLiteral("摘要"), 44, 52, 48, fee)
            << rowBox(Family::Summary, QStringLiteral("摘要"), 44, 72, 48, longOne);
    // rowBox gave all three row 1, so the other two get rows of their own.
    s.boxes[1].field.row = 2;
    s.boxes[2].field.row = 3;

    // Prints the sheet under a given desktop font size. The application font is global to the
    // process, so the old one is copied first and put back after printing, or later tests would
    // run with the changed font.
    const auto printedLines = [&](double desktopPoints) {
        QFont desktop = QGuiApplication::font();
        const QFont saved = desktop;
        desktop.setPointSizeF(desktopPoints);
        QGuiApplication::setFont(desktop);
        testsupport::Printouts printer;
        票据打印(s, printer);
        QGuiApplication::setFont(saved);
        return printer.allTexts();
    };
    const auto hits = printedLines(9);
    // A drawer of its own for measuring, so the widths are taken apart from whatever state the
    // printing left behind.
    testsupport::Printouts measure;
    for (const BillBox& b : s.boxes) {
        SCOPED_TRACE(b.text.toStdString());
        QString joined;
        double lastY = -1, lastHeight = 0;
        int lines = 0;
        for (const auto& hit : hits) {
            const platform::PageText& t = hit.item;
            // The boxes' tops are 20 mm apart, so a window of 19 mm from each top picks out that
            // box's lines and no others: 32 up to 51 for the first, with the next one starting at
            // 52.
            if (t.y < b.field.top - 1e-6 || t.y >= b.field.top + 19) continue;
            ++lines;
            joined += t.text;
            EXPECT_NEAR(t.x, b.field.left, 0.01);
            EXPECT_LE(rightOf(measure, t), b.field.left + b.field.width + 1e-6) << t.text.toStdString();
            // Each line whole inside its clip, and clear of the line above.
            EXPECT_GE(t.clip.right(), rightOf(measure, t) - 1e-6);
            // The height comes out in millimetres because rightOf has just set that scale on this
            // drawer.
            measure.setFont(t.font);
            EXPECT_GE(t.clip.bottom(), t.y + measure.textHeight() - 1e-6);
            if (lastY >= 0) EXPECT_GE(t.y, lastY + lastHeight - 1e-6);
            lastY = t.y;
            lastHeight = measure.textHeight();
        }
        // Joined together, the lines must give back the exact text, so wrapping neither drops a
        // character nor adds one. At least two lines are required, as otherwise nothing would have
        // been wrapped.
        EXPECT_EQ(joined, b.text);
        EXPECT_LE(lines, kSummaryLines);
        EXPECT_GE(lines, 2);
    }

    // How much fits does not follow the desktop's font.
    const auto large = printedLines(16);
    // Checked first, as the loop below indexes both lists by the same position.
    ASSERT_EQ(large.size(), hits.size());
    for (int i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(large[i].item.text, hits[i].item.text);
        EXPECT_DOUBLE_EQ(large[i].item.y, hits[i].item.y);
    }
}

TEST(BillFit, OnAPdfFileEveryFigureAndSummaryPrintsWholeInsideItsBox) {
    if (!testsupport::havePdfToText()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bill.pdf"));
    const auto pdf = platform::QtPageDrawer::toPdf(path);
    BillSheet s;
    // A mark at a known place finds the corner of the printable area.
    s.texts << TemplateText{QStringLiteral("基准"), 10, 5, kTen};
    s.boxes << rowBox(Family::Quantity, QStringLiteral("数量"), 94, 32, 18, QStringLiteral("123456.7891"))
            << rowBox(Family::Summary, QStringLiteral("摘要"), 44, 32, 48, QStringLiteral("地下停车场B区0123号车位2024年"))
            << rowBox(Family::Summary, QStringLiteral("摘要"), 44, 52, 48,
                      QStringLiteral("物业服务费及公共能耗分摊（含管理费）"));
    s.boxes[2].field.row = 2;
    // The file is read while the drawer still exists, so the print call must have finished writing
    // the document by the time it returns.
    票据打印(s, *pdf);

    const QList<testsupport::PdfWord> words = testsupport::pdfWords(path);
    // The mark was printed at (10, 5), so taking that off the place where it is found gives the
    // offset of the printable area: found at (13, 9), it would give (3, 4). A corner still at (0,
    // 0) is taken to mean that the mark was not found.
    QPointF corner;
    for (const auto& w : words)
        if (w.text == QStringLiteral("基准")) corner = w.mm.topLeft() - QPointF(10, 5);
    ASSERT_FALSE(corner.isNull()) << "no mark in the PDF";
    constexpr double kSlack = 0.3;  // the reader's glyph boxes against the printer's metrics
    for (int i = 0; i < s.boxes.size(); ++i) {
        const BillBox& b = s.boxes[i];
        SCOPED_TRACE(b.text.toStdString());
        // The box moved by the page offset, starting 1 mm higher and 18 mm tall. The two summaries
        // lie 20 mm apart, so their bands do not touch, and the quantity box beside the first one
        // starts at 94, past that summary's end at 92.
        const QRectF band(b.field.left + corner.x(), b.field.top + corner.y() - 1, b.field.width, 18);
        QString read;
        for (const auto& w : words) {
            if (!w.mm.intersects(band)) continue;
            read += w.text;
            EXPECT_GE(w.mm.left(), band.left() - kSlack) << w.text.toStdString();
            EXPECT_LE(w.mm.right(), band.right() + kSlack) << w.text.toStdString();
        }
        // The words are joined without blanks in the order they are read, so a wrapped summary has
        // to come out complete and with its lines in sequence.
        EXPECT_EQ(read, b.text);
    }
}
