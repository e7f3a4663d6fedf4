#pragma once
// A contract's performance nodes (合同履行计划表): stage, requirement and due
// date, and the inspection record once a node has been checked.
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace plans {

struct PerformanceNode {
    long long id = 0;
    QString stage;        // 阶段
    QString requirement;  // 要求; empty for Null
    QDate due;            // 时间节点
    QString completion;   // 完成情况; empty until inspected
    QString checker;      // 检查人
    QDate checkDate;      // 检查日期; invalid until inspected
};

// The contract's nodes in the order they were added. The number is matched
// exactly as given.
QList<PerformanceNode> loadNodes(const QString& contractNo);

// What the node editor sends: the texts as typed.
struct NodeTexts {
    QString stage;
    QString requirement;
    QString due;
};
// Why the texts cannot be stored: the window's message, or nothing when they
// can. The stage must not be blank; the due date must be a date.
enum class NodeProblem { None, NoStage, NoDate };
NodeProblem checkNode(const NodeTexts& t);

// Stores the node trimmed (a blank requirement as Null) and returns it as
// stored. Throws db::Error; the texts must have passed checkNode.
PerformanceNode insertNode(const QString& contractNo, const NodeTexts& t);
// Rewrites a node's stage, requirement and due date; throws db::Error, also
// when the node no longer exists.
PerformanceNode updateNode(long long id, const NodeTexts& t);
// Deletes a node; a node already gone is no failure.
void deleteNode(long long id);
// Records an inspection; throws db::Error, also when the node no longer
// exists.
void saveCheck(long long id, const QString& completion, const QString& checker, const QDate& checkDate);

}  // namespace plans
