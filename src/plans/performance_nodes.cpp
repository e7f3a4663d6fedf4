#include "plans/performance_nodes.h"

#include <optional>

#include "db/query.h"
#include "values/values.h"

namespace plans {
namespace {

const QString kColumns = QStringLiteral("ID, 阶段, 要求, 时间节点, 完成情况, 检查人, 检查日期");

// The columns above, in the order of PerformanceNode's members.
PerformanceNode read(const db::Query& q) {
    return {q.toLongLong(0), q.text(1), q.text(2), q.date(3), q.text(4), q.text(5), q.date(6)};
}

// Runs a write that returns the node it wrote, as a transaction of its own;
// nothing when it wrote no row.
std::optional<PerformanceNode> written(db::Query& q) {
    db::Transaction tx;
    q.exec();
    if (!q.next()) return std::nullopt;
    const PerformanceNode node = read(q);
    q.raw().finish();  // SQLite refuses a COMMIT while a statement is open
    tx.commit();
    return node;
}

db::Error gone(long long id) {
    return db::Error(0, QStringLiteral("ID 为 %1 的履行计划节点已不存在").arg(id));
}

}  // namespace

QList<PerformanceNode> loadNodes(const QString& contractNo) {
    db::Query q(QStringLiteral("SELECT %1 FROM 合同履行计划表 WHERE 合同编号 = ? ORDER BY ID").arg(kColumns));
    return q.bind(contractNo).rows(read);
}

NodeProblem checkNode(const NodeTexts& t) {
    if (t.stage.trimmed().isEmpty()) return NodeProblem::NoStage;
    if (!values::isDate(t.due)) return NodeProblem::NoDate;
    return NodeProblem::None;
}

PerformanceNode insertNode(const QString& contractNo, const NodeTexts& t) {
    // A node of a contract deleted meanwhile would pass to the next contract
    // given its number.
    db::Query c(QStringLiteral("SELECT 1 FROM 合同信息 WHERE 合同编号 = ?"));
    c.bind(contractNo).exec();
    if (!c.next()) throw std::runtime_error(QStringLiteral("合同编号为 %1 的合同已不存在，节点未保存").arg(contractNo).toStdString());
    c.raw().finish();
    db::Query q(QStringLiteral("INSERT INTO 合同履行计划表 (合同编号, 阶段, 要求, 时间节点) VALUES (?, ?, ?, ?) "
                               "RETURNING %1").arg(kColumns));
    q.bind(contractNo)
        .bind(t.stage.trimmed())
        .bindTextOrNull(t.requirement.trimmed())
        .bind(values::parseDate(t.due).value_or(QDate()));
    if (auto node = written(q)) return *node;
    throw db::Error(0, QStringLiteral("节点未能读回"));
}

PerformanceNode updateNode(long long id, const NodeTexts& t) {
    db::Query q(QStringLiteral("UPDATE 合同履行计划表 SET 阶段 = ?, 要求 = ?, 时间节点 = ? WHERE ID = ? "
                               "RETURNING %1").arg(kColumns));
    q.bind(t.stage.trimmed())
        .bindTextOrNull(t.requirement.trimmed())
        .bind(values::parseDate(t.due).value_or(QDate()))
        .bind(id);
    if (auto node = written(q)) return *node;
    throw gone(id);
}

void deleteNode(long long id) {
    // A node deleted meanwhile elsewhere is gone all the same.
    db::Query(QStringLiteral("DELETE FROM 合同履行计划表 WHERE ID = ?")).bind(id).execAlone();
}

void saveCheck(long long id, const QString& completion, const QString& checker, const QDate& checkDate) {
    db::Query q(QStringLiteral("UPDATE 合同履行计划表 SET 完成情况 = ?, 检查人 = ?, 检查日期 = ? WHERE ID = ?"));
    q.bind(completion).bind(checker).bind(checkDate).bind(id);
    if (!q.execAlone()) throw gone(id);
}

}  // namespace plans
