#pragma once
// The approval route a user builds for one contract whose type has none of
// its own: the route proposed from the type, the post entries offered for a
// department, and the submission that stores the route, its first pending
// tasks and the contract's new state.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "values/values.h"

namespace contractlist {

// One step as the editor's grid shows it.
struct CountersignStep {
    QString department;  // code-and-name text
    QString post;        // post code first, then name (and holder in brackets)
    QString holder;      // "员工姓名"; the head step's ends with "[主管]"
    bool decision = false;
};

inline const QString kHeadMark = QStringLiteral("[主管]");
inline bool isHeadStep(const CountersignStep& s) { return s.holder.endsWith(kHeadMark); }

// The text before the first blank (the whole text when there is none).
using values::firstWord;
// The name between the brackets of a post entry: the text after "[" without
// its closing "]"; empty when there is no "[".
QString holderOfEntry(const QString& entry);

struct ProposedRoute {
    bool parallel = false;
    QList<CountersignStep> steps;
};

// The route proposed for a type text (code, a blank, name): the head of the
// user's department first when the type asks for one, then the type's
// template in step order. A name that names no type proposes an empty
// parallel route. Throws db::Error.
ProposedRoute proposeRoute(const QString& typeText, const QString& userDeptCode, const QString& userDeptName);

// Post entries of a department: code, name and " [holder]", by post code,
// ended posts included. Throws db::Error.
QStringList postEntries(const QString& deptCode);

// Stores the route for the contract in one transaction: one route row per
// step, the pending tasks (every step of a parallel route, the first step of
// a sequential one), and the contract's 提交日期 and state "审批中". Nothing
// is left written when it throws (db::Error).
void submitRoute(const QString& number, const QList<CountersignStep>& steps, bool parallel, const QDateTime& at);

}  // namespace contractlist
