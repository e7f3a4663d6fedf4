// The receipt window's rules on their own: allocation, the VAT split and the
// item grid's edits, summary shortening, and reading the invoice service's
// replies.
#include <gtest/gtest.h>

#include "platform/grid_model.h"
#include "receipts/bill_windows.h"
#include "receipts/charge_items.h"
#include "receipts/einvoice.h"
#include "receipts/item_grid.h"
#include "receipts/receipt_plan.h"

using namespace receipts;
using namespace receipts::items;

namespace {

Decimal d(const char* text) { return *Decimal::parse(QString::fromLatin1(text)); }

QStringList texts(const QList<std::optional<Decimal>>& shares) {
    QStringList out;
    for (const auto& s : shares) out << (s ? s->toString(2) : QStringLiteral("-"));
    return out;
}

// An item grid of `lines` lines with the sixteen columns.
struct ItemGrid : platform::GridModel {
    explicit ItemGrid(int lines = 1) {
        setCols(kColumns);
        setFixedCols(0);
        setRows(1 + lines);
    }
    void line(int r, const QString& qty, const QString& price, const QString& amount, const QString& code = "F01") {
        setTextMatrix(r, Item, QStringLiteral("物业费"));
        setTextMatrix(r, ItemCode, code);
        setTextMatrix(r, Quantity, qty);
        setTextMatrix(r, UnitPrice, price);
        setTextMatrix(r, Amount, amount);
    }
    QStringList vat(int r) const {
        return {textMatrix(r, Rate), textMatrix(r, NetUnitPrice), textMatrix(r, NetAmount), textMatrix(r, Tax)};
    }
};

ChargeItemCatalogue catalogue(const char* percent = "6") {
    ChargeItem c;
    c.dh = QStringLiteral("F01");
    c.xm = QStringLiteral("物业费");
    c.subject = QStringLiteral("6001");
    c.ratePercent = d(percent);
    c.taxSubject = QStringLiteral("A1");
    c.skdh = QStringLiteral("SK01");
    c.skxm = QStringLiteral("物业服务");
    return {c};
}

}  // namespace

TEST(ReceiptRules, AllocationFillsRowsFromTheTop) {
    struct Case {
        const char* total;
        QList<Decimal> owed;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"1000", {d("600"), d("600")}, {"600.00", "400.00"}},
        // More than is owed: every row full, the excess on none.
        {"1500", {d("600"), d("600")}, {"600.00", "600.00"}},
        // Settled rows are passed over.
        {"700", {d("0"), d("600"), d("600")}, {"-", "600.00", "100.00"}},
        // Nothing typed: the first row owing something is ticked with 0.
        {"0", {d("0"), d("50"), d("60")}, {"-", "0.00", "-"}},
        // An over-received row takes its negative amount and the rest grows.
        {"100", {d("-20"), d("100"), d("50")}, {"-20.00", "100.00", "20.00"}},
        {"600", {d("600"), d("600")}, {"600.00", "-"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(allocate(d(c.total), c.owed)), c.expected) << c.total;

    // What no row takes: the total above all that is outstanding.
    EXPECT_EQ(unallocated(d("1500"), {d("600"), d("600")}), d("300"));
    EXPECT_EQ(unallocated(d("1200"), {d("600"), d("600")}), Decimal());
    EXPECT_EQ(unallocated(d("100"), {d("-20"), d("100"), d("50")}), Decimal());
    EXPECT_EQ(unallocated(d("200"), {d("-20"), d("100"), d("50")}), d("70"));
}

TEST(ReceiptRules, AmountsAreLeadingNumbersHeldToFourPlaces) {
    EXPECT_EQ(amountOf(u"12.34567abc"), d("12.3457"));
    EXPECT_EQ(amountOf(u"abc"), Decimal());
    EXPECT_EQ(sumOfAmounts({"100", "", "x", "0.00005", "-20.5"}), d("79.5001"));
}

TEST(ReceiptRules, RateLookupTakesTheFirstEntryAndFourPlaces) {
    ChargeItemCatalogue c = catalogue("16.667");
    ChargeItem later = c[0];
    later.ratePercent = d("9");
    later.skdh = QStringLiteral("SK09");
    c << later;
    const ItemRate r = 查找当前税率(c, QStringLiteral("F01"));
    EXPECT_EQ(r.rate, d("0.1667"));
    EXPECT_EQ(r.skdh, QStringLiteral("SK01"));
    EXPECT_EQ(r.subject, QStringLiteral("6001"));
    EXPECT_EQ(查找当前税率(catalogue(), QStringLiteral("F01")).rate, d("0.06"));
    // Case-sensitive codes; a missing item has rate 0 and no codes.
    const ItemRate missing = 查找当前税率(c, QStringLiteral("f01"));
    EXPECT_EQ(missing.rate, Decimal());
    EXPECT_TRUE(missing.skdh.isEmpty() && missing.taxSubject.isEmpty() && missing.subject.isEmpty());
}

TEST(ReceiptRules, VatSplitRoundsAsEachFigureIsWritten) {
    struct Case {
        const char *qty, *price, *rate, *net, *netAmount, *tax;
    };
    const Case cases[] = {
        {"1", "100", "0.06", "94.339623", "94.34", "5.66"},
        {"2", "50", "0.06", "47.169811", "94.34", "5.66"},
        {"1", "100", "0", "100", "100", "0"},
        {"3", "33.33", "0.09", "30.577982", "91.73", "8.26"},
        // Multiplied exactly and rounded once: 0.1667 x 24.985 = 4.1649995,
        // and 1.5 x 0.003333 = 0.0049995.
        {"1", "29.15", "0.1667", "24.985000", "24.99", "4.16"},
        {"1.5", "0.003333", "0", "0.003333", "0", "0"},
        {"-1", "29.15", "0.1667", "24.985000", "-24.99", "-4.16"},
    };
    for (const Case& c : cases) {
        const Split s = split(d(c.qty), d(c.price), d(c.rate));
        EXPECT_EQ(s.netUnitPrice, d(c.net)) << c.price;
        EXPECT_EQ(s.netAmount, d(c.netAmount)) << c.price;
        EXPECT_EQ(s.tax, d(c.tax)) << c.price;
    }
    // Tax from the amount: (100 x 0.09 = 9.0000) / 1.09 = 8.2568...
    EXPECT_EQ(taxFromAmount(d("100"), d("0.09")), d("8.26"));
    EXPECT_EQ(taxFromAmount(d("100"), d("0.06")), d("5.66"));
    EXPECT_THROW(split(d("1"), d("100"), d("-1")), InvalidRate);
    EXPECT_THROW(taxFromAmount(d("100"), d("-1.5")), InvalidRate);
}

TEST(ReceiptRules, PickingAnItemKeepsQuantityPriceAndAmount) {
    ItemGrid g;
    g.setTextMatrix(1, Quantity, "1");
    g.setTextMatrix(1, UnitPrice, "100");
    g.setTextMatrix(1, Amount, "100");
    pickItem(g, 1, QStringLiteral("物业费"), QStringLiteral("F01"), 查找当前税率(catalogue(), "F01"));
    EXPECT_EQ(g.vat(1), (QStringList{"0.06", "94.339623", "94.34", "5.66"}));
    EXPECT_EQ(g.textMatrix(1, Item), QStringLiteral("物业费"));
    EXPECT_EQ(g.textMatrix(1, ItemCode), QStringLiteral("F01"));
    EXPECT_EQ(g.textMatrix(1, Subject), QStringLiteral("6001"));
    EXPECT_EQ(g.textMatrix(1, TaxSubject), QStringLiteral("A1"));
    EXPECT_EQ(g.textMatrix(1, Skdh), QStringLiteral("SK01"));
    EXPECT_EQ(g.textMatrix(1, Skxm), QStringLiteral("物业服务"));
    EXPECT_EQ(g.textMatrix(1, UnitPrice), QStringLiteral("100"));

    // An item without settings at the office: rate 0, no codes.
    pickItem(g, 1, QStringLiteral("水费"), QStringLiteral("F03"), ItemRate{});
    EXPECT_EQ(g.vat(1), (QStringList{"0.00", "100.000000", "100.00", "0.00"}));
    EXPECT_TRUE(g.textMatrix(1, Skdh).isEmpty());

    // A refused rate leaves the line as it was.
    ItemRate bad;
    bad.rate = d("-1");
    EXPECT_THROW(pickItem(g, 1, QStringLiteral("坏"), QStringLiteral("F09"), bad), InvalidRate);
    EXPECT_EQ(g.textMatrix(1, Item), QStringLiteral("水费"));
}

TEST(ReceiptRules, EnterRecomputesByColumn) {
    const ChargeItemCatalogue items = catalogue();
    struct Case {
        const char* name;
        const char *qty, *price, *amount;
        int col;
        const char* typed;
        QStringList expected;  // 数量, 单价, 金额, 税率, 不含税单价, 不含税金额, 税额
        int nextRow, nextCol;  // -1: the editor closes
    };
    const Case cases[] = {
        {"quantity with a price", "1", "50", "50", Quantity, "2",
         {"2", "50", "100.00", "0.06", "47.169811", "94.34", "5.66"}, 1, UnitPrice},
        {"quantity without a price", "1", "0", "50", Quantity, "3", {"3", "0", "50", "", "", "", ""}, 1, UnitPrice},
        {"price without a quantity", "0", "10", "10", UnitPrice, "80",
         {"0", "80", "0.00", "0.06", "75.471698", "0.00", "0.00"}, 1, Amount},
        {"amount with no quantity", "", "1", "1", Amount, "100",
         {"1", "100.000000", "100", "0.06", "94.339623", "94.34", "5.66"}, -1, -1},
        {"amount not a number", "2", "1", "1", Amount, "abc",
         {"2", "0.000000", "abc", "0.06", "0.000000", "0.00", "0.00"}, -1, -1},
        {"summary", "1", "1", "1", Summary, "2024年1月", {"1", "1", "1", "", "", "", ""}, 1, Unit},
        {"amount from price and quantity, rounded once", "1.5", "0.003333", "1", UnitPrice, "0.003333",
         {"1.5", "0.003333", "0.00", "0.06", "0.003144", "0.00", "0.00"}, 1, Amount},
    };
    for (const Case& c : cases) {
        ItemGrid g;
        g.line(1, c.qty, c.price, c.amount);
        const std::optional<Cell> next = enter(g, 1, c.col, QString::fromUtf8(c.typed), items);
        const QStringList got{g.textMatrix(1, Quantity), g.textMatrix(1, UnitPrice), g.textMatrix(1, Amount),
                              g.textMatrix(1, Rate),     g.textMatrix(1, NetUnitPrice), g.textMatrix(1, NetAmount),
                              g.textMatrix(1, Tax)};
        EXPECT_EQ(got, c.expected) << c.name;
        if (c.nextRow < 0) {
            EXPECT_FALSE(next) << c.name;
        } else {
            ASSERT_TRUE(next) << c.name;
            EXPECT_EQ(next->row, c.nextRow) << c.name;
            EXPECT_EQ(next->col, c.nextCol) << c.name;
        }
    }
    // 金额 of a line before the last moves on to the next line's 摘要.
    ItemGrid two(2);
    two.line(1, "1", "1", "1");
    const auto next = enter(two, 1, Amount, "10", items);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->row, 2);
    EXPECT_EQ(next->col, Summary);
}

TEST(ReceiptRules, TotalsAndSettingsRecomputation) {
    ItemGrid g(2);
    g.line(1, "1", "100", "100.00");
    g.line(2, "2", "25", "50.00", "F02");
    g.setTextMatrix(1, Tax, "5.66");
    g.setTextMatrix(2, Tax, "4.13");
    const Totals t = totalsOfLines(g);
    EXPECT_EQ(t.total, QStringLiteral("150.00"));
    EXPECT_EQ(t.tax, QStringLiteral("9.79"));
    EXPECT_EQ(t.income, QStringLiteral("140.21"));

    // New settings: 9 % on F01; F02 is no longer in the catalogue.
    ASSERT_TRUE(recomputeAll(g, catalogue("9")));
    EXPECT_EQ(g.vat(1), (QStringList{"0.09", "91.743119", "91.74", "8.26"}));
    EXPECT_EQ(g.vat(2), (QStringList{"0.00", "25.000000", "50.00", "0.00"}));
    EXPECT_EQ(g.textMatrix(1, TaxSubject), QStringLiteral("A1"));
    EXPECT_EQ(g.textMatrix(1, Amount), QStringLiteral("100.00"));
    EXPECT_EQ(columnSum(g, Tax), d("8.26"));

    ItemGrid empty;
    EXPECT_FALSE(recomputeAll(empty, catalogue()));
}

TEST(ReceiptRules, SummaryShortenedForTheVatInvoice) {
    const QString forty = QString(40, u'a');
    struct Case {
        QString in, out;
    };
    const QList<Case> cases = {
        {"101,102,103,104,105,106,108,109,110,111,120", "101-06,108-11,120"},
        {forty, forty},
        // 41 bytes: a Chinese character counts two and is never split.
        {QString(39, u'a') + QStringLiteral("费"), QString(39, u'a')},
        {QString(20, u'费') + u'a', QString(20, u'费')},
        // A December followed by the next January starts a new run...
        {"202310,202311,202312,202401,202402,202403,202404", "202310-12,202401-04"},
        // ...and a step of 13 keeps one going, as the period lists always had it.
        {"100001,100014,100015,100016,100017,100018,100019", "100001-19"},
        // A final part that breaks a run keeps the run's end.
        {"100001,100002,100003,100004,100005,100006,100009", "100001-06,100009"},
        // A lone part before a break is kept as it is.
        {"100001,100005,100006,100007,100008,100009,100010", "100001,100005-10"},
        // Over 40 characters after joining: the first 40 are kept.
        {"1000,3000,5000,7000,9000,11000,13000,15000,17000",
         QStringLiteral("1000,3000,5000,7000,9000,11000,13000,15000,17000").left(40)},
    };
    for (const Case& c : cases) EXPECT_EQ(规格型号处理(c.in), c.out) << c.in.toStdString();
}

TEST(ReceiptRules, InvoiceServiceReplies) {
    // Of a 2xx answer: an HTML page never succeeds; a JSON object only with
    // code 100; any other text when "100" is anywhere in it. Empty: a failure.
    const QList<QPair<const char*, bool>> replies = {
        {"{\"code\":\"100\"}", true},
        {"{\"code\":100,\"pjbh\":\"T1\"}", true},
        {"{\"code\":\" 100 \"}", true},
        {"{\"code\":\"200\"}", false},
        {"{\"code\":\"500\",\"msg\":\"超过100次\"}", false},
        {"{\"code\":\"300\",\"msg\":\"余额不足100元\"}", false},
        {"{\"code\":\"1000\"}", false},
        {"{\"code\":null,\"msg\":\"100\"}", false},
        // A JSON object without a code reports nothing the service stands by.
        {"{\"msg\":\"100\"}", false},
        {"{\"errcode\":\"500\",\"msg\":\"今日请求超过100次\"}", false},
        // An HTML page is a proxy's or a portal's, never the service's answer.
        {"<html>10.0.0.100</html>", false},
        {"<!DOCTYPE html><html><head><style>td{width:100%}</style></head></html>", false},
        {"\r\n  <div style=\"width:100%\">登录</div>", false},
        {"<STYLE>body{width:100%}</STYLE>", false},
        // Other plain text keeps the "100" rule, markup-like or not.
        {"<reply><code>100</code></reply>", true},
        {"a<100 and b>5", true},
        {"错误1000", true},
        {"[\"code\",100]", true},
        {"ok", false},
        {"", false},
    };
    for (const auto& [reply, success] : replies)
        EXPECT_EQ(einvoice::isSuccess({200, QString::fromUtf8(reply)}), success) << reply;
    // Any other status, a redirect not followed and a failed request (status
    // 0) are failures whatever the text says.
    for (int status : {0, 100, 199, 204, 300, 307, 404, 500, 502}) {
        const bool twoHundred = status >= 200 && status < 300;
        EXPECT_EQ(einvoice::isSuccess({status, QStringLiteral("{\"code\":\"100\"}")}), twoHundred) << status;
        EXPECT_EQ(einvoice::isSuccess({status, QStringLiteral("100")}), twoHundred) << status;
    }
    // Declared as HTML: a page, whatever it holds.
    for (const char* type : {"text/html", "text/html; charset=utf-8", "TEXT/HTML", "application/xhtml+xml"})
        EXPECT_FALSE(einvoice::isSuccess({200, QStringLiteral("100"), type})) << type;
    EXPECT_TRUE(einvoice::isSuccess({200, QStringLiteral("100"), "text/plain; charset=utf-8"}));

    EXPECT_EQ(einvoice::ticketOf(QStringLiteral("{\"code\":\"100\",\"ticket\":\"PC0001\"}")), QStringLiteral("PC0001"));
    EXPECT_EQ(einvoice::ticketOf(QStringLiteral("{\"code\":\"100\",\"ticket\":\"PC:0002\"}")), QStringLiteral("PC"));
    EXPECT_THROW(einvoice::ticketOf(QStringLiteral("{\"code\":\"100\"}")), std::runtime_error);
    EXPECT_EQ(einvoice::ticketOf(QStringLiteral("{\"code\":\"100\",\"pjbh\":\"\"}")), QString());

    // What a bill may be registered under: the ticket's piece when it reads
    // as one number, nothing otherwise.
    const QList<QPair<QString, std::optional<QString>>> tickets = {
        {QStringLiteral("{\"code\":\"100\",\"ticket\":\"PC0001\"}"), QStringLiteral("PC0001")},
        {QStringLiteral("{\"code\":100,\"pjbh\":\"2024-05-06_7\"}"), QStringLiteral("2024-05-06_7")},
        {QStringLiteral("{\"code\":\"100\"}"), std::nullopt},
        {QStringLiteral("{\"code\":\"100\",\"pjbh\":\"\"}"), std::nullopt},
        {QStringLiteral("{\"code\":\"100\",\"pjbh\":\"PC 01\"}"), std::nullopt},
        {QStringLiteral("{\"code\":\"100\",\"pjbh\":\"PC01\\n\"}"), std::nullopt},
        {QStringLiteral("a:b:PC01\tx"), std::nullopt},
        {QStringLiteral("a:b:PC01\x07"), std::nullopt},
        {QStringLiteral("a:b:0</style><body>"), std::nullopt},
        {QStringLiteral("a:b:A&amp;B"), std::nullopt},
        {QStringLiteral("a:b:") + QString(64, u'9'), QString(64, u'9')},
        {QStringLiteral("a:b:") + QString(65, u'9'), std::nullopt},
    };
    for (const auto& [reply, ticket] : tickets)
        EXPECT_EQ(einvoice::ticketIn(reply), ticket) << reply.toStdString();

    EXPECT_EQ(einvoice::loggableAddress(QStringLiteral("http://u:secret@host:8080/api/ticket?key=k1#x")),
              QStringLiteral("http://host:8080/api/ticket"));

    EXPECT_EQ(splitBillKey(QStringLiteral("A01,00000012")), (QStringList{"A01", "00000012"}));
    EXPECT_EQ(splitBillKey(QStringLiteral("BK1,00000101,7")), (QStringList{"BK1", "00000101", "7"}));
}
