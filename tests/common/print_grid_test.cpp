/*
 * Prints small grids through Module1::PrintGrid onto a drawer that records each text and line
 * instead of printing it, and compares the records with positions the tests work out themselves in
 * twips. A test fills the grid first, then sets the page size where it matters, prints, and only
 * then reads the recorded pages. The expected positions rest on the same font measurements the
 * recording drawer gives, so no fixed text widths are written down. The paging arithmetic of
 * Module1::PageGrid is also tested alone, without a grid or a drawer.
 */
#include <QDate>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <optional>

#include "common/print_grid.h"
#include "common/session.h"
#include "support/harness.h"
#include "support/platform_fakes.h"
#include "values/values.h"

using platform::GridModel;
using platform::PageText;
using platform::PrintedPage;
using platform::PrintFont;
using platform::RecordingPageDrawer;
using platform::ScaleMode;

namespace {

// Expected positions are summed in another order than the printed ones, so they may differ in the
// last bits; a millionth of a twip absorbs that and no real shift.
constexpr double kTol = 1e-6;
constexpr double kRow = 300;  // row pitch of the test grids, twips
// Stands for two things in the expectations: the inset of a text from the edge of its column, and
// the extra height each row is reckoned with when rows are shared out over pages (300 + 45 = 345).
constexpr double kPad = 45;
const QString kOrg = QStringLiteral("某某物业管理有限公司");
const QString kTitle = QStringLiteral("合同付款清单");
const QString kSubtitle = QStringLiteral("合同编号HT-2024-001 截至日期2024-05-31");
// The trailing blanks matter: the text is looked up by exact match, and its full width goes into
// the expected x, so trimming it would move the expectation.
const QString kSignOff = QStringLiteral("审核                制单              ");

PrintFont titleFont(bool bold) {
    PrintFont f;
    f.name = QStringLiteral("宋体");
    f.size = 16;
    f.bold = bold;
    return f;
}
PrintFont bodyFont() {
    PrintFont f;
    f.name = QStringLiteral("宋体");
    f.size = 10.5;
    return f;
}
// Measures on a drawer of its own, so the font of the printer under test stays as the report left
// it.
double lineHeight(const PrintFont& f) {
    RecordingPageDrawer d;
    d.setFont(f);
    return d.textHeight();
}
double widthOf(const PrintFont& f, const QString& text) {
    RecordingPageDrawer d;
    d.setFont(f);
    return d.textWidth(text);
}

// Keeps the order of drawing, which lets a test index equal texts by column. Callers that take
// value(0) get a default PageText when there is no match, rather than reading past the end of an
// empty list.
QList<PageText> textsOf(const PrintedPage& page, const QString& text) {
    QList<PageText> out;
    for (const auto& t : page.texts)
        if (t.text == text) out.append(t);
    return out;
}

// The end points are compared in order, so a line drawn from right to left or from bottom to top
// does not match one given the other way round.
bool hasLine(const PrintedPage& page, double x1, double y1, double x2, double y2) {
    return std::any_of(page.lines.begin(), page.lines.end(), [&](const platform::PageLine& l) {
        return std::abs(l.x1 - x1) < kTol && std::abs(l.y1 - y1) < kTol && std::abs(l.x2 - x2) < kTol &&
               std::abs(l.y2 - y2) < kTol;
    });
}

// The y of every horizontal line that spans exactly the column from x to
// x + w, top to bottom.
QList<double> topEdges(const PrintedPage& page, double x, double w, double from) {
    // Equal heights are kept, not folded into one: an edge drawn twice makes the list longer and
    // fails the comparison. The lower limit `from` leaves out lines above it, such as the top of
    // the header row.
    QList<double> ys;
    for (const auto& l : page.lines)
        if (std::abs(l.y1 - l.y2) < kTol && std::abs(l.x1 - x) < kTol && std::abs(l.x2 - x - w) < kTol &&
            l.y1 >= from - kTol)
            ys.append(l.y1);
    std::sort(ys.begin(), ys.end());
    return ys;
}

// The size check comes first because the loop indexes both lists. A failed ASSERT leaves only this
// helper; the calling test goes on.
void expectListNear(const QList<double>& actual, const QList<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], kTol) << "at " << i;
}

// A printer that fails while drawing the second page, or refuses the finished
// document.
class FailingPrinter : public RecordingPageDrawer {
public:
    // The two moments differ in what is left behind: on the second page a document is still being
    // drawn, while at the end all pages are done and only the handing over fails.
    enum class Fails { OnSecondPage, AtEnd };
    explicit FailingPrinter(Fails f) : fails_(f) {}

protected:
    // The first page must get through, so the error waits until page() is 2; a document of one
    // page would never set it off.
    QSizeF printableDots(QPageLayout::Orientation o) const override {
        if (fails_ == Fails::OnSecondPage && page() == 2) throw platform::PrintError(QStringLiteral("打印机脱机"));
        return RecordingPageDrawer::printableDots(o);
    }
    // Throws before the base class sees the pages, so a refused document is not recorded and
    // documents() stays empty.
    void deliver(const QList<PrintedPage>& pages) override {
        if (fails_ == Fails::AtEnd) throw platform::PrintError(QStringLiteral("打印机拒绝了文档"));
        RecordingPageDrawer::deliver(pages);
    }

private:
    Fails fails_;
};

class PrintGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The session outlives the test, so the name is put aside here and given back in TearDown;
        // otherwise later tests would run under this organisation.
        savedOrg_ = session().SessionOrgName;
        session().SessionOrgName = kOrg;
    }
    void TearDown() override { session().SessionOrgName = savedOrg_; }

    // A fresh grid: header texts "列0", "列1", ... over columns of the given
    // widths, then the body rows.
    void setTable(const QList<int>& widths, const QList<QStringList>& body) {
        // A new grid each time, so that alignments, merged columns and texts set for an earlier
        // case cannot carry over into the next one.
        grid = std::make_unique<GridModel>();
        grid->setFontName(QStringLiteral("宋体"));
        grid->setFontSize(10.5);
        grid->setCols(int(widths.size()));
        // Row 0 is the header, hence one row more than the body has; body row i lands in grid row
        // i + 1.
        grid->setRows(int(body.size()) + 1);
        // The one call with -1 has to cover all rows: the expected positions take kRow for the
        // header and the body alike.
        grid->setRowHeight(-1, int(kRow));
        for (int j = 0; j < widths.size(); ++j) {
            grid->setColWidth(j, widths[j]);
            grid->setTextMatrix(0, j, QStringLiteral("列%1").arg(j));
        }
        for (int i = 0; i < body.size(); ++i)
            for (int j = 0; j < body[i].size(); ++j) grid->setTextMatrix(i + 1, j, body[i][j]);
    }
    // Rows "行1".."行n" in column 0 and amounts in column 1.
    void setNumberedRows(int n) {
        // With n = 0 the body stays empty and the grid is left with its header row alone, which is
        // how a table without data is made. The widths add up to 3500, the table width the paging
        // test reckons with.
        QList<QStringList> body;
        for (int i = 1; i <= n; ++i) body.append({QStringLiteral("行%1").arg(i), QStringLiteral("%1.00").arg(i)});
        setTable({2000, 1500}, body);
    }

    // Makes the page of `d` just long enough for `rows` body rows a page,
    // reserving what the report reserves for its title block and footer.
    static void pageHolding(RecordingPageDrawer& d, int rows, bool subtitle = true, bool signOff = true,
                            double widthMm = 210) {
        // The subtitle and signOff given here must agree with those given to the report, since
        // each changes the reserved height: two body lines for a subtitle, and a third footer line
        // for the sign-off.
        const double hb = lineHeight(bodyFont());
        const double reserved = 1.5 * lineHeight(titleFont(true)) + lineHeight(titleFont(false)) +
                                (subtitle ? 2 * hb : 0) + (signOff ? 3 : 2) * hb + 4 * hb;
        // One slot more than the body rows, because the header takes one, and half a slot on top
        // to keep clear of the rounding limit. For 4 rows that is 5 * 345 + 172.5 = 1897.5, and
        // divided by 345 this gives 5 slots whichever way it is rounded.
        const double height = reserved + (rows + 1) * (kRow + kPad) + (kRow + kPad) / 2;
        // A twip is 1/1440 inch and an inch is 25.4 mm.
        d.setPageSizeMm({widthMm, height / 1440 * 25.4});
    }

    // Names no drawer, so the pages arrive in `printer`. A grid must have been set before, as the
    // pointer is dereferenced here.
    void print(const QString& subtitle = kSubtitle, bool signOff = true, int omitted = 0) {
        Module1::PrintGrid(*grid, ScaleMode::Twips, kTitle, subtitle, signOff, omitted);
    }

    // The page geometry of the report, in twips.
    double W() const { return printer.scaleWidth(); }
    double H() const { return printer.scaleHeight(); }
    static double hb() { return lineHeight(bodyFont()); }
    // The title starts half a title line below the organisation and is one line high, so it ends
    // at 1.5 lines; one more line of space gives 2.5. The subtitle starts here.
    static double y0() { return lineHeight(titleFont(true)) + 2.5 * lineHeight(titleFont(false)); }
    // A subtitle takes its own line and a blank one after it; without it only the blank line is
    // left, so the table moves up by one body line.
    static double headerTop(bool subtitle) { return y0() + (subtitle ? 2 : 1) * hb(); }
    // Rows are drawn 300 apart. The 45 added to a row counts only in working out how many fit on a
    // page, not in where they stand.
    static double bodyTop(bool subtitle = true) { return headerTop(subtitle) + kRow; }
    // Where the text of the body row at page position k starts, vertically.
    static double rowTextY(int k) { return bodyTop() + (k - 1) * kRow + (kRow - hb()) / 2; }

    // Keeps its records until they are cleared, so tests that print several cases clear them first
    // and then look at pages of the current case only.
    testsupport::Printouts printer;
    // Null until setTable or setNumberedRows has run.
    std::unique_ptr<GridModel> grid;

private:
    QString savedOrg_;
};

TEST(PageGrid, RowSlotsRoundBothOperandsHalfToEvenThenTruncate) {
    struct Case {
        double bodyHeight, rowHeight;
        int rowSlots;
    };
    // The row height gets its 45 before it is rounded: 299.5 + 45 = 344.5 goes to the even 344,
    // and 688 / 344 = 2, where 345 would give 1. Likewise 689.5 goes up to 690; cut to 689 it
    // would lose a slot.
    const Case cases[] = {
        {690.5, 300, 2},    // 690 / 345: a page holds one row
        {689.5, 300, 2},    // 690 / 345
        {1034.5, 300, 2},   // 1034 / 345, not 1035
        {1035.5, 300, 3},   // 1036 / 345
        {688, 299.5, 2},    // 688 / 344, not 688 / 345
        {344, 300, 0},
        {-300, 300, 0},     // truncated toward zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bodyHeight << " / " << c.rowHeight);
        EXPECT_EQ(Module1::PageGrid(c.bodyHeight, c.rowHeight, 1).rowSlots, c.rowSlots);
    }
}

TEST(PageGrid, PageCountFromRowSlotsAndBodyRows) {
    struct Case {
        int rowSlots, bodyRows, pageCount;
    };
    // The header uses one slot of each page, so R slots hold R - 1 body rows and the count is n /
    // (R - 1) rounded up: 9 rows at 4 a page need 3 pages. With R = 1 that divisor would be zero,
    // and the answer is 0 pages.
    const Case cases[] = {
        {5, 1, 1}, {5, 4, 1}, {5, 5, 2}, {5, 8, 2}, {5, 9, 3}, {2, 3, 3},
        {1, 3, 0},  // a page holds no row: nothing to page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "R " << c.rowSlots << ", n " << c.bodyRows);
        // The body height is an exact multiple of 345, so rounding plays no part and the slots
        // come out as the case states them.
        EXPECT_EQ(Module1::PageGrid(c.rowSlots * (kRow + kPad), kRow, c.bodyRows).pageCount, c.pageCount);
    }
}

TEST_F(PrintGridTest, BodyRowsArePagedWithHeadAndFooterOnEveryPage) {
    struct Case {
        int rows;
        QList<int> rowsPerPage;
    };
    // A page holds 4 rows (R = 5): n = R - 1, n = R, n = 2 (R - 1).
    const Case cases[] = {{4, {4}}, {5, {4, 1}}, {8, {4, 4}}};
    const QString date = QStringLiteral("打印日期 ") + values::formatDate(QDate::currentDate());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows");
        printer.clearRecords();
        setNumberedRows(c.rows);
        pageHolding(printer, 4);
        print();

        const int m = int(c.rowsPerPage.size());
        ASSERT_EQ(printer.pageCount(), m);
        // The table, 2000 + 1500 wide, is centred on the page, so the free width is halved on
        // either side.
        const double T = 3500, L = (W() - T) / 2;
        // Runs on across the pages without a reset: with 5 rows the second page must open with row
        // 5 at its first position, so a row lost or repeated at the page break is noticed.
        int row = 0;
        for (int p = 0; p < m; ++p) {
            SCOPED_TRACE(testing::Message() << "page " << p + 1);
            const PrintedPage& page = printer.pageAt(p);
            for (const QString& t : {kOrg, kTitle, kSubtitle, QStringLiteral("列0"), QStringLiteral("列1"), date})
                EXPECT_EQ(textsOf(page, t).size(), 1) << t.toStdString();

            // Counts every body row on the page, not only those looked up below, so a row that
            // also spilled onto a wrong page would show.
            int bodyTexts = 0;
            for (const auto& t : page.texts) bodyTexts += t.text.startsWith(QStringLiteral("行"));
            EXPECT_EQ(bodyTexts, c.rowsPerPage[p]);
            for (int k = 1; k <= c.rowsPerPage[p]; ++k) {
                const auto hits = textsOf(page, QStringLiteral("行%1").arg(++row));
                ASSERT_EQ(hits.size(), 1);
                EXPECT_NEAR(hits[0].y, rowTextY(k), kTol);
            }

            // The footer stands under the page's last row, the page line at
            // the foot of the page.
            const double rule = bodyTop() + c.rowsPerPage[p] * kRow;
            // On a last page that is not full the rule moves up with the rows: with 5 rows, page 2
            // has it one row below the header. The page line does not follow it but keeps to the
            // foot.
            EXPECT_TRUE(hasLine(page, L, rule, L + T, rule));
            EXPECT_NEAR(textsOf(page, date).value(0).y, rule + hb(), kTol);
            const auto pageLine = textsOf(page, QStringLiteral("第%1页 共%2页").arg(p + 1).arg(m));
            ASSERT_EQ(pageLine.size(), 1);
            EXPECT_NEAR(pageLine[0].y, H() - hb(), kTol);
        }
    }
}

TEST_F(PrintGridTest, PageLayoutWithAndWithoutSubtitleAndSignOff) {
    struct Case {
        QString subtitle;
        bool signOff;
    };
    const Case cases[] = {{kSubtitle, true}, {QString(), false}};
    const QString date = QStringLiteral("打印日期 ") + values::formatDate(QDate::currentDate());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "subtitle " << !c.subtitle.isEmpty() << ", sign-off " << c.signOff);
        printer.clearRecords();
        setTable({2000, 3000, 1000}, {{"a", "b", "c"}, {"d", "e", "f"}});
        print(c.subtitle, c.signOff);
        ASSERT_EQ(printer.pageCount(), 1);
        const PrintedPage& page = printer.pageAt(0);
        const double T = 6000, L = (W() - T) / 2, hb = lineHeight(bodyFont());
        const double h16b = lineHeight(titleFont(true)), h16 = lineHeight(titleFont(false));
        // Measured in the font recorded with the text, since the report changes fonts between the
        // title block and the table.
        auto centre = [](const PageText& t) { return t.x + widthOf(t.font, t.text) / 2; };

        // Title block: organisation bold, title regular, both 16 pt and centred.
        const PageText org = textsOf(page, kOrg).value(0);
        EXPECT_EQ(org.y, 0);
        EXPECT_TRUE(org.font.bold);
        EXPECT_EQ(org.font.size, 16);
        EXPECT_NEAR(centre(org), W() / 2, kTol);
        const PageText title = textsOf(page, kTitle).value(0);
        EXPECT_NEAR(title.y, h16b + h16 / 2, kTol);
        EXPECT_FALSE(title.font.bold);
        EXPECT_EQ(title.font.size, 16);
        EXPECT_NEAR(centre(title), W() / 2, kTol);
        if (c.subtitle.isEmpty()) {
            // The total of 13 texts is what shows that neither an empty subtitle nor the sign-off
            // line was drawn.
            EXPECT_EQ(page.texts.size(), 2 + 3 + 6 + 2);  // title block, header, body, date and page line
        } else {
            const PageText sub = textsOf(page, c.subtitle).value(0);
            EXPECT_NEAR(sub.y, y0(), kTol);
            EXPECT_EQ(sub.font.size, 10.5);
            EXPECT_NEAR(centre(sub), W() / 2, kTol);
        }

        // Header row: ruled on top, left edges reaching 45 into the body,
        // right edge on the last column, texts centred in their columns.
        const double yH = headerTop(!c.subtitle.isEmpty()), yB = yH + kRow;
        const double x[] = {L, L + 2000, L + 5000}, w[] = {2000, 3000, 1000};
        for (int j = 0; j < 3; ++j) {
            EXPECT_TRUE(hasLine(page, x[j], yH, x[j] + w[j], yH));
            EXPECT_TRUE(hasLine(page, x[j], yH, x[j], yH + kRow + kPad));
            const PageText head = textsOf(page, QStringLiteral("列%1").arg(j)).value(0);
            EXPECT_NEAR(centre(head), x[j] + w[j] / 2, kTol);
            EXPECT_NEAR(head.y, yH + (kRow - hb) / 2, kTol);
        }
        EXPECT_TRUE(hasLine(page, L + T, yH, L + T, yH + kRow));
        EXPECT_TRUE(hasLine(page, L + T, yB, L + T, yB + kRow));  // body rows too
        const PageText e = textsOf(page, QStringLiteral("e")).value(0);
        // The text of the second column in the second body row, so both the column offset and the
        // row pitch enter into its position.
        EXPECT_NEAR(e.x, x[1] + kPad, kTol);
        EXPECT_NEAR(e.y, yB + kRow + (kRow - hb) / 2, kTol);

        // Footer: rule under the last row, the date ending at the table's
        // right edge, the sign-off line, the page line centred at the foot.
        const double rule = yB + 2 * kRow;
        EXPECT_TRUE(hasLine(page, L, rule, L + T, rule));
        const PageText d = textsOf(page, date).value(0);
        EXPECT_NEAR(d.x + widthOf(d.font, date), L + T, kTol);
        EXPECT_NEAR(d.y, rule + hb, kTol);
        const auto signOff = textsOf(page, kSignOff);
        if (c.signOff) {
            ASSERT_EQ(signOff.size(), 1);
            // Dividing by 2.5 instead of 2 sets the line left of the centre: with 1000 twips to
            // spare it starts at 400, not 500. It shares its height with the date, which ends at
            // the table's right edge.
            EXPECT_NEAR(signOff[0].x, (W() - widthOf(bodyFont(), kSignOff)) / 2.5, kTol);
            EXPECT_NEAR(signOff[0].y, rule + hb, kTol);
        } else {
            EXPECT_TRUE(signOff.isEmpty());
        }
        const PageText pageLine = textsOf(page, QStringLiteral("第1页 共1页")).value(0);
        EXPECT_NEAR(pageLine.y, H() - hb, kTol);
        EXPECT_NEAR(centre(pageLine), W() / 2, kTol);
    }
}

TEST_F(PrintGridTest, TableWiderThanThePageAsksFirst) {
    // 254 mm is 14400 twips wide.
    struct Case {
        // Both columns get this width, so the table is twice as wide: 2 * 8200 = 16400 on a page
        // of 14400 leaves (14400 - 16400) / 2 = -1000 as its left edge.
        int colWidth;
        std::optional<platform::Answer> answer;
        bool printed;
        double left;
    };
    // Yes means the user wants to change the printer settings first, so nothing is printed; No
    // prints the table as it is. Without an answer in the case, no box is expected.
    const Case cases[] = {
        {7200, std::nullopt, true, 0},         // exactly as wide: no question
        {8200, platform::Answer::Yes, false, 0},
        {8200, platform::Answer::No, true, -1000},  // overhangs both sides alike
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colWidth);
        printer.clearRecords();
        // A known font before printing, so that the check further down can tell whether a printing
        // called off at the question has left the font changed.
        printer.setFont(PrintFont());
        printer.setPageSizeMm({254, 297});
        setTable({c.colWidth, c.colWidth}, {{"1", "2"}});
        testsupport::Boxes boxes;
        if (c.answer)
            boxes.expect(QStringLiteral("纸张宽度不够，请设置更宽的纸张或把纸张改成横向打印\n是否要修改打印设置？"),
                         *c.answer);
        print();
        if (c.answer) {
            ASSERT_EQ(boxes.shown().size(), 1);
            EXPECT_EQ(boxes.shown()[0].buttons, platform::Buttons::YesNo);
        }

        if (!c.printed) {
            EXPECT_TRUE(printer.documents().isEmpty());
            EXPECT_FALSE(printer.documentOpen());
            EXPECT_EQ(printer.font(), PrintFont());
            // No page was recorded, so there are no lines to measure.
            continue;
        }
        ASSERT_EQ(printer.pageCount(), 1);
        double minX = 1e9, maxX = -1e9;
        for (const auto& l : printer.pageAt(0).lines) {
            minX = std::min({minX, l.x1, l.x2});
            maxX = std::max({maxX, l.x1, l.x2});
        }
        EXPECT_NEAR(minX, c.left, kTol);
        EXPECT_NEAR(maxX, 14400 - c.left, kTol);
    }
}

TEST_F(PrintGridTest, OmittedColumnsAreNeitherPrintedNorCounted) {
    setTable({1000, 1200, 1400, 1600, 1800}, {{"a0", "a1", "a2", "a3", "a4"}, {"b0", "b1", "b2", "b3", "b4"}});
    // The 2 drops columns from the right: columns 3 and 4 go and column 2 becomes the last one
    // printed.
    print(kSubtitle, true, 2);
    ASSERT_EQ(printer.pageCount(), 1);
    const PrintedPage& page = printer.pageAt(0);
    for (const char* t : {"列3", "列4", "a3", "a4", "b3", "b4"}) EXPECT_TRUE(textsOf(page, QString::fromUtf8(t)).isEmpty()) << t;
    for (const char* t : {"列2", "a2", "b2"}) EXPECT_EQ(textsOf(page, QString::fromUtf8(t)).size(), 1) << t;

    // The sum of the three printed widths, 1000 + 1200 + 1400. Were the omitted ones still
    // counted, the table would be 7000 wide and start further left.
    const double T = 3600, L = (W() - T) / 2;
    double minX = 1e9, maxX = -1e9;
    for (const auto& l : page.lines) {
        minX = std::min({minX, l.x1, l.x2});
        maxX = std::max({maxX, l.x1, l.x2});
    }
    EXPECT_NEAR(minX, L, kTol);
    EXPECT_NEAR(maxX, L + T, kTol);
    for (int k = 1; k <= 2; ++k) {
        const double y = bodyTop() + (k - 1) * kRow;
        // The closing edge has to move to the last printed column; at the grid's own last column
        // it would stand apart from the table.
        EXPECT_TRUE(hasLine(page, L + T, y, L + T, y + kRow)) << "right edge of row " << k;
    }
}

TEST_F(PrintGridTest, OnlyAlignment7PutsBodyTextsRightHeadersAlwaysCentred) {
    setTable({1500, 1500, 1500, 1500}, {{"12.50", "12.50", "12.50", "12.50"}});
    const int alignments[] = {platform::AlignRightCenter, platform::AlignCenterCenter, platform::AlignGeneral,
                              platform::AlignRightTop};
    for (int j = 0; j < 4; ++j) grid->setColAlignment(j, alignments[j]);
    print();
    const PrintedPage& page = printer.pageAt(0);
    const double L = (W() - 6000) / 2, tw = widthOf(bodyFont(), QStringLiteral("12.50"));
    const auto texts = textsOf(page, QStringLiteral("12.50"));
    ASSERT_EQ(texts.size(), 4);
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(testing::Message() << "alignment " << alignments[j]);
        const double x = L + 1500 * j;
        // Only the first column, set to AlignRightCenter, ends 45 before its right edge. The
        // others start 45 after the left edge, AlignRightTop included, although its name says
        // right. Indexing by j relies on the cells of the row being drawn from left to right.
        EXPECT_NEAR(texts[j].x, j == 0 ? x + 1500 - tw - kPad : x + kPad, kTol);
        const PageText head = textsOf(page, QStringLiteral("列%1").arg(j)).value(0);
        EXPECT_NEAR(head.x + widthOf(bodyFont(), head.text) / 2, x + 750, kTol);
    }
}

TEST_F(PrintGridTest, MergedColumnDrawsRunsOfEqualCellsOnce) {
    // Column 0 is not merged, so its equal texts stay apart; column 1, the
    // last, merges A A A and the C C that reaches the last row, but not the
    // two empty cells.
    setTable({1500, 2000}, {{"同", "A"}, {"同", "A"}, {"同", "A"}, {"同", "B"}, {"同", ""}, {"同", ""},
                            {"同", "C"}, {"同", "C"}});
    grid->setMergeCol(1, true);
    print();
    ASSERT_EQ(printer.pageCount(), 1);
    const PrintedPage& page = printer.pageAt(0);
    const double L = (W() - 3500) / 2, x1 = L + 1500, yB = bodyTop(), h = hb();
    auto top = [&](int k) { return yB + (k - 1) * kRow; };

    // One text for each row: equal neighbours are joined only in a column that has merging
    // switched on.
    EXPECT_EQ(textsOf(page, QStringLiteral("同")).size(), 8);
    struct Run {
        QString text;
        int start, end;
    };
    for (const Run& run : {Run{"A", 1, 3}, Run{"B", 4, 4}, Run{"C", 7, 8}}) {
        SCOPED_TRACE(run.text.toStdString());
        const auto hits = textsOf(page, run.text);
        ASSERT_EQ(hits.size(), 1);
        // A run is treated as one tall cell: the three A's span 900 twips, and their single text
        // is centred in that height, not in the first row.
        const double span = (run.end - run.start + 1) * kRow;
        EXPECT_NEAR(hits[0].y, top(run.start) + (span - h) / 2, kTol);
        EXPECT_NEAR(hits[0].x, x1 + kPad, kTol);
        EXPECT_TRUE(hasLine(page, x1, top(run.start), x1, top(run.start) + span));
        EXPECT_TRUE(hasLine(page, x1 + 2000, top(run.start), x1 + 2000, top(run.start) + span));
    }
    // Cells begin at positions 1, 4, 5, 6 and 7; the footer rule closes C.
    expectListNear(topEdges(page, x1, 2000, yB), {top(1), top(4), top(5), top(6), top(7)});
    // The rule at position 9, just under the eighth row, spans the whole table of 3500. The list
    // of top edges takes only lines exactly 2000 wide, so the rule is not among them.
    EXPECT_TRUE(hasLine(page, L, top(9), L + 3500, top(9)));
}

TEST_F(PrintGridTest, MergedRunBrokenByAPageEndIsDrawnOnBothPages) {
    // Four rows a page: the run of five A's has two cells on page 1 and three
    // on page 2.
    setTable({1500, 2000}, {{"1", "X"}, {"2", "Y"}, {"3", "A"}, {"4", "A"}, {"5", "A"}, {"6", "A"}, {"7", "A"},
                            {"8", "B"}});
    grid->setMergeCol(1, true);
    pageHolding(printer, 4);
    print();
    ASSERT_EQ(printer.pageCount(), 2);
    const double x1 = (W() - 3500) / 2 + 1500, yB = bodyTop(), h = hb();
    auto top = [&](int k) { return yB + (k - 1) * kRow; };

    // The page is counted from 0 as in pageAt, start and end from 1 as positions on that page, so
    // the run begins again at 1 on the second page.
    struct PageRun {
        int page, start, end;
        QList<double> cellTops;
    };
    for (const PageRun& r : {PageRun{0, 3, 4, {top(1), top(2), top(3)}}, PageRun{1, 1, 3, {top(1), top(4)}}}) {
        SCOPED_TRACE(testing::Message() << "page " << r.page + 1);
        const PrintedPage& page = printer.pageAt(r.page);
        const auto hits = textsOf(page, QStringLiteral("A"));
        ASSERT_EQ(hits.size(), 1);
        // Each page centres the text in its own part of the run: over two rows, 600 twips, on the
        // first page and over three, 900, on the second.
        EXPECT_NEAR(hits[0].y, top(r.start) + ((r.end - r.start + 1) * kRow - h) / 2, kTol);
        EXPECT_TRUE(hasLine(page, x1, top(r.start), x1, top(r.end + 1)));
        expectListNear(topEdges(page, x1, 2000, yB), r.cellTops);
    }
    EXPECT_EQ(textsOf(printer.pageAt(1), QStringLiteral("B")).size(), 1);
}

TEST_F(PrintGridTest, EveryCellTextIsCutAtItsOwnCellAndThePage) {
    // Texts far wider than their columns: a left-aligned body text, a
    // right-aligned amount that would start inside the column to its left, a
    // centred header overhanging both neighbours, a merged run over two rows,
    // and a title wider than the page.
    const QString left = QString(40, QChar(u'左'));
    const QString amount = QString(60, u'8') + QStringLiteral(".00");
    const QString head = QString(30, QChar(u'头'));
    const QString merged = QString(30, QChar(u'并'));
    setTable({1500, 1500, 1500}, {{left, amount, merged}, {"短", "1.00", merged}});
    // Set after setTable, which fills the header row with its own texts and would overwrite this
    // one.
    grid->setTextMatrix(0, 1, head);
    grid->setColAlignment(1, platform::AlignRightCenter);
    grid->setMergeCol(2, true);
    // Called directly because the fixture's print always passes the ordinary title.
    Module1::PrintGrid(*grid, ScaleMode::Twips, QString(80, QChar(u'题')), kSubtitle, true, 0);
    ASSERT_EQ(printer.pageCount(), 1);
    const PrintedPage& page = printer.pageAt(0);

    const double L = (W() - 4500) / 2, yH = headerTop(true), yB = bodyTop();
    const QRectF pageRect(0, 0, W(), H());
    const struct {
        QString text;
        QRectF cell;
    } cases[] = {
        {head, QRectF(L + 1500, yH, 1500, kRow)},
        {left, QRectF(L, yB, 1500, kRow)},
        {amount, QRectF(L + 1500, yB, 1500, kRow)},
        {merged, QRectF(L + 3000, yB, 1500, 2 * kRow)},
    };
    const auto inside = [](const QRectF& outer, const QRectF& inner) {
        return inner.left() >= outer.left() - kTol && inner.right() <= outer.right() + kTol &&
               inner.top() >= outer.top() - kTol && inner.bottom() <= outer.bottom() + kTol;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(8).toStdString());
        const auto hits = textsOf(page, c.text);
        ASSERT_EQ(hits.size(), 1);
        // It is the clip that must lie in the cell, not the text: words this long may run on
        // beyond the edge as long as nothing is shown there. For the merged run the cell is two
        // rows high.
        EXPECT_TRUE(inside(c.cell, hits[0].clip)) << "clip " << hits[0].clip.left() << ".." << hits[0].clip.right();
        // An empty clip inside the cell would pass the check above while showing nothing of the
        // text.
        EXPECT_FALSE(hits[0].clip.isEmpty());
    }
    // Covers the texts that belong to no cell as well, among them the title that is wider than the
    // page.
    for (const PageText& t : page.texts) {
        SCOPED_TRACE(t.text.left(8).toStdString());
        EXPECT_TRUE(inside(pageRect, t.clip));
    }
}

TEST_F(PrintGridTest, ATextTooWideForItsCellIsSetSmallerAndOnlyEverCutAtItsEnd) {
    // An amount a little wider than its column prints whole in a smaller
    // size; words too long even in the smallest size keep their start.
    const QString amount = QStringLiteral("1234567.89");
    const QString head = QString(30, QChar(u'头'));
    const QString left = QString(40, QChar(u'左'));
    setTable({1500, 1000}, {{left, amount}});
    grid->setTextMatrix(0, 0, head);
    grid->setColAlignment(1, platform::AlignRightCenter);
    // Guards the test itself: if the amount fitted into 1000 - 2 * 45 = 910 twips at the normal
    // size, there would be nothing to make smaller and the checks below would prove nothing.
    ASSERT_GT(widthOf(bodyFont(), amount), 1000 - 2 * kPad);
    const QString title = QString(120, QChar(u'题'));
    Module1::PrintGrid(*grid, ScaleMode::Twips, title, kSubtitle, true, 0);
    ASSERT_EQ(printer.pageCount(), 1);
    const PrintedPage& page = printer.pageAt(0);
    const double L = (W() - 2500) / 2;

    const auto hits = textsOf(page, amount);
    ASSERT_EQ(hits.size(), 1);
    const PageText& a = hits[0];
    EXPECT_LT(a.font.size, 10.5);
    EXPECT_GE(a.font.size, platform::kSmallestTextSize);
    // The smaller text is still right-aligned: it ends 45 before the table's right edge. Together
    // with the two clip checks this shows that no digit is cut off.
    EXPECT_NEAR(a.x + widthOf(a.font, amount), L + 2500 - kPad, 0.5);
    EXPECT_GE(a.x, a.clip.left() - kTol);
    EXPECT_LE(a.x + widthOf(a.font, amount), a.clip.right() + kTol);

    // Both stand in the first column, one as header and one as body text. A header is otherwise
    // centred, but one too long even in the smallest size starts at the left inset like a body
    // text, so that its beginning stays readable.
    for (const QString& words : {head, left}) {
        SCOPED_TRACE(words.left(4).toStdString());
        const auto w = textsOf(page, words);
        ASSERT_EQ(w.size(), 1);
        EXPECT_DOUBLE_EQ(w[0].font.size, platform::kSmallestTextSize);
        EXPECT_NEAR(w[0].x, L + kPad, 0.5);
        EXPECT_NEAR(w[0].clip.left(), L, 0.5);
    }
    const auto t = textsOf(page, title);
    ASSERT_EQ(t.size(), 1);
    EXPECT_DOUBLE_EQ(t[0].font.size, platform::kSmallestTextSize);
    // The title has no cell and so no inset: when it is too wide for the page it starts at the
    // very edge instead of at a negative x.
    EXPECT_NEAR(t[0].x, 0, kTol);
}

TEST_F(PrintGridTest, NothingPrintableSaysWhyAndPrintsNothing) {
    struct Case {
        const char* what;
        int bodyRows;
        double pageHeightMm;
        QString box;
    };
    // The first case fails for want of rows, on an ordinary page. In the second, 40 mm is about
    // 2268 twips, which the title block and footer use up before the header and one row find room.
    const Case cases[] = {
        {"header row only", 0, 297, QStringLiteral("表格中没有数据，没有可打印的内容。")},
        {"page too short for one row", 3, 40,
         QStringLiteral("纸张高度不够，每页连一行数据也打印不下，请设置更长的纸张或把纸张改成纵向打印。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        printer.clearRecords();
        setNumberedRows(c.bodyRows);
        printer.setPageSizeMm({210, c.pageHeightMm});
        testsupport::Boxes boxes;
        boxes.expect(c.box);
        print();
        EXPECT_TRUE(printer.documents().isEmpty());
        EXPECT_FALSE(printer.documentOpen());
    }
}

TEST_F(PrintGridTest, FailureIsShownAndNothingReachesThePrinter) {
    struct Case {
        const char* what;
        // Without a value the case uses the plain drawer, so the error comes from the report's own
        // reading of the grid and not from the printer.
        std::optional<FailingPrinter::Fails> fails;
        int omitted;
        QString box;
        int killed;
    };
    // Only the failure in the middle of drawing is expected to kill a document. An omitted count
    // of -1 asks for more columns than the grid has, and that error too must end in a box instead
    // of leaving PrintGrid.
    const Case cases[] = {
        {"printer fails on page 2", FailingPrinter::Fails::OnSecondPage, 0, QStringLiteral("打印失败：打印机脱机"), 1},
        {"printer refuses the document", FailingPrinter::Fails::AtEnd, 0, QStringLiteral("打印失败：打印机拒绝了文档"), 0},
        {"grid has no such column", std::nullopt, -1, QStringLiteral("打印失败：Subscript out of range"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailingPrinter failing(c.fails.value_or(FailingPrinter::Fails::AtEnd));
        RecordingPageDrawer plain;
        RecordingPageDrawer& target = c.fails ? static_cast<RecordingPageDrawer&>(failing) : plain;
        // Six rows at four a page make two pages, which the failure on the second page needs in
        // order to happen at all.
        setNumberedRows(6);
        pageHolding(target, 4);
        testsupport::Boxes boxes;
        boxes.expect(c.box);
        // The drawer under test is passed in explicitly; the fixture's own printer takes no part
        // here.
        Module1::PrintGrid(*grid, ScaleMode::Twips, kTitle, kSubtitle, true, c.omitted, target);
        EXPECT_TRUE(target.documents().isEmpty());
        EXPECT_FALSE(target.documentOpen());
        EXPECT_EQ(target.killedCount(), c.killed);
    }
}

}  // namespace
