// The accounting voucher of a reimbursement form: the recorded page, cell
// fitting, continuation sheets, the print-date stamp, aborted jobs, the name
// look-up and a PDF a person can read.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <gtest/gtest.h>

#include "common/amount_chinese.h"
#include "common/session.h"
#include "payment_seed.h"
#include "payments/frm合同付款处理.h"
#include "payments/frm财务凭证打印.h"
#include "payments/voucher.h"
#include "platform/msgbox.h"
#include "platform/printer.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"
#include "support/harness.h"
#include "support/pdf_words.h"
#include "support/platform_fakes.h"
#include "support/wait_margin.h"

using namespace payseed;
using payments::fitCell;
using platform::PageLine;
using platform::PageText;
using platform::PrintedPage;
using platform::RecordingPageDrawer;

namespace {

// SetUp puts this name into the session, and the page and PDF tests then expect it in print. The
// first test also derives the title's horizontal position from its width.
const QString kOrg = QStringLiteral("金城物业管理有限公司");

// Text metrics in millimetres as the recording printer measures them.
struct Metrics {
    // Used for measuring alone. Expected positions are computed from these metrics, so the tests
    // hold no absolute text widths or heights.
    RecordingPageDrawer m;
    // The scale mode has to be set before the first measurement, or widths and heights would not
    // compare with the millimetre positions on the recorded pages.
    Metrics() { m.setScaleMode(platform::ScaleMode::Millimetres); }
    // The font is set anew on each call because the drawer measures with whichever font was set
    // last.
    double width(const QString& text, double size, bool bold = false) {
        m.setFont(platform::PrintFont{QStringLiteral("宋体"), size, bold});
        return m.textWidth(text);
    }
    // The sample text can be chosen, so that an expectation is measured with the same character or
    // string as the text it is about.
    double height(double size, bool bold = false, const QString& text = QStringLiteral("中")) {
        m.setFont(platform::PrintFont{QStringLiteral("宋体"), size, bold});
        return m.textHeight(text);
    }
};

// A missing text is recorded as a non-fatal failure and returned as null. A test that goes on to
// use the pointer must therefore check it first; one that just wants the text to be there can drop
// the result.
const PageText* find(const PrintedPage& page, const QString& text) {
    const PageText* t = page.findText(text);
    EXPECT_NE(t, nullptr) << "not printed: " << text.toStdString();
    return t;
}

// Collects whole strings in drawing order, so a later contains() matches a complete printed text
// and not a part of one.
QStringList texts(const PrintedPage& page) {
    QStringList out;
    for (const auto& t : page.texts) out << t.text;
    return out;
}

}  // namespace

// Fixture for the tests that need a database. Forms, lines, approvals and post holders are
// inserted straight into the tables, and the voucher is then previewed or printed through the real
// window, which is shared per type and unloaded after each test.
class VoucherTest : public SchemaDbTest {
protected:
    using Window = frm财务凭证打印;
    Metrics metrics;

    // The base set-up comes first because the seeding needs its database. Department 0999 and
    // subject 9999 are left out here, and the tests for missing master data depend on that.
    void SetUp() override {
        SchemaDbTest::SetUp();
        session().SessionOrgName = kOrg;
        addDepartment(QStringLiteral("0200"), QStringLiteral("C1"));
        addDepartment(QStringLiteral("0300"), QStringLiteral("C1"));
        addSubject(QStringLiteral("6601"), QStringLiteral("管理费用-办公费"));
        addSubject(QStringLiteral("6602"), QStringLiteral("管理费用-差旅费"));
    }
    // The window goes first, while the database and session are still in place. Objects queued for
    // deferred deletion are then deleted explicitly, as no event loop runs here to do it. The
    // session is reset so that the organisation name does not reach the next test.
    void TearDown() override {
        platform::unloadForm<Window>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session() = Session{};
        SchemaDbTest::TearDown();
    }

    // Inserts a form header with fixed payee, card and counterparty data and returns its generated
    // ID. The method is a QVariant so that a test can store a database null, and the department is
    // not checked here, which lets a test name one that does not exist.
    long long addForm(const QVariant& method, const QString& department = QStringLiteral("0200")) {
        db::Query q(QStringLiteral(
            "INSERT INTO 报销单表 (报销单编号, 部门代号, 报销日期, 凭证编号, 付款方式, 报销人, 银行卡号, 对方单位名称, 对方帐号, "
            "对方银行, 制单人) VALUES (?, ?, ?, '记-12', ?, '张三', '6222 0001', '甲公司', '4000 1234', "
            "'工行城东支行', '李四') RETURNING 报销单ID"));
        // The counter is padded to six digits, so the first form of a test is numbered
        // 2024-0105-000001. The payment window test relies on exactly that number. The four binds
        // follow the order of the question marks in the statement.
        q.bind(QStringLiteral("2024-0105-%1").arg(++forms_, 6, 10, QLatin1Char('0'))).bind(department).bind(QDate(2024, 3, 5)).bind(method).exec();
        q.next();
        return q.toLongLong(0);
    }
    // Adds one expense line and returns its ID. The amount may be null, which the voucher is
    // expected to print as 0.00.
    long long addLine(long long form, const QString& summary, const QString& subject, const QVariant& amount,
                      int papers = 0) {
        db::Query q(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 摘要, 科目代号, 金额) VALUES (?, ?, ?, ?) RETURNING ID"));
        q.bind(form).bind(summary).bind(subject).bind(amount).exec();
        q.next();
        const long long id = q.toLongLong(0);
        // With zero papers no attachment row is written at all, so most tests also cover lines
        // without any attachment record.
        if (papers) exec(QStringLiteral("INSERT INTO 报销附件 (报销单明细ID, 附件数量) VALUES (?, ?)"), {id, papers});
        return id;
    }
    // A null date stands for an approval step that has not been answered yet.
    void addApproval(long long form, int step, const QString& department, const QString& post, const QVariant& date) {
        exec(QStringLiteral("INSERT INTO 报销单审批 (报销单ID, 部门代号, 岗位代号, 审批环节序号, 审批日期) VALUES (?, ?, ?, ?, ?)"),
             {form, department, post, step, date});
    }
    // Gives a post to a staff member for a period; a null end date means the post is still held.
    // Periods of different holders may overlap, which the look-up test uses.
    void addHolder(const QString& post, const QString& staff, const QString& name, const QDate& from,
                   const QVariant& until = QVariant()) {
        // The staff record is created just on first use, so the same person can be given several
        // posts without inserting the staff number twice.
        db::Query have(QStringLiteral("SELECT 1 FROM 员工档案 WHERE 工号 = ?"));
        have.bind(staff).exec();
        if (!have.next()) addStaff(staff, name);
        exec(QStringLiteral("INSERT INTO 岗位员工new (员工代号, 岗位代号, 入岗日期, 离岗日期) VALUES (?, ?, ?, ?)"),
             {staff, post, from, until});
    }
    // Prints the form through the window's 打印, as the user does.
    static Window& print(long long form) {
        // The tag and the ID must be set before activate(), which reads them and draws the
        // preview. The click runs the whole print job before it returns, so callers can look at
        // the pages, boxes and stamp straight away.
        auto& w = platform::form<Window>();
        w.tag = QStringLiteral("报销单");
        w.Command4Tag[1] = QString::number(form);
        w.activate();
        w.Command1->click();
        return w;
    }
    // Starts at zero for each test, because GoogleTest builds a new fixture object every time.
    int forms_ = 0;
    // Reads the print date back as text. The tests expect "-" for a null date, whereas a form ID
    // that matches no row would give an empty string.
    QString stamp(long long form) {
        return rows(QStringLiteral("SELECT 凭证打印日期 FROM 报销单表 WHERE 报销单ID = ?"), {form}).value(0);
    }
};

// Checks the full layout of a single sheet. Vertical positions are built up from measured line
// heights, from the title down to the signatures, so a change in one block's height shifts the
// expectations of all blocks below it.
TEST_F(VoucherTest, ThePageHasTheTitleBlockRulesHeaderLinesTotalAndApprovals) {
    const long long f = addForm(QStringLiteral("银行-网上银行"));
    // The two lines carry 2 and 1 papers, which makes the 3 expected in the attachment field.
    addLine(f, QStringLiteral("办公用品"), QStringLiteral("6601"), QStringLiteral("1234.5"), 2);
    addLine(f, QStringLiteral("差旅"), QStringLiteral("6602"), QVariant(), 1);
    const QStringList posts{"A", "B", "C", "D", "E", "F"};
    // Six approvers for steps 1 to 6, dated 6 to 11 March 2024. All have held their posts since
    // 2020, so the look-up by approval date finds each name, and together they are too long for
    // one line of 135 mm.
    for (int i = 0; i < posts.size(); ++i) {
        addHolder(posts[i], QStringLiteral("E%1").arg(i), QStringLiteral("审批人%1").arg(i), QDate(2020, 1, 1));
        addApproval(f, i + 1, QStringLiteral("0300"), posts[i], QDate(2024, 3, 6 + i));
    }
    addApproval(f, 9, QStringLiteral("0300"), QStringLiteral("Z"), QVariant());  // unanswered: not shown

    // Must exist before the print so that the job is recorded here. The page and the text pointers
    // below refer into it.
    testsupport::Printouts printouts;
    print(f);
    ASSERT_EQ(printouts.pageCount(), 1);
    const PrintedPage& page = printouts.pageAt(0);
    const double l16 = metrics.height(16, true), l14 = metrics.height(14, true), l105 = metrics.height(10.5);

    // Title block.
    const PageText* org = find(page, kOrg);
    ASSERT_TRUE(org);
    // Centred on the 190 mm in use: half of what the bold 16-point text leaves free lies on each
    // side.
    EXPECT_NEAR(org->x, (190 - metrics.width(kOrg, 16, true)) / 2, 0.01);
    EXPECT_NEAR(org->y, 0, 0.01);
    EXPECT_EQ(org->font, (platform::PrintFont{QStringLiteral("宋体"), 16, true}));
    const PageText* title = find(page, QStringLiteral("核  算  凭  证"));
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->y, 2 * l16, 0.01);
    EXPECT_TRUE(title->font.bold);
    EXPECT_EQ(title->font.size, 14);

    // Information rows.
    const double y1 = 2 * l16 + 2 * l14, y2 = y1 + 2 * l105, y0 = y2 + 2 * l105;
    // Labels and values are separate texts, and each value starts 17 mm right of its label: the
    // date at 53 + 17 = 70, the voucher number at 101 + 17 = 118, the papers at 160 + 17 = 177.
    const struct {
        const char* text;
        double x, y;
    } placed[] = {{"凭证类型：付款凭证", 0, y1}, {"报销日期：", 53, y1}, {"2024-03-05", 70, y1}, {"凭证编号：", 101, y1},
                  {"记-12", 118, y1},          {"附件张数：", 160, y1}, {" 3 ", 177, y1},      {"核算单位：", 0, y2},
                  {"部门0200", 17, y2},        {"付款方式：", 78, y2}, {"银行-网上银行", 95, y2}, {"对方单位：", 121, y2}};
    for (const auto& p : placed) {
        const PageText* t = find(page, QString::fromUtf8(p.text));
        // find() has already recorded the failure, so the loop goes on and checks the remaining
        // entries instead of dereferencing null.
        if (!t) continue;
        EXPECT_NEAR(t->x, p.x, 0.01) << p.text;
        EXPECT_NEAR(t->y, p.y, 0.01) << p.text;
        EXPECT_EQ(t->font.size, 10.5) << p.text;
    }
    // The counterparty's three lines at 9 pt.
    const double h9 = metrics.height(9, false, QStringLiteral("的"));
    // The middle line, the account, is level with its label at y2. The name lies one 9-point line
    // above it and the bank one below.
    const struct {
        const char* text;
        double y;
    } payee[] = {{"甲公司", y2 - h9}, {"4000 1234", y2}, {"工行城东支行", y2 + h9}};
    for (const auto& p : payee) {
        const PageText* t = find(page, QString::fromUtf8(p.text));
        if (!t) continue;
        EXPECT_NEAR(t->x, 138, 0.01);
        EXPECT_NEAR(t->y, p.y, 0.01);
        EXPECT_EQ(t->font.size, 9);
    }

    // Ten rules 6.2 mm apart across the page, and the column rules.
    QList<double> across;
    int columnRules = 0;
    for (const PageLine& l : page.lines) {
        // Coordinates are compared exactly, so only rules drawn from 0 to 190 count as full-width
        // rules. Shorter horizontal lines are passed over.
        if (l.y1 == l.y2 && l.x1 == 0 && l.x2 == 190) across << l.y1;
        if (l.x1 == l.x2) ++columnRules;
    }
    // Ten rules enclose nine rows: the headings, seven expense lines and the total.
    ASSERT_EQ(across.size(), 10);
    // Sorted so that the check of the spacing does not depend on the order in which the rules were
    // drawn.
    std::sort(across.begin(), across.end());
    EXPECT_NEAR(across.first(), y0, 0.01);
    for (int k = 1; k < 10; ++k) EXPECT_NEAR(across[k] - across[k - 1], 6.2, 0.001);
    EXPECT_EQ(columnRules, 7);
    // yt is the top of the total row, 8 × 6.2 = 49.6 mm below the top rule, and yb is the bottom
    // rule at 55.8 mm.
    const double yt = y0 + 8 * 6.2, yb = y0 + 9 * 6.2;
    for (const char* head : {"摘   要", "科目代码", "科目名称", "借方金额", "贷方金额"}) find(page, QString::fromUtf8(head));
    const PageText* sum = find(page, QStringLiteral("合计"));
    ASSERT_TRUE(sum);
    // The word is centred in a cell 10 mm wide at the left edge; the capitals start 1 mm to the
    // right of that cell.
    EXPECT_NEAR(sum->x, (10 - metrics.width(QStringLiteral("合计"), 10.5)) / 2, 0.01);

    // Line rows: centred in their 6.2-mm row, amounts to the right.
    const PageText* first = find(page, QStringLiteral("办公用品"));
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->x, 1, 0.01);
    // The first expense line is one row below the headings. Half of the height the text leaves
    // free in its 6.2 mm row goes above it.
    EXPECT_NEAR(first->y, y0 + 6.2 + (6.2 - l105) / 2, 0.01);
    const PageText* amount = find(page, QStringLiteral("1234.50"));
    ASSERT_TRUE(amount);
    // The amount cell runs from 153 to 172 mm and the text ends 1 mm before its right edge, at 171
    // mm whatever its length.
    EXPECT_NEAR(amount->x, 153 + 19 - metrics.width(QStringLiteral("1234.50"), 10.5) - 1, 0.01);
    const PageText* none = find(page, QStringLiteral("0.00"));  // a Null amount
    ASSERT_TRUE(none);
    EXPECT_NEAR(none->y, y0 + 2 * 6.2 + (6.2 - l105) / 2, 0.01);
    find(page, QStringLiteral("管理费用-差旅费"));

    // Total row: the capitals and the total, the only capitals on the page.
    const PageText* capitals = find(page, QStringLiteral("大写：") + Module1::AmountToChinese(u"1234.50"));
    ASSERT_TRUE(capitals);
    EXPECT_EQ(capitals->text, "大写：壹仟贰佰叁拾肆圆伍角");
    EXPECT_NEAR(capitals->x, 11, 0.01);
    EXPECT_NEAR(capitals->y, yt + (6.2 - l105) / 2, 0.01);
    // The figure appears once in the line's own cell and once as the total. The null amount of the
    // second line adds nothing to the sum.
    EXPECT_EQ(std::count_if(page.texts.begin(), page.texts.end(), [](const PageText& t) { return t.text == u"1234.50"; }), 2);

    // Signatures and approvals below the grid, the latest step first,
    // wrapped at 135 mm.
    const double ys = yb + l105 / 3;
    const PageText* maker = find(page, QStringLiteral("制单人：李四"));
    ASSERT_TRUE(maker);
    EXPECT_NEAR(maker->x, 160, 0.01);
    EXPECT_NEAR(maker->y, ys, 0.01);
    const PageText* claimant = find(page, QStringLiteral("报销人：张三"));
    ASSERT_TRUE(claimant);
    // The claimant is one text line plus 1 mm below the maker, a tighter step than the one between
    // approval lines, which adds 2.5 mm.
    EXPECT_NEAR(claimant->y, ys + l105 + 1, 0.01);
    find(page, QStringLiteral("审批："));
    QList<const PageText*> approvals;
    // The capitals also start at 11 mm, so the left edge alone would pick them up too. The lower
    // bound on y leaves the texts below the grid.
    for (const auto& t : page.texts)
        if (std::abs(t.x - 11) < 0.001 && t.y >= ys - 0.01) approvals << &t;
    // Fatal, because both elements are used below.
    ASSERT_EQ(approvals.size(), 2);
    EXPECT_NEAR(approvals[0]->y, ys, 0.01);
    EXPECT_NEAR(approvals[1]->y, ys + l105 + 2.5, 0.01);
    QString all;
    // Joining the two printed lines must give the complete list from step 6 down to step 1. That
    // shows the order and also that the wrap neither drops nor repeats a character.
    for (int i = 5; i >= 0; --i) all += QStringLiteral("部门0300 审批人%1 |  ").arg(i);
    EXPECT_EQ(approvals[0]->text + approvals[1]->text, all);
    EXPECT_LE(metrics.width(approvals[0]->text, 10.5), 135);
    // The first line fits within 135 mm and would not with one more approver on it, so the wrap
    // comes as late as it can.
    EXPECT_GT(metrics.width(approvals[0]->text + QStringLiteral("部门0300 审批人1    "), 10.5), 135);
}

// One form is paid in cash and one has a null method. The null must be treated like a non-cash
// method and show the counterparty, without any of the cash payee's texts.
TEST_F(VoucherTest, CashShowsThePayeeAndCardAnyOtherMethodTheCounterparty) {
    struct Case {
        QVariant method;
        QStringList shown, hidden;
    };
    // Each case has its own form and its own recorder, so page 0 is always the page of the case at
    // hand.
    for (const Case& c : {Case{QStringLiteral("现金"), {"受款人：", "张三", "6222 0001"}, {"对方单位：", "甲公司"}},
                          Case{QVariant(), {"对方单位：", "甲公司", "4000 1234", "工行城东支行"}, {"受款人：", "6222 0001"}}}) {
        const long long f = addForm(c.method);
        addLine(f, QStringLiteral("x"), QStringLiteral("6601"), QStringLiteral("1"));
        testsupport::Printouts printouts;
        print(f);
        const PrintedPage& page = printouts.pageAt(0);
        for (const auto& s : c.shown) EXPECT_TRUE(page.findText(s)) << s.toStdString();
        for (const auto& s : c.hidden) EXPECT_FALSE(page.findText(s)) << s.toStdString();
        // The positions below belong to the cash layout; without this step the null case would
        // dereference a label that its page does not have.
        if (c.method.isNull()) continue;
        const double y2 = page.findText(QStringLiteral("受款人："))->y;
        // Two value lines share the row of one label, so the name sits half a text line above the
        // label and the card number half a line below it.
        const double half = metrics.height(10.5, false, QStringLiteral("的")) / 2;
        EXPECT_NEAR(page.findText(QStringLiteral("张三"))->y, y2 - half, 0.01);
        EXPECT_NEAR(page.findText(QStringLiteral("6222 0001"))->y, y2 + half, 0.01);
        EXPECT_NEAR(page.findText(QStringLiteral("6222 0001"))->x, 135, 0.01);
    }
}

// Looks at clip rectangles instead of text widths: the recorded string may be longer than its cell
// as long as the area it is drawn in ends at the cell and at the page.
TEST_F(VoucherTest, EveryTextIsCutAtItsOwnCellAndThePage) {
    // A description padded so that its second line would show a figure in
    // the debit column beside the line's real amount; a counterparty and a
    // department name longer than the page.
    const long long f = addForm(QStringLiteral("转账"));
    exec(QStringLiteral("UPDATE 报销单表 SET 对方单位名称 = ?, 凭证编号 = ? WHERE 报销单ID = ?"),
         {QString(80, QChar(u'甲')), QString(60, QChar(u'9')), f});
    // Four characters, 248 blanks and then the figure, 259 characters in all. The blanks push the
    // figure onto the second line of the description, where a missing clip would let it show
    // outside the column.
    const QString forged = QStringLiteral("办公用品") + QString(248, u' ') + QStringLiteral("8888.00");
    addLine(f, forged, QStringLiteral("6601"), QStringLiteral("12.00"));
    testsupport::Printouts printouts;
    print(f);
    const PrintedPage& page = printouts.pageAt(0);
    const QRectF paper(0, 0, 210, 297);
    // The small tolerance absorbs rounding from the sums and unit conversions behind the
    // rectangles.
    const auto inside = [](const QRectF& outer, const QRectF& inner) {
        return inner.left() >= outer.left() - 1e-6 && inner.right() <= outer.right() + 1e-6 &&
               inner.top() >= outer.top() - 1e-6 && inner.bottom() <= outer.bottom() + 1e-6;
    };
    int pieces = 0;
    for (const PageText& t : page.texts) {
        SCOPED_TRACE(t.text.left(20).toStdString());
        EXPECT_TRUE(inside(paper, t.clip));
        EXPECT_LE(t.clip.right(), 190 + 1e-6);  // the page's width in use
        // Recognises the two description lines by their being the beginning or the end of the full
        // string.
        if (forged.startsWith(t.text) || forged.endsWith(t.text)) {
            // Both lines of the description stay in its column, left of
            // the code column's rule, inside the line's 6.2-mm row.
            ++pieces;
            EXPECT_GE(t.clip.left(), 0);
            EXPECT_LE(t.clip.right(), 68.2);
            EXPECT_LE(t.clip.height(), 6.2 + 1e-6);
        }
    }
    // Guards the checks above: if no text had matched, the column limits would have passed without
    // being tested.
    EXPECT_EQ(pieces, 2);
    const PageText* amount = find(page, QStringLiteral("12.00"));
    ASSERT_TRUE(amount);
    // The real amount is confined to the debit column in the same way, so neither text can reach
    // into the other's cell.
    EXPECT_GE(amount->clip.left(), 151.5);
    EXPECT_LE(amount->clip.right(), 171.5);
}

// Counterpart of the cutting test: a value that is moderately too long has to shrink until it
// fits, with the complete string still recorded and visible.
TEST_F(VoucherTest, AHeaderValueTooLongForItsPlaceIsSetSmallerAndPrintsWholeOnEverySheet) {
    // Eighteen characters: wider than the 52 mm left of the page's edge in 9 pt.
    const QString name = QStringLiteral("示范物业服务有限公司城东区第一分公司");
    const long long f = addForm(QStringLiteral("转账"));
    exec(QStringLiteral("UPDATE 报销单表 SET 对方单位名称 = ?, 凭证编号 = ? WHERE 报销单ID = ?"),
         {name, QStringLiteral("记-2024-00000000000012345"), f});
    // Nine lines exceed the seven rows of a sheet, which forces a second sheet and shows that the
    // smaller size is applied there as well.
    for (int i = 1; i <= 9; ++i) addLine(f, QStringLiteral("第%1行").arg(i), QStringLiteral("6601"), QStringLiteral("1"));
    testsupport::Printouts printouts;
    print(f);
    ASSERT_EQ(printouts.pageCount(), 2);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        // Each entry gives a text, its left edge and the limit it must stay within. The
        // counterparty may run from 138 mm to the page edge at 190, the voucher number from 118 mm
        // to the attachment label at 160.
        for (const auto& [text, from, to] : {std::tuple{name, 138.0, 190.0},
                                             std::tuple{QStringLiteral("记-2024-00000000000012345"), 118.0, 160.0}}) {
            const PageText* t = find(printouts.pageAt(p), text);
            ASSERT_TRUE(t);
            // Measured in the size the printer actually chose, since the test does not prescribe
            // one.
            const double end = t->x + metrics.width(text, t->font.size);
            EXPECT_NEAR(t->x, from, 0.01);
            EXPECT_LE(end, to + 1e-6) << t->font.size;
            // A recorded string can be complete and still be cut on paper, so the clip has to
            // reach at least as far as the text does.
            EXPECT_GE(t->clip.right(), end - 1e-6);
            EXPECT_GE(t->font.size, platform::kSmallestTextSize);
        }
    }
}

// Runs fitCell without a window or database. The steps tested are 10.5 points, then 8, then two
// lines at 8 for descriptions, while amounts go on to 7 and 6 points on a single line.
TEST(VoucherCell, TextsFitAtTenAndAHalfStepDownOrWrap) {
    Metrics m;
    const QString exact = QStringLiteral("办公用品费用");
    const QString mid = QStringLiteral("办公用品费用报销款");
    const QString long40 = QString(40, QChar(u'测'));
    // The widths are mostly derived from measured text, which places each case right at the border
    // between two sizes. For example, the second text has 0.1 mm to spare at 8 points and does not
    // fit at 10.5.
    const struct {
        QString text;
        double width;
        bool right;
        double size;   // of the (first) line
        int lines;
    } cases[] = {
        {exact, m.width(exact, 10.5), false, 10.5, 1},   // equal width fits
        {mid, m.width(mid, 8) + 0.1, false, 8, 1},
        {long40, 66, false, 8, 2},
        // An amount has its area less the 1 mm clear of the rule.
        {QStringLiteral("123456.78"), m.width(QStringLiteral("123456.78"), 8) + 1, true, 8, 1},
        {QStringLiteral("123456789.78"), 19, true, 7, 1},
        {QStringLiteral("12345678901.78"), 19, true, 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A fresh drawer for each case, so its first page holds nothing but the texts of that
        // cell.
        RecordingPageDrawer p;
        p.setScaleMode(platform::ScaleMode::Millimetres);
        // The vertical position comes before the horizontal one: the row starts at y = 50 and the
        // cell at x = 10.
        fitCell(p, c.text, 50, 10, c.width, c.right);
        // The document is ended before its page is read back.
        p.endDoc();
        const auto& texts = p.pageAt(0).texts;
        // Fatal, since the elements are indexed below, the second one too where two lines are
        // expected.
        ASSERT_EQ(texts.size(), c.lines);
        EXPECT_EQ(texts[0].font.size, c.size);
        const double h = m.height(c.size, false, c.text);
        if (c.right) {
            // Right-aligned texts end 1 mm before the cell's right edge: a 19 mm cell starting at
            // 10 mm has its text end at 28 mm.
            EXPECT_NEAR(texts[0].x, 10 + c.width - m.width(c.text, c.size) - 1, 0.001);
            EXPECT_GE(texts[0].x, texts[0].clip.left());  // never cut at its start
            EXPECT_NEAR(texts[0].y, 50 + (6.2 - h) / 2, 0.001);
        } else if (c.lines == 1) {
            EXPECT_NEAR(texts[0].x, 10, 0.001);
            EXPECT_NEAR(texts[0].y, 50 + (6.2 - h) / 2, 0.001);
        } else {
            // Takes the cell width, the width of the whole text and its number of characters, and
            // returns how many characters go on the first line.
            const int n = payments::wrapAt(66, m.width(long40, 8), 40);
            EXPECT_EQ(texts[0].text, long40.left(n));
            EXPECT_EQ(texts[1].text, long40.mid(n));
            // Two lines are not centred in the row; they start 0.5 mm below its top and follow
            // each other at one 8-point line height.
            EXPECT_NEAR(texts[0].y, 50.5, 0.001);
            EXPECT_NEAR(texts[1].y, 50.5 + m.height(8, false, QStringLiteral("测")), 0.001);
            EXPECT_EQ(texts[1].font.size, 8);
        }
    }
    // 40 characters 80 mm wide in the 66-mm cell: 33 on the first line;
    // a half goes to the even neighbour.
    EXPECT_EQ(payments::wrapAt(66, 80, 40), 33);
    // Ten characters 10 mm wide take 1 mm each, so the share equals the width: 2.5 goes down to 2
    // and 3.5 goes up to 4.
    EXPECT_EQ(payments::wrapAt(2.5, 10, 10), 2);
    EXPECT_EQ(payments::wrapAt(3.5, 10, 10), 4);
}

// The last resort for amounts. Losing a digit would change the figure, so at the smallest size it
// is split over two lines, and both must lie inside the clip and the 6.2 mm row.
TEST(VoucherCell, AnAmountTooLongEvenInTheSmallestSizeGoesOnTwoLinesWhole) {
    const QString amount = QStringLiteral("12345678901234567.89");
    RecordingPageDrawer p;
    p.setScaleMode(platform::ScaleMode::Millimetres);
    fitCell(p, amount, 50, 10, 19, true);
    p.endDoc();
    const auto& texts = p.pageAt(0).texts;
    ASSERT_EQ(texts.size(), 2);
    // Joined without a separator, the two lines must give back the amount digit for digit.
    EXPECT_EQ(texts[0].text + texts[1].text, amount);
    Metrics m;
    for (const auto& t : texts) {
        SCOPED_TRACE(t.text.toStdString());
        EXPECT_EQ(t.font.size, 6);
        EXPECT_GE(t.x, t.clip.left());
        EXPECT_LE(t.x + m.width(t.text, 6), t.clip.right() + 0.001);
        EXPECT_LE(t.y + m.height(6, false, t.text), 50 + 6.2 + 0.001);
    }
    // Without this the two parts could both pass the limits above while printed over each other.
    EXPECT_GT(texts[1].y, texts[0].y);
}

TEST_F(VoucherTest, NineLinesGoOnTwoSheetsWithTheHeaderRepeatedAndTheTotalLast) {
    const long long f = addForm(QStringLiteral("现金"));
    for (int i = 1; i <= 9; ++i) addLine(f, QStringLiteral("第%1行").arg(i), QStringLiteral("6601"), QString::number(i * 10));
    testsupport::Printouts printouts;
    print(f);
    ASSERT_EQ(printouts.pageCount(), 2);
    for (int p = 0; p < 2; ++p) {
        const auto shown = texts(printouts.pageAt(p));
        EXPECT_TRUE(shown.contains(kOrg) && shown.contains(QStringLiteral("凭证类型：付款凭证")) &&
                    shown.contains(QStringLiteral("记-12")) && shown.contains(QStringLiteral("制单人：李四")));
    }
    const auto one = texts(printouts.pageAt(0)), two = texts(printouts.pageAt(1));
    for (int i = 1; i <= 9; ++i) EXPECT_EQ((i <= 7 ? one : two).contains(QStringLiteral("第%1行").arg(i)), true) << i;
    EXPECT_FALSE(two.contains(QStringLiteral("第7行")));
    EXPECT_TRUE(one.contains(QStringLiteral("接下页")));
    // The first sheet points to the next page in place of a total, so that a single sheet cannot
    // be taken for the complete voucher.
    EXPECT_FALSE(one.contains(QStringLiteral("450.00")));
    EXPECT_TRUE(two.contains(QStringLiteral("大写：肆佰伍拾圆整")));
    EXPECT_TRUE(two.contains(QStringLiteral("450.00")));
    // The eighth line stands in the first line row of its sheet.
    EXPECT_NEAR(printouts.pageAt(1).findText(QStringLiteral("第8行"))->y, printouts.pageAt(0).findText(QStringLiteral("第1行"))->y,
                0.001);
    EXPECT_EQ(stamp(f), QDate::currentDate().toString(Qt::ISODate));
}

// Subject 9999 has no master record. The line must still be printed under its code, and the total
// must be 100 + 20.50 = 120.50, so a failed subject look-up may not drop the row.
TEST_F(VoucherTest, ALineWithoutItsSubjectIsPrintedByCodeAndCounted) {
    const long long f = addForm(QStringLiteral("现金"));
    addLine(f, QStringLiteral("已知"), QStringLiteral("6601"), QStringLiteral("100"));
    addLine(f, QStringLiteral("未知科目"), QStringLiteral("9999"), QStringLiteral("20.5"));
    testsupport::Printouts printouts;
    print(f);
    const auto shown = texts(printouts.pageAt(0));
    EXPECT_TRUE(shown.contains(QStringLiteral("9999")));
    EXPECT_TRUE(shown.contains(QStringLiteral("20.50")));
    EXPECT_TRUE(shown.contains(QStringLiteral("120.50")));
    EXPECT_TRUE(shown.contains(QStringLiteral("大写：壹佰贰拾圆伍角")));
}

// Follows the print date through three outcomes: a finished job, a job dropped for lack of a
// header and a job that fails at the end of the document.
TEST_F(VoucherTest, PrintingStampsThePrintDateAndAnAbortedJobStampsNothing) {
    const long long f = addForm(QStringLiteral("现金"));
    addLine(f, QStringLiteral("x"), QStringLiteral("6601"), QStringLiteral("1"));
    // An old date is set first, so the check also shows that printing replaces a date already
    // there.
    exec(QStringLiteral("UPDATE 报销单表 SET 凭证打印日期 = ? WHERE 报销单ID = ?"), {QDate(2020, 1, 1), f});
    {
        testsupport::Printouts printouts;
        auto& w = print(f);
        EXPECT_EQ(stamp(f), QDate::currentDate().toString(Qt::ISODate));
        // The window stays usable after a print and sends a separate document each time.
        w.Command1->click();  // again: a second job
        EXPECT_EQ(printouts.documents().size(), 2);
    }

    // A form whose department has gone has no header: the job is dropped.
    const long long orphan = addForm(QStringLiteral("现金"), QStringLiteral("0999"));
    {
        testsupport::Printouts printouts;
        testsupport::Boxes boxes;
        // Two boxes are expected: activating the window reports the missing form in the preview,
        // and the click then reports the cancelled print.
        boxes.expect(QStringLiteral("没有找到报销单（报销单ID %1）").arg(orphan));  // the preview
        boxes.expect(QStringLiteral("打印已取消"));
        print(orphan);
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(printouts.documents().size(), 0);
        // The job is counted as killed, not as a document, which shows that it had been started
        // and was then dropped.
        EXPECT_EQ(printouts.killedCount(), 1);
    }
    EXPECT_EQ(stamp(orphan), "-");

    // A printer that refuses the document at its end: nothing is stamped.
    const long long g = addForm(QStringLiteral("现金"));
    addLine(g, QStringLiteral("y"), QStringLiteral("6601"), QStringLiteral("2"));
    // The folder does not exist, so the PDF cannot be written. The form itself is complete, so its
    // preview shows no box and the cancelled print is the one message.
    auto pdf = platform::QtPageDrawer::toPdf(QStringLiteral("/nonexistent-folder/凭证.pdf"));
    platform::setPrinter(pdf.get());
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("打印已取消"));
        print(g);
        EXPECT_TRUE(boxes.allShown());
    }
    // The printer was set as a plain pointer, so it is taken out again before the PDF object is
    // destroyed at the end of the test.
    platform::setPrinter(nullptr);
    EXPECT_EQ(stamp(g), "-");
}

TEST_F(VoucherTest, LookupNameFindsTheDepartmentOrWhoHeldThePostThatDay) {
    // The two holders of P1 overlap from 1 to 10 March 2024. On the 10th there are two candidates,
    // on the 11th just the later one.
    addHolder(QStringLiteral("P1"), QStringLiteral("01"), QStringLiteral("早"), QDate(2020, 1, 1), QDate(2024, 3, 10));
    addHolder(QStringLiteral("P1"), QStringLiteral("02"), QStringLiteral("晚"), QDate(2024, 3, 1));
    addHolder(QStringLiteral("P2"), QStringLiteral("03"), QStringLiteral("离任"), QDate(2020, 1, 1), QDate(2021, 1, 1));
    // Mode 1 looks up a department and mode 2 the holder of a post. An unknown code, a day without
    // a holder and the unused mode 3 all give an empty string. P2 is empty for today because its
    // holder left in 2021.
    const struct {
        const char* code;
        int mode;
        const char* date;
        const char* name;
    } cases[] = {
        {"0200", 1, "", "部门0200"},          {"0999", 1, "", ""},
        {"P1", 2, "2024-03-10", "早"},        // the last day counts; of two holders the earlier
        {"P1", 2, "2024-03-11", "晚"},        {"P1", 2, "2019-12-31", ""},
        {"P1", 2, "", "晚"},                  // an empty date: whoever holds it now
        {"P2", 2, "", ""},                    {"P1", 3, "2024-03-10", ""},
    };
    auto& w = platform::form<Window>();
    for (const auto& c : cases)
        EXPECT_EQ(w.LookupName(QString::fromUtf8(c.code), c.mode, QString::fromUtf8(c.date)), QString::fromUtf8(c.name))
            << c.code << " " << c.mode << " " << c.date;
}

// Prints to real PDF files in a temporary folder and reads them back with an outside text
// extractor, which checks what the recording printer cannot: that the file contains readable text.
class VoucherPdf : public VoucherTest {
protected:
    QTemporaryDir dir;
    // The final "-" sends the extracted text to standard output, and the encoding is requested as
    // UTF-8 to match the decoding below. A time-out is a non-fatal failure, after which whatever
    // has arrived is returned.
    static QString pdfText(const QString& path) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(testsupport::kProcessNetMs));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The base set-up runs before the skip, because GoogleTest still calls TearDown for a skipped
    // test and that needs the fixture to be complete.
    void SetUp() override {
        VoucherTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
};

TEST_F(VoucherPdf, APrintedVoucherReadsAsText) {
    const long long f = addForm(QStringLiteral("银行-网上银行"));
    addLine(f, QStringLiteral("办公用品"), QStringLiteral("6601"), QStringLiteral("1234.5"), 2);
    const QString path = dir.filePath(QStringLiteral("凭证.pdf"));
    auto pdf = platform::QtPageDrawer::toPdf(path);
    platform::setPrinter(pdf.get());
    print(f);
    // The default printer is restored before the file is read and before the PDF object goes out
    // of scope.
    platform::setPrinter(nullptr);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(kOrg)) << text.toStdString();
    // The text extractor keeps one of the title's double blanks.
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("核 算 凭 证"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("壹仟贰佰叁拾肆圆伍角"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1234.50")));
}

// Checks on the finished PDF what the recorded pages show for the same name: it is shrunk to fit
// and still comes out as one complete word.
TEST_F(VoucherPdf, ALongCounterpartyReadsWholeInsideThePage) {
    const QString name = QStringLiteral("示范物业服务有限公司城东区第一分公司");
    const long long f = addForm(QStringLiteral("转账"));
    exec(QStringLiteral("UPDATE 报销单表 SET 对方单位名称 = ? WHERE 报销单ID = ?"), {name, f});
    addLine(f, QStringLiteral("办公用品"), QStringLiteral("6601"), QStringLiteral("1234.5"));
    const QString path = dir.filePath(QStringLiteral("凭证.pdf"));
    auto pdf = platform::QtPageDrawer::toPdf(path);
    platform::setPrinter(pdf.get());
    print(f);
    platform::setPrinter(nullptr);
    const QList<testsupport::PdfWord> words = testsupport::pdfWords(path);
    // The voucher's first label stands at the left of the width in use.
    double left = -1;
    for (const auto& w : words)
        if (w.text.startsWith(QStringLiteral("凭证类型"))) left = w.mm.left();
    ASSERT_GE(left, 0);
    bool found = false;
    for (const auto& w : words) {
        // Compared as a whole, so a name that was cut or split over lines does not match, and the
        // test fails at the final check of found.
        if (w.text != name) continue;
        found = true;
        // The tolerance is wider than for recorded pages because the boxes are read back out of a
        // rendered file.
        EXPECT_NEAR(w.mm.left(), left + 138, 0.3);
        EXPECT_LE(w.mm.right(), left + 190 + 0.3);
    }
    EXPECT_TRUE(found) << "not read whole: " << name.toStdString();
}

// Walks the route from the payment window to the voucher window and on to the PDF. The two steps
// run inside openPaymentWindow, in the order in which the windows are shown, so the local
// variables they capture by reference are still alive.
TEST_F(VoucherPdf, ThePaymentWindowsHiddenActionPreviewsAndPrintsTheFormOnShow) {
    addContract(QStringLiteral("HT-1"));
    addPlanRow(QStringLiteral("HT-1"), QDate::currentDate().addMonths(1), QStringLiteral("100"));
    const long long f = addForm(QStringLiteral("现金"));
    addLine(f, QStringLiteral("保洁费"), QStringLiteral("6601"), QStringLiteral("88"));
    const QString path = dir.filePath(QStringLiteral("付款凭证.pdf"));
    auto pdf = platform::QtPageDrawer::toPdf(path);
    testsupport::Modals modals;
    modals.then([&](platform::Form& form) {
        auto& w = static_cast<frm合同付款处理&>(form);
        // The number addForm gives to the first form of a test; an extra form added before it
        // would break this look-up.
        w.报销单显示(QStringLiteral("2024-0105-000001"));
        EXPECT_TRUE(w.Picture2->isVisible());
        EXPECT_FALSE(w.Label3[2]->isVisible());  // no visible control opens the voucher printer
        // click() works on a control that is not visible. It opens the voucher window, which the
        // second step handles before control comes back here.
        w.Label3[2]->click();
        w.Command2->click();
    }).then([&](platform::Form& form) {
        auto& v = static_cast<Window&>(form);
        EXPECT_EQ(v.windowTitle(), "财务凭证打印");
        EXPECT_EQ(v.CertificateIds, (std::vector<std::int32_t>{std::int32_t(f)}));
        // One expense line makes a single sheet, so there is nothing to page through: the four
        // paging buttons are disabled and the sheet label is hidden.
        for (auto* b : v.Command4) EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(v.Label1->isVisible());
        // The preview has the voucher drawn on it.
        const QImage& shown = v.previewImage();
        // Samples every second pixel in both directions, a quarter of the image, and counts the
        // dark ones. The low threshold tells a drawn voucher from a blank preview without
        // depending on exact rendering.
        int dark = 0;
        for (int y = 0; y < shown.height(); y += 2)
            for (int x = 0; x < shown.width(); x += 2) dark += qGray(shown.pixel(x, y)) < 128;
        EXPECT_GT(dark, 500);
        // Set just for the click and reset before the window is closed, so no other step prints
        // into this file.
        platform::setPrinter(pdf.get());
        v.Command1->click();
        platform::setPrinter(nullptr);
        v.Command3->click();
        EXPECT_EQ(platform::loadedForm<Window>(), nullptr);
    });
    payments::openPaymentWindow({QStringLiteral("HT-1"), QStringLiteral("1"), QStringLiteral("保洁"), QStringLiteral("100"),
                                 QStringLiteral("0200 物业部"), QString(), QStringLiteral("0105 财务部"), QStringLiteral("0105"),
                                 QStringLiteral("甲公司"), QStringLiteral("工行"), QStringLiteral("6222")});
    // Makes sure both steps really ran; otherwise the expectations inside them would have been
    // passed over in silence.
    EXPECT_TRUE(modals.allUsed());
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(kOrg)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("保洁费")));
    EXPECT_TRUE(text.contains(QStringLiteral("捌拾捌圆整")));
    EXPECT_EQ(stamp(f), QDate::currentDate().toString(Qt::ISODate));
}

// An empty ID is taken as 0, which no form has. The preview reports this and still draws the
// frame.
TEST_F(VoucherTest, AnEmptyIdPreviewsTheFrameAndReportsTheMissingForm) {
    auto& w = platform::form<Window>();
    w.tag = QStringLiteral("报销单");
    w.Command4Tag[1].clear();
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("没有找到报销单（报销单ID 0）"));
    w.activate();
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(w.CertificateIds, (std::vector<std::int32_t>{0}));
    // Counts dark pixels down the middle column of the preview, which crosses the title and the
    // horizontal rules.
    int dark = 0;
    const QImage& shown = w.previewImage();
    for (int y = 0; y < shown.height(); ++y) dark += qGray(shown.pixel(shown.width() / 2, y)) < 128;
    EXPECT_GT(dark, 10);  // the title and the rules
}

// Installs its own box handler because it checks the buttons, icon and title as well as the text.
TEST_F(VoucherTest, AFormThatIsNotThereIsReportedOverItsFrameAndTheWindowStays) {
    QList<platform::MsgBoxRequest> boxes;
    platform::setMsgBoxHandler([&](const platform::MsgBoxRequest& r) {
        boxes << r;
        return platform::Answer::Ok;
    });
    // Declared out here because the window is closed inside the modal step, and these results are
    // checked after it has gone.
    bool stayed = false;
    int dark = 0;
    testsupport::Modals modals;
    modals.then([&](platform::Form& f) {
        auto& w = static_cast<Window&>(f);
        // The window must still be open and registered after the box was answered; the missing
        // form does not close it.
        stayed = w.isVisible() && platform::loadedForm<Window>() == &w;
        const QImage& shown = w.previewImage();
        for (int y = 0; y < shown.height(); ++y) dark += qGray(shown.pixel(shown.width() / 2, y)) < 128;
        w.Command3->click();
    });
    payments::openVoucherPrinter(999);
    // The handler refers to the local list, so it is removed before the list goes out of scope.
    platform::setMsgBoxHandler({});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("没有找到报销单（报销单ID 999）"))) << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[0].buttons, platform::Buttons::Ok);
    EXPECT_EQ(boxes[0].icon, platform::Icon::None);
    EXPECT_EQ(boxes[0].title, platform::programTitle());
    EXPECT_TRUE(stayed);
    EXPECT_GT(dark, 10);  // the title and the rules
    EXPECT_EQ(platform::loadedForm<Window>(), nullptr);
}

// A failing name look-up has different results in the two modes: the preview goes on with a blank
// name, while the print is dropped so that no voucher lacks an approver's name.
TEST_F(VoucherTest, ANameThatCannotBeReadIsToldInTheLookUpsOwnBoxAndStopsOnlyThePrint) {
    const long long f = addForm(QStringLiteral("现金"));
    addLine(f, QStringLiteral("x"), QStringLiteral("6601"), QStringLiteral("1"));
    // An answered approval is needed here, as it is what makes the voucher look up a post holder
    // at all.
    addApproval(f, 1, QStringLiteral("0300"), QStringLiteral("P1"), QDate(2024, 3, 6));
    // Dropped after the data is in place, so the look-up of the holder fails while the form and
    // its lines can still be read.
    exec(QStringLiteral("DROP TABLE 岗位员工new"));
    QList<platform::MsgBoxRequest> boxes;
    platform::setMsgBoxHandler([&](const platform::MsgBoxRequest& r) {
        boxes << r;
        return platform::Answer::Ok;
    });
    // Shared by both boxes, because preview and print must report the error in the same form and
    // differ just in the closing sentence.
    const auto lookUpsBox = [](const platform::MsgBoxRequest& b) {
        EXPECT_TRUE(b.text.startsWith(QStringLiteral("错误号："))) << b.text.toStdString();
        EXPECT_TRUE(b.text.contains(QStringLiteral("\n错误描述："))) << b.text.toStdString();
        EXPECT_EQ(b.title, QStringLiteral("提示"));
        EXPECT_EQ(b.icon, platform::Icon::Information);
        EXPECT_EQ(b.buttons, platform::Buttons::Ok);
    };
    // The preview writes nothing: it is drawn on with the name left blank.
    auto& w = platform::form<Window>();
    w.tag = QStringLiteral("报销单");
    w.Command4Tag[1] = QString::number(f);
    w.activate();
    ASSERT_EQ(boxes.size(), 1);
    lookUpsBox(boxes[0]);
    EXPECT_FALSE(boxes[0].text.contains(QStringLiteral("打印"))) << boxes[0].text.toStdString();

    // The print stops there, in the same box, which says so.
    boxes.clear();
    testsupport::Printouts printouts;
    w.Command1->click();
    platform::setMsgBoxHandler({});
    ASSERT_EQ(boxes.size(), 1);
    lookUpsBox(boxes[0]);
    EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("\n打印已取消，没有打印任何凭证。"))) << boxes[0].text.toStdString();
    EXPECT_EQ(printouts.documents().size(), 0);
    // The job had already begun when the look-up failed, so it is killed, and the form keeps its
    // empty print date.
    EXPECT_EQ(printouts.killedCount(), 1);
    EXPECT_EQ(stamp(f), "-");
}

// Fifteen lines at seven a sheet make three sheets: 7, 7 and 1.
TEST_F(VoucherTest, ContinuationSheetsArePagesOfThePreview) {
    const long long f = addForm(QStringLiteral("现金"));
    for (int i = 1; i <= 15; ++i) addLine(f, QStringLiteral("第%1行").arg(i), QStringLiteral("6601"), QStringLiteral("1"));
    auto& w = platform::form<Window>();
    w.tag = QStringLiteral("报销单");
    w.Command4Tag[1] = QString::number(f);
    w.activate();
    EXPECT_EQ(w.Label1Tag, "3");
    EXPECT_EQ(w.Label1->text(), "第 1 张 共 3 张");
    // Keeps the first sheet's image as a copy, so it can be compared after paging away and back.
    const QImage first = w.previewImage();
    // Button 0 goes back, 1 forward, 2 to the first sheet and 3 to the last. The third step
    // presses forward on the last sheet, which must stay where it is.
    const struct {
        int button;
        const char* label;
    } steps[] = {{1, "第 2 张 共 3 张"}, {3, "第 3 张 共 3 张"}, {1, "第 3 张 共 3 张"}, {0, "第 2 张 共 3 张"}, {2, "第 1 张 共 3 张"}};
    for (const auto& s : steps) {
        w.Command4[s.button]->click();
        EXPECT_EQ(w.Label1->text(), QString::fromUtf8(s.label));
    }
    // The images are compared as well as the label, which could change without the sheet being
    // redrawn.
    EXPECT_EQ(w.previewImage(), first);
    w.Command4[3]->click();
    EXPECT_NE(w.previewImage(), first);
}

// The first answer is a cancel and the second a choice, so the same window shows that the set-up
// stays as it was and is then replaced.
TEST_F(VoucherTest, PrinterSetUpTakesTheChoiceAndCancelChangesNothing) {
    const platform::PrinterSetup before = platform::currentPrinterSetup();
    platform::PrinterSetup chosen{QStringLiteral("财务室打印机"), QPageLayout::Landscape, QPageSize(QPageSize::A5), QString()};
    auto& w = platform::form<Window>();
    testsupport::PrinterDialogs dialogs;
    dialogs.answer(std::nullopt).answer(chosen);
    w.Command2->click();
    EXPECT_EQ(platform::currentPrinterSetup(), before);
    w.Command2->click();
    EXPECT_EQ(platform::currentPrinterSetup(), chosen);
    EXPECT_EQ(dialogs.shownCount(), 2);
    // The printer set-up is shared by the whole program, so the original is put back for the tests
    // that follow.
    platform::setCurrentPrinterSetup(before);
}

// First runs one print undisturbed to count its database statements, then repeats it with each of
// them cut in turn, and last with the answers to its commits lost.
TEST_F(VoucherTest, APrintCutAtAnyStatementNeverStampsAVoucherItReportedAFailureFor) {
    const long long f = addForm(QStringLiteral("现金"));
    addLine(f, QStringLiteral("x"), QStringLiteral("6601"), QStringLiteral("1"));
    addHolder(QStringLiteral("P1"), QStringLiteral("001"), QStringLiteral("王五"), QDate(2020, 1, 1));
    addApproval(f, 1, QStringLiteral("0300"), QStringLiteral("P1"), QDate(2024, 3, 6));
    auto& w = platform::form<Window>();
    w.tag = QStringLiteral("报销单");
    w.Command4Tag[1] = QString::number(f);
    // Activated before the counting starts, so the numbers refer to the statements of the print
    // and not to those of the preview.
    w.activate();
    int sent = 0;
    QList<int> commits;
    {
        testsupport::Printouts printouts;
        // Zero cuts nothing. The undisturbed run supplies the number of statements and the
        // positions of the commits for the loops below.
        db::faults::cutAtStatement(0);
        w.Command1->click();
        // Read before stamp() is called, because that helper sends a query of its own.
        sent = db::faults::statementsSent();
        commits = db::faults::commitsSent();
        ASSERT_EQ(printouts.documents().size(), 1);
    }
    const QString stamped = stamp(f);
    QStringList boxes;
    platform::setMsgBoxHandler([&](const platform::MsgBoxRequest& r) {
        boxes << r.text;
        return platform::Answer::Ok;
    });
    // The first statement whose loss still left a printed document. It marks the point at which
    // the paper is out and the stamping begins.
    std::optional<int> printedFrom;
    for (int n = 1; n <= sent; ++n) {
        SCOPED_TRACE(testing::Message() << "statement " << n << " of " << sent << " cut");
        // Clears the stamp of the previous round while no cut is set, so a date found afterwards
        // can come only from this print.
        exec(QStringLiteral("UPDATE 报销单表 SET 凭证打印日期 = NULL WHERE 报销单ID = ?"), {f});
        boxes.clear();
        testsupport::Printouts printouts;
        db::faults::cutAtStatement(n);
        w.Command1->click();
        // The cut is lifted before the stamp is read, or the reading itself could be hit.
        db::faults::cutAtStatement(0);
        const bool failed = boxes.join(u'\n').contains(QStringLiteral("连接已中断"));
        EXPECT_TRUE(failed) << "a cut statement went unreported";
        // Printed or not, a voucher whose failure was shown is not marked as
        // printed; only the stamp's own statements come after the paper.
        EXPECT_EQ(stamp(f), "-");
        const bool printed = printouts.documents().size() == 1;
        // Once losing one statement leaves the paper printed, losing a later one must too. A gap
        // would mean that work needed for the page is done after printing.
        if (printedFrom && !printed) ADD_FAILURE() << "printed with statement " << *printedFrom << " cut but not with this one";
        if (printed && !printedFrom) printedFrom = n;
    }
    // The stamp kept by a COMMIT whose answer was lost is read back: the
    // print ends as the uncut one did, with no box.
    ASSERT_FALSE(commits.isEmpty());
    for (int n : commits) {
        SCOPED_TRACE(testing::Message() << "the answer to the COMMIT at statement " << n << " lost");
        exec(QStringLiteral("UPDATE 报销单表 SET 凭证打印日期 = NULL WHERE 报销单ID = ?"), {f});
        boxes.clear();
        testsupport::Printouts printouts;
        // Here the commit reaches the database and just its answer is lost, unlike the cuts above.
        // The stamp is therefore stored, and the user must not be told of a failure.
        db::faults::cutAtStatement(n, db::faults::Cut::AnswerLost);
        w.Command1->click();
        db::faults::cutAtStatement(0);
        EXPECT_EQ(boxes, QStringList{});
        EXPECT_EQ(stamp(f), stamped);
        EXPECT_EQ(printouts.documents().size(), 1);
    }
    platform::setMsgBoxHandler({});
}
