#pragma once
// The summary statistics: contracts counted and totalled by department,
// counterparty or type, one block per category (收款合同, 付款合同), and the
// contracts behind one summary row under the same conditions.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>

#include "statistics/listed_contract.h"
#include "values/decimal.h"

namespace platform {
class GridModel;
}
class QWidget;

namespace statistics {

using DateRange = std::pair<QDate, QDate>;

// The conditions of a run: every list member and date is bound as a value.
struct SummaryConditions {
    QStringList departments;
    QStringList types;
    QStringList states;
    std::optional<QStringList> counterparties;  // only when the condition is on
    std::optional<DateRange> startRange;
    std::optional<DateRange> endRange;
    bool empty = true;  // no run yet

    // " FROM … WHERE …" over 合同信息 c, 合同类型 t and 职能部门new d, with its
    // binds appended in order.
    QString fromWhere(QList<QVariant>& binds) const;
};

enum class Grouping { Department, Counterparty, Type };
// The header of summary column 2 for a grouping.
QString groupingHeader(Grouping g);

struct SummaryGroup {
    QString name;                  // empty when null
    int count = 0;                 // rows whose grouped column is not null
    std::optional<Decimal> amount; // nothing when every amount is null
};
QList<SummaryGroup> summaryGroups(const SummaryConditions& c, Grouping g, const QString& category);

// Fills the summary grid (header row kept, column 2 header set) with both
// blocks and their subtotal rows.
void fillSummaryGrid(platform::GridModel& grid, Grouping g, const QList<SummaryGroup>& receipts,
                     const QList<SummaryGroup>& payments);

// The drill-down condition of a summary row: which column equals which
// value; nothing for a subtotal row.
struct GroupKey {
    QString column;  // a fixed column name, never window text
    QString value;
};
std::optional<GroupKey> groupKeyOf(const QString& header, const QString& serial, const QString& group);
// "付款合同" when the row's category is 付款合同, else "收款合同".
QString categoryOf(const QString& rowCategory);

struct DetailContract : ListedContract {
    QString category, signedOn, state, amount;
    std::optional<Decimal> amountValue;
};
QList<DetailContract> detailContracts(const SummaryConditions& c, const std::optional<GroupKey>& key,
                                      const QString& category);
// Fills the detail grid's data rows and, when the amounts do not add up to
// zero, its total row (made current).
void fillDetailGrid(platform::GridModel& grid, const QList<DetailContract>& rows);

// Each column whose width is not 0 becomes as wide as its widest text in
// `window`'s font plus the margin and 200 twips.
void AdjustColWidth(const QWidget& window, platform::GridModel& grid, double margin);

}  // namespace statistics
