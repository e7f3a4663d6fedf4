#pragma once
// A contract's stored approval route changed while the approval is under
// way: its steps read with their names, a step added, deleted or moved.
// Each change is written at once, in one transaction of its own.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace contractlist {

struct RouteRow {
    long long id = 0;
    QString deptCode;
    QString deptName;
    QString postCode;
    QString postName;
    bool decision = false;
    int stepNo = 0;
    bool single = false;
};

// The route rows whose department and post exist, by 环节序号 then ID.
// Throws db::Error.
QList<RouteRow> loadRoute(const QString& number);
// 单级流转 of the contract's first route row; nothing when it has none.
std::optional<bool> routeIsSingleLevel(const QString& number);

// Adds a step: its route row and, for a single-level route, its pending task.
// Returns the new row's ID; nothing, and nothing written, when the
// department or the post (of that department) does not exist: such a row
// would vanish from the route as loaded and throw the step numbers out.
std::optional<long long> addRouteStep(const QString& number, const QString& deptCode, const QString& postCode, bool decision,
                       bool single, int stepNo);
// Single-level: the route row and every task of the contract for that post.
void deleteSingleLevelStep(const QString& number, long long id, const QString& postCode);
// Multi-level: the route row, then every later step of the contract one
// number lower. The tasks stay.
void deleteMultiLevelStep(const QString& number, long long id, int stepNo);
// Swaps the numbers of two route rows, each named by its ID and the number
// the window showed. When either has been changed elsewhere meanwhile,
// nothing is changed and false comes back: half a swap would leave two steps
// with one number.
bool swapSteps(long long id, int stepNo, long long otherId, int otherStepNo);

// Current posts of a department, "code name", each once, by code.
QStringList currentPostEntries(const QString& deptCode);

// Where a step's move lands. `position` is the selected row (1..n), `stepNo`
// its number, `passed` the passed-step count, `rows` the step count. `swap`
// is false when nothing is written; `select` is the row to select after it.
struct MovePlan {
    bool swap = false;
    int with = 0;  // the row whose number is swapped
    int select = 0;
};
MovePlan planMove(bool up, int position, int stepNo, int passed, int rows);

}  // namespace contractlist
