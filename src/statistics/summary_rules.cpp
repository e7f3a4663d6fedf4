/*
 * Builds the summary by department, counterparty or type, and the list of contracts behind one of
 * its rows. Both queries take their joins and filters from SummaryConditions::fromWhere, so a
 * drill-down sees the same selection as the summary. Summary groups are written to a grid as text,
 * and groupKeyOf and categoryOf turn such cell texts back into a condition for detailContracts.
 * Values travel in a bind list that must grow in the same order as the question marks in the SQL.
 */
#include "statistics/summary_rules.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

#include "db/query.h"
#include "platform/column_fitter.h"
#include "platform/grid_model.h"
#include "values/values.h"

namespace statistics {

namespace {

const QColor kTotalGrey(224, 224, 224);

// Appends the values to binds in the same step as their marks, which keeps the two in line when
// calls are chained.
void in(QString& sql, const QString& column, const QStringList& values, QList<QVariant>& binds) {
    for (const QString& v : values) binds << v;
    sql += QStringLiteral(" AND ") + column + QStringLiteral(" IN (") + db::placeholders(values.size()) + u')';
}

// Both ends are included. A contract whose date is NULL fails the comparisons and drops out once
// the range is set.
void between(QString& sql, const QString& column, const DateRange& r, QList<QVariant>& binds) {
    sql += QStringLiteral(" AND ") + column + QStringLiteral(" >= ? AND ") + column + QStringLiteral(" <= ?");
    binds << r.first << r.second;
}

// Dates are unpacked so that they go through the query's own date binding; other values are passed
// on as variants.
void bindAll(db::Query& q, const QList<QVariant>& binds) {
    for (const QVariant& v : binds) {
        if (v.metaType().id() == QMetaType::QDate) q.bind(v.toDate());
        else q.bind(v);
    }
}

// Colours cell by cell through the grid's current cell, so the current position is left on the
// last column of row r.
void paintRow(platform::GridModel& g, int r, int fromCol) {
    for (int c = fromCol; c < g.cols(); ++c) {
        g.setRow(r);
        g.setCol(c);
        g.setCellBackColor(kTotalGrey);
    }
}

}  // namespace

// The "WHERE 1 = 1" lets each filter start with AND. Callers append further conditions after this
// text and must add their values to binds after this call.
QString SummaryConditions::fromWhere(QList<QVariant>& binds) const {
    QString sql = QStringLiteral(" FROM 合同信息 c INNER JOIN 合同类型 t ON c.合同类型 = t.合同类型编号 "
                                 "INNER JOIN 职能部门new d ON d.职能部门编号 = c.对应部门 WHERE 1 = 1");
    in(sql, QStringLiteral("c.合同类型"), types, binds);
    in(sql, QStringLiteral("c.对应部门"), departments, binds);
    in(sql, QStringLiteral("c.合同状态"), states, binds);
    // An unset list adds no condition, so contracts without a counterparty stay in; a set list
    // excludes them, since NULL matches no IN value.
    if (counterparties) in(sql, QStringLiteral("c.对方单位"), *counterparties, binds);
    if (startRange) between(sql, QStringLiteral("c.合同起始日期"), *startRange, binds);
    if (endRange) between(sql, QStringLiteral("c.合同终止日期"), *endRange, binds);
    return sql;
}

QString groupingHeader(Grouping g) {
    switch (g) {
    case Grouping::Department: return QStringLiteral("职能部门名称");
    case Grouping::Counterparty: return QStringLiteral("对方单位");
    case Grouping::Type: return QStringLiteral("合同类型");
    }
    return {};
}

QList<SummaryGroup> summaryGroups(const SummaryConditions& c, Grouping g, const QString& category) {
    const db::Dialect& dialect = db::Connection::shared().dialect();
    QString select, group, order;
    switch (g) {
    case Grouping::Department:
        // COUNT of a column skips NULLs, so a group whose name is NULL counts 0 although SUM still
        // adds its amounts.
        select = QStringLiteral("d.职能部门编号, d.职能部门名称, COUNT(d.职能部门名称)");
        group = QStringLiteral("d.职能部门名称, d.职能部门编号");
        order = dialect.nullsFirst(QStringLiteral("d.职能部门名称")) + QStringLiteral(", d.职能部门编号");
        break;
    case Grouping::Counterparty:
        // The leading NULL fills the place of the department code, so name, count and sum stay at
        // indexes 1, 2 and 3 for each grouping.
        select = QStringLiteral("NULL, c.对方单位, COUNT(c.对方单位)");
        group = QStringLiteral("c.对方单位");
        order = dialect.nullsFirst(group);
        break;
    case Grouping::Type:
        select = QStringLiteral("NULL, t.合同类型, COUNT(t.合同类型)");
        group = QStringLiteral("t.合同类型");
        order = dialect.nullsFirst(group);
        break;
    }
    QList<QVariant> binds;
    QString sql = QStringLiteral("SELECT ") + select + QStringLiteral(", SUM(c.合同金额)") + c.fromWhere(binds) +
                  QStringLiteral(" AND t.合同类别 = ? GROUP BY ") + group + QStringLiteral(" ORDER BY ") + order;
    // The category's mark follows those of fromWhere, so its value is added last.
    binds << category;
    db::Query q(sql);
    bindAll(q, binds);
    return q.rows([g](const db::Query& row) {
        SummaryGroup s;
        // The code comes before the blank because groupKeyOf later takes the first word of this
        // text as the department key.
        if (!row.isNull(1)) s.name = g == Grouping::Department ? row.text(0) + u' ' + row.text(1) : row.text(1);
        s.count = row.toInt(2);
        // SUM is NULL when no contract of the group has an amount; the amount then stays unset and
        // its cell is left empty.
        if (!row.isNull(3)) s.amount = row.dec(3);
        return s;
    });
}

void fillSummaryGrid(platform::GridModel& grid, Grouping g, const QList<SummaryGroup>& receipts,
                     const QList<SummaryGroup>& payments) {
    // Cutting back to the header row drops the rows of an earlier run.
    grid.setRows(1);
    grid.setTextMatrix(0, 2, groupingHeader(g));
    auto block = [&grid](const QString& category, const QList<SummaryGroup>& groups, bool subtotalWhenZero) {
        long long count = 0;
        Decimal total;
        int serial = 0;
        for (const SummaryGroup& s : groups) {
            const int r = grid.rows();
            grid.setRows(r + 1);
            grid.setTextMatrix(r, 0, QString::number(++serial));
            grid.setTextMatrix(r, 1, category);
            grid.setTextMatrix(r, 2, s.name);
            grid.setTextMatrix(r, 3, QString::number(s.count));
            const QString shown = s.amount ? values::format(*s.amount, u"#0.00") : QString();
            grid.setTextMatrix(r, 4, shown);
            count += s.count;
            // The total is the sum of the amounts as shown, two places each.
            total += values::leadingNumber(shown);
        }
        // Receipts with a zero total get no subtotal row, while payments get one as long as they
        // have a group: payment groups of 5.00 and -5.00 still show 0.00.
        if (total.isZero() && !(subtotalWhenZero && !groups.isEmpty())) return;
        const int r = grid.rows();
        grid.setRows(r + 1);
        // Column 0 gets no serial here, and groupKeyOf relies on that to tell a subtotal from a
        // group.
        grid.setTextMatrix(r, 1, category);
        grid.setTextMatrix(r, 2, QStringLiteral("合计 "));
        grid.setTextMatrix(r, 3, QString::number(count));
        grid.setTextMatrix(r, 4, values::format(total, u"#0.00"));
        paintRow(grid, r, 2);
    };
    block(QStringLiteral("收款合同"), receipts, false);
    block(QStringLiteral("付款合同"), payments, true);
}

std::optional<GroupKey> groupKeyOf(const QString& header, const QString& serial, const QString& group) {
    // The text is trimmed because the subtotal label is written with a trailing blank.
    if (serial.trimmed().isEmpty() || group.trimmed() == u"合计") return std::nullopt;
    if (header == u"职能部门名称") {
        // "01 销售部" gives the key "01", which is compared with the department code held in the
        // contract.
        return GroupKey{QStringLiteral("c.对应部门"), values::firstWord(group).trimmed()};
    }
    if (header == u"对方单位") return GroupKey{QStringLiteral("c.对方单位"), group};
    // The key is the type's name from the joined table, because the grid shows the name, whereas
    // the types filter in fromWhere compares the code column of the contract.
    if (header == u"合同类型") return GroupKey{QStringLiteral("t.合同类型"), group};
    return std::nullopt;
}

QString categoryOf(const QString& rowCategory) {
    // Any text other than 付款合同, including an empty one, counts as 收款合同.
    return rowCategory.trimmed() == u"付款合同" ? QStringLiteral("付款合同") : QStringLiteral("收款合同");
}

QList<DetailContract> detailContracts(const SummaryConditions& c, const std::optional<GroupKey>& key,
                                      const QString& category) {
    QList<QVariant> binds;
    QString sql = QStringLiteral("SELECT ") + kListedContractColumns +
                  QStringLiteral(", t.合同类别, c.合同签订日期, c.合同状态, c.合同金额") + c.fromWhere(binds);
    if (key) {
        // A group row with an empty name stands for the contracts without a
        // value as well as those with an empty one; both are behind its amount.
        sql += key->value.isEmpty() ? QStringLiteral(" AND (") + key->column + QStringLiteral(" = ? OR ") + key->column + QStringLiteral(" IS NULL)")
                                    : QStringLiteral(" AND ") + key->column + QStringLiteral(" = ?");
        // An empty cell's text may be a null string, which would bind as NULL.
        binds << (key->value.isNull() ? QStringLiteral("") : key->value);
    }
    // This mark comes after the optional key's mark, so the category is bound after the key.
    sql += QStringLiteral(" AND t.合同类别 = ? ORDER BY c.id");
    binds << category;
    db::Query q(sql);
    // Read once, front to back: a scrollable result would first copy every row.
    q.raw().setForwardOnly(true);
    bindAll(q, binds);
    return q.rows([](const db::Query& row) {
        DetailContract d;
        readListedContract(row, d);
        // Indexes 0 to 8 belong to readListedContract; the four columns added in this query follow
        // at 9 to 12.
        d.category = row.text(9);
        d.signedOn = values::formatDate(row.date(10));
        d.state = row.text(11);
        // A NULL amount shows as "0.00" but leaves amountValue unset, so it adds nothing to the
        // total.
        if (row.isNull(12)) {
            d.amount = QStringLiteral("0.00");
        } else {
            d.amountValue = row.dec(12);
            d.amount = d.amountValue->toString(-1);
        }
        return d;
    });
}

void fillDetailGrid(platform::GridModel& grid, const QList<DetailContract>& rows) {
    grid.setRows(1);
    Decimal total;
    for (const DetailContract& d : rows) {
        const int r = grid.rows();
        grid.setRows(r + 1);
        // Row 0 is the header, so the row index also serves as the running number, starting at 1.
        const QString cells[12] = {QString::number(r), d.category, d.department, d.number, d.name, d.type,
                                   d.counterparty, d.start, d.signedOn, d.end, d.state, d.amount};
        for (int c = 0; c < 12; ++c) grid.setTextMatrix(r, c, cells[c]);
        // Ties the row to its contract's id, which is not among the twelve visible cells.
        grid.setRowData(r, d.id);
        // Adds the unrounded values, unlike the summary grid: two amounts of 1.004 total 2.01
        // here, while two summary groups of 1.004 total 2.00.
        total += d.amountValue.value_or(Decimal());
    }
    if (rows.isEmpty() || total.isZero()) return;
    const int r = grid.rows();
    grid.setRows(r + 1);
    grid.setTextMatrix(r, 10, QStringLiteral("合计 "));
    grid.setTextMatrix(r, 11, values::format(total, u"#0.00"));
    paintRow(grid, r, 0);
    grid.setRow(r);
}

void AdjustColWidth(const QWidget& window, platform::GridModel& grid, double margin) {
    // Measured as the contract list measures: each character's width once,
    // not every cell shaped as a whole text (which made a drill-down of
    // 50,000 contracts ten times slower than its query).
    platform::ColumnFitter fit(window.font());
    for (int c = 0; c < grid.cols(); ++c) {
        // A width of 0 marks a hidden column, and fitting it would make it visible.
        if (grid.colWidth(c) == 0) continue;
        // The margin's fraction is cut off, so 99.9 adds 99, and a fixed 200 twips come on top.
        grid.setColWidth(c, fit.widestTwips(grid, c) + int(margin) + 200);
    }
}

}  // namespace statistics
