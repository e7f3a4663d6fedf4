#pragma once
// A contract's approval route: built from its type (and the department head
// when the type asks for one), written as the module's own route and tasks,
// and the progress lists read back from the tasks or from the countersign
// document's deliveries.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace contract {

struct RouteStep {
    QString dept;
    QString post;
    int step = 0;
    int decides = 0;  // 0 or 1
};

struct TypeRouteRule {
    bool known = false;         // 合同类型 holds the code
    bool parallel = false;      // 单级流转
    bool headRequired = false;  // 部门主管审批
};
TypeRouteRule readTypeRouteRule(const QString& typeCode);

// The current head post of a department, if any.
std::optional<QString> departmentHeadPost(const QString& deptCode);

// The type's own steps, renumbered one up when a head step was asked for.
std::vector<RouteStep> typeRouteSteps(const QString& typeCode, bool headRequired);

// Route rows, tasks and the contract's state in one transaction.
void submitOwnRoute(const QString& number, const std::vector<RouteStep>& route, bool parallel);

// Approval without a route.
void approveWithoutRoute(const QString& number, const QDate& today);

// Hook to the countersign route editor, which the program sets; it opens the
// editor modally for a contract (number, name, type text) and returns once it
// is closed: true when the route was submitted. Unset: the editor is not
// available.
using RouteEditorOpener =
    std::function<bool(const QString& number, const QString& name, const QString& typeText)>;
RouteEditorOpener& routeEditorOpener();

// One line of the progress grid, its six columns.
using ProgressLine = QStringList;
std::vector<ProgressLine> ownProgress(const QString& number);
std::vector<ProgressLine> officeProgress(const QString& documentNumber);

// Height in twips of a progress row whose reply (lines split at CR LF) sits
// in a column `colWidth` twips wide: one line height per line, and per line
// wider than the column (its width plus 90 twips) as many more as the whole
// part of that width over the column's, plus 300 twips. Nothing for an empty
// reply, whose row keeps its height.
std::optional<int> replyRowHeight(const QString& reply, int colWidth, const std::function<int(const QString&)>& widthOf,
                                  int lineHeight);

}  // namespace contract
