#pragma once
// The contract list's query: which contracts a filter, a date range and a
// department scope select, and how each row reads in the list's 25 columns.
// Kept apart from the window so that tests and the benchmark run it directly.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <array>

namespace db {
class Query;
}

namespace contractlist {

// The eight filters of the filter panel.
enum class ListFilter {
    InPerformance,    // 全部履行中合同
    PayableDue,       // 应付到期合同
    ReceivableDue,    // 应收到期合同
    EndingSoon,       // 到期合同
    Ended,            // 已终止履行合同
    PastEndNotEnded,  // 已到期未终止履行合同
    Signing,          // 签约中
    All,              // 全部(合同较多时会影响速度)
};

// The date an ended contract is picked by. The column comes from this fixed
// list, never from window text.
enum class EndedDateColumn { Effective, End, Termination };
QString endedDateColumnName(EndedDateColumn c);

struct ListCriteria {
    ListFilter filter = ListFilter::InPerformance;
    QString dayCountText = QStringLiteral("60");  // as typed in the day-count box
    EndedDateColumn endedBy = EndedDateColumn::Effective;
    QDate from;
    QDate to;
    bool allDepartments = false;
    QString departmentCode;  // the one department, when not all
    QDate today;

    bool operator==(const ListCriteria&) const = default;
};

// Today plus the day count (the number the text begins with, rounded to whole
// days; 0 when it does not begin with one). Throws std::range_error when the
// date falls outside the calendar.
QDate dueCutOff(const QDate& today, const QString& dayCountText);

struct BuiltQuery {
    QString sql;
    QList<QVariant> binds;
};
// The statement for the criteria; the department code and every date are
// parameters.
BuiltQuery buildContractListQuery(const ListCriteria& c);
// The statement for one contract's row, whatever the filters: the list
// reads a row it already shows again after another window wrote it.
BuiltQuery buildContractRowQuery(const QString& number);

// Grid columns the rest of the system reads by number.
enum Column : int {
    ColSerial = 0,
    ColNumber = 1,
    ColName = 2,
    ColDepartmentName = 3,
    ColTypeName = 4,
    ColCategory = 5,
    ColAmount = 6,
    ColCounterparty = 7,
    ColBank = 8,
    ColAccount = 9,
    ColSigned = 10,
    ColEffective = 11,
    ColTerm = 12,
    ColEnd = 13,
    ColTermination = 14,
    ColState = 15,
    ColSignatory = 16,
    ColCounterSignatory = 17,
    ColRenewal = 18,
    ColSubmitted = 19,
    ColRouteEnded = 20,
    ColRoutePassed = 21,
    ColDepartmentCode = 22,
    ColSubject = 23,
    ColId = 24,
};
inline constexpr int kColumnCount = 25;
inline constexpr int kFirstHiddenColumn = 19;

// Header texts of the columns (the hidden ones have none).
const std::array<QString, kColumnCount>& columnHeaders();
// Whether a column's data is right-aligned (amount and term).
bool isRightAligned(int col);

using RowCells = std::array<QString, kColumnCount>;
// Columns 1 to 24 of the query's current row, as the grid shows them; column
// 0 (the row number) is left to the caller. A null value gives an empty cell.
void readRow(const db::Query& q, RowCells& cells);

}  // namespace contractlist
