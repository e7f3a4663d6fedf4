/*
 * Fills a database with a small demonstration company: departments, posts, staff, privileges,
 * contract types and suppliers, then finance settings and contracts. The row functions do not
 * execute SQL themselves; they queue statements in a Writer that createDemoOrganisation puts in
 * place for the length of its run. A statement that returns a key hands back a placeholder, which
 * later rows can use as a value before the key is known. The closing send() runs the queue in
 * batches and replaces placeholders with real keys as they arrive.
 */
#include "app/demo_organisation.h"

#include <QDate>
#include <QScopeGuard>
#include <QVariant>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/demo_organisation_rows.h"
#include "db/query.h"

namespace app {
namespace demo {
namespace {

// The answer of an earlier statement, by its place among the answers.
struct Answer {
    // Index into Writer::answers_; the default -1 refers to no statement.
    int index = -1;
};

// Queues statements and sends as many as possible together. An Answer is meaningful only to the
// Writer that issued it, because it is an index into that object's answers_.
class Writer {
public:
    // Reserves an empty slot in answers_ when an answer is wanted and returns its index wrapped in
    // a QVariant, so callers can pass it on like an ordinary value. Without an answer the result
    // is an invalid QVariant, which would be bound as it stands if used as a value.
    QVariant add(const QString& sql, const QVariantList& values, bool answered) {
        int answer = -1;
        if (answered) {
            answer = int(answers_.size());
            answers_.append(std::nullopt);
        }
        pending_.push_back({sql, values, answer});
        return answer < 0 ? QVariant() : QVariant::fromValue(Answer{answer});
    }

    // Sends what is queued in rounds: each round every statement whose
    // answers have come, in the order written, together.
    void send() {
        // Suppose A returns a key, B uses it, and C uses no placeholder. The first round sends A
        // and C, the second sends B with A's key filled in. C therefore runs before B although it
        // was queued after it: a statement that depends on an earlier one must carry its answer,
        // or it may overtake it.
        while (!pending_.empty()) {
            db::Batch batch;
            QList<int> answerOf;
            std::vector<Pending> later;
            for (Pending& p : pending_) {
                if (!ready(p)) {
                    // Moving is fine here: the emptied element stays in pending_ only until the
                    // list is replaced at the end of the round.
                    later.push_back(std::move(p));
                    continue;
                }
                db::Query& q = batch.add(p.sql);
                for (const QVariant& v : p.values) bind(q, resolved(v));
                // Appended for unanswered statements too, as -1, so that position i here is
                // statement i of the batch.
                answerOf << p.answer;
            }
            // The oldest waiting statement can only refer to ones queued before it, so with this
            // Writer's own placeholders each round has something to send. The check turns a
            // foreign placeholder that stays unanswered into an error instead of an endless loop.
            if (batch.size() == 0) throw std::logic_error("demonstration rows wait for an answer that never comes");
            batch.run();
            for (qsizetype i = 0; i < answerOf.size(); ++i)
                if (answerOf[i] >= 0) answers_[answerOf[i]] = QVariant(batch.returned(i).toLongLong());
            pending_ = std::move(later);
        }
    }

private:
    struct Pending {
        QString sql;
        QVariantList values;
        int answer;
    };
    static const Answer* answerIn(const QVariant& v) {
        // The pointer refers to storage inside v and must not outlive it; null means an ordinary
        // value.
        return v.metaType() == QMetaType::fromType<Answer>() ? static_cast<const Answer*>(v.constData()) : nullptr;
    }
    bool ready(const Pending& p) const {
        for (const QVariant& v : p.values)
            if (const Answer* a = answerIn(v); a && !answers_[a->index]) return false;
        return true;
    }
    // Call only after ready() has accepted the statement, since the slot is dereferenced without a
    // check.
    QVariant resolved(const QVariant& v) const {
        const Answer* a = answerIn(v);
        return a ? *answers_[a->index] : v;
    }
    static void bind(db::Query& q, const QVariant& v) {
        // Dates and times in their stored forms.
        if (v.metaType().id() == QMetaType::QDate) q.bind(v.toDate());
        else if (v.metaType().id() == QMetaType::QDateTime) q.bind(v.toDateTime());
        else q.bind(v);
    }
    std::vector<Pending> pending_;
    // One slot for each statement that returns a key, empty until its round has run. Slots are
    // only appended, so indexes already handed out stay valid.
    QList<std::optional<QVariant>> answers_;
};

// The Writer of the run in progress, null outside it. Being a single global, it allows one run at
// a time, without nesting.
Writer* g_writer = nullptr;

Writer& writer() {
    if (!g_writer) throw std::logic_error("demonstration rows written outside createDemoOrganisation");
    return *g_writer;
}
}  // namespace

// Queues one statement per row, each of which needs as many values as there are columns. With an
// identity column the result is the placeholder of the last row only, so insert parents one at a
// time when children need their keys. Table and column names go into the SQL text as given; the
// values are bound.
QVariant insert(const QString& table, const QStringList& columns, const QList<QVariantList>& rows,
                const QString& identity) {
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, columns.join(u", "), db::placeholders(columns.size()));
    if (!identity.isEmpty()) sql += QStringLiteral(" RETURNING ") + identity;
    QVariant id;
    for (const QVariantList& row : rows) id = writer().add(sql, row, !identity.isEmpty());
    return id;
}

QVariant statement(const QString& sql, const QVariantList& values, bool answered) {
    return writer().add(sql, values, answered);
}
}  // namespace demo

using demo::insert;
using demo::s;

QString demoOrganisationName() { return QStringLiteral("示范物业管理有限公司"); }

void createDemoOrganisation(const QDate& today) {
    demo::Writer writer;
    demo::g_writer = &writer;
    // Clears the pointer on an exception as well. Declared after writer, it runs before that
    // object is destroyed, so the global does not dangle.
    const auto done = qScopeGuard([] { demo::g_writer = nullptr; });
    // Departments and posts exist since some years before today.
    const QVariant since = QDate(today.year() - 5, 1, 1);
    const QVariant later = QDate(today.year() - 4, 1, 1);
    insert(QStringLiteral("职能部门类别"), {QStringLiteral("部门类别代号"), QStringLiteral("部门类别名称")},
           {{s("01"), s("职能部门")}, {s("02"), s("分公司")}, {s("03"), s("管理项目")}});
    insert(QStringLiteral("岗位类别"), {QStringLiteral("岗位类别编号"), QStringLiteral("岗位类别名称")},
           {{s("01"), s("管理岗位")}, {s("02"), s("业务岗位")}});

    // Three levels: the head office, its departments and branch, the branch's
    // management office.
    insert(QStringLiteral("职能部门new"),
           {QStringLiteral("职能部门编号"), QStringLiteral("职能部门名称"), QStringLiteral("职能部门类别代号"),
            QStringLiteral("app部门类别"), QStringLiteral("发票领用")},
           {{s("01"), s("示范物业总公司"), s("01"), s("职能部门"), 0},
            {s("0101"), s("财务部"), s("01"), s("职能部门"), 1},
            {s("0102"), s("合同管理部"), s("01"), s("职能部门"), 0},
            {s("02"), s("华东分公司"), s("02"), s("分公司区域"), 0},
            {s("0201"), s("阳光花园管理处"), s("03"), s("管理项目"), 1}});
    // Each row names a department and the one above it; 01 is the top and so has no row of its
    // own.
    insert(QStringLiteral("上级部门new"),
           {QStringLiteral("职能部门编号"), QStringLiteral("上级部门编号"), QStringLiteral("起始日期")},
           {{s("0101"), s("01"), since},
            {s("0102"), s("01"), since},
            {s("02"), s("01"), since},
            {s("0201"), s("02"), since}});

    // The holder's staff number stands here and again in 岗位员工new below, so a change of holder has
    // to be made in both.
    insert(QStringLiteral("岗位信息new"),
           {QStringLiteral("岗位代号"), QStringLiteral("岗位名称"), QStringLiteral("职能部门代号"),
            QStringLiteral("岗位类别代号"), QStringLiteral("工号"), QStringLiteral("部门主管"),
            QStringLiteral("起始日期")},
           {{s("G001"), s("总经理"), s("01"), s("01"), s("1001"), 1, since},
            {s("G002"), s("财务经理"), s("0101"), s("01"), s("1002"), 1, since},
            {s("G003"), s("出纳"), s("0101"), s("02"), s("1003"), 0, since},
            {s("G004"), s("合同管理员"), s("0102"), s("02"), s("1002"), 1, since},
            {s("G005"), s("项目经理"), s("0201"), s("01"), s("1004"), 1, since}});

    // The suite keeps the login password as entered; so does its demonstration.
    QList<QVariantList> staff;
    for (const demo::Staff& p : demo::kStaff) staff << QVariantList{s(p.number), s(p.name), s("123456"), s(p.englishName)};
    insert(QStringLiteral("员工档案"),
           {QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("帐号密码"), QStringLiteral("英文名")}, staff);
    // 1002 holds two posts, G002 as the main one and G004 from a year later, which gives the
    // demonstration someone with a choice of post. Their groups differ too: G002 is in HT02, G004
    // in HT01.
    insert(QStringLiteral("岗位员工new"),
           {QStringLiteral("员工代号"), QStringLiteral("岗位代号"), QStringLiteral("主要岗位"),
            QStringLiteral("入岗日期")},
           {{s("1001"), s("G001"), 1, since},
            {s("1002"), s("G002"), 1, since},
            {s("1002"), s("G004"), 0, later},
            {s("1003"), s("G003"), 1, since},
            {s("1004"), s("G005"), 1, since}});

    // Group HT01 opens every menu, HT02 the contract list and the about box.
    const char* allMenus[] = {"合同管理C", "合同信息", "统计",    "合同收付款统计", "合同到期提醒",
                              "合同汇总统计", "退出系统", "关于软件", "联系我们"};
    QList<QVariantList> privileges;
    for (const char* m : allMenus) privileges << QVariantList{s("HT01"), s(m), 1};
    for (const char* m : {"合同管理C", "合同信息", "退出系统", "关于软件"}) privileges << QVariantList{s("HT02"), s(m), 1};
    // An explicit 0 for this menu; the other menus HT02 lacks simply have no row.
    privileges << QVariantList{s("HT02"), s("统计"), 0};
    insert(QStringLiteral("GroupPrivilege"),
           {QStringLiteral("GroupID"), QStringLiteral("FormName"), QStringLiteral("Popedom")}, privileges);
    insert(QStringLiteral("岗位权限设置"), {QStringLiteral("组代号"), QStringLiteral("岗位代号"), QStringLiteral("授权")},
           {{s("HT01"), s("G001"), 1},
            {s("HT01"), s("G004"), 1},
            {s("HT02"), s("G002"), 1},
            {s("HT02"), s("G003"), 1},
            {s("HT02"), s("G005"), 1}});
    // The general manager and the contract administrator see every department.
    insert(QStringLiteral("专项审核权限表"),
           {QStringLiteral("类型"), QStringLiteral("部门代号"), QStringLiteral("岗位代号")},
           {{s("合同管理"), s("01"), s("G001")}, {s("合同管理"), s("0102"), s("G004")}});

    // One receipt type, one payment type, and a payment type with a route:
    // the finance manager, then the general manager, who decides.
    insert(QStringLiteral("合同类型"),
           {QStringLiteral("合同类型编号"), QStringLiteral("合同类型"), QStringLiteral("合同类别"),
            QStringLiteral("公用"), QStringLiteral("字"), QStringLiteral("单级流转"), QStringLiteral("部门主管审批"),
            QStringLiteral("对应科目")},
           {{s("01"), s("物业服务合同"), s("收款合同"), 1, s("WY"), 0, 0, s("5101")},
            {s("02"), s("采购合同"), s("付款合同"), 1, s("CG"), 0, 0, s("5401")},
            {s("03"), s("工程合同"), s("付款合同"), 1, s("GC"), 0, 1, s("5402")}});
    insert(QStringLiteral("合同类型流转路径设置"),
           {QStringLiteral("合同类型编号"), QStringLiteral("部门编号"), QStringLiteral("岗位编号"),
            QStringLiteral("环节序号"), QStringLiteral("决策权"), QStringLiteral("单级流转")},
           {{s("03"), s("0101"), s("G002"), 1, 0, 0}, {s("03"), s("01"), s("G001"), 2, 1, 0}});

    // Two qualified suppliers with their bank data, and one whose
    // qualification has ended, so that the counterparty picker has a choice.
    insert(QStringLiteral("供方信息"),
           {QStringLiteral("供应商编号"), QStringLiteral("供应商名称"), QStringLiteral("合格供方")},
           {{s("S001"), s("华东建材有限公司"), 1}, {s("S002"), s("明远清洁服务有限公司"), 1},
            {s("S003"), s("旧城绿化工程队"), 0}});
    // S003, the unqualified supplier, gets neither bank data nor a department row.
    insert(QStringLiteral("供方单位基本信息"),
           {QStringLiteral("供应商编号"), QStringLiteral("开户行"), QStringLiteral("帐号"), QStringLiteral("税号")},
           {{s("S001"), s("工商银行城东支行"), s("6222020000001111"), s("91310000000000001A")},
            {s("S002"), s("建设银行人民路支行"), s("6217000000002222"), s("91310000000000002B")}});
    insert(QStringLiteral("供方对应部门"), {QStringLiteral("供应商编号"), QStringLiteral("职能部门编号")},
           {{s("S001"), s("0201")}, {s("S002"), s("0201")}});
    insert(QStringLiteral("XZ紧急程度"), {QStringLiteral("紧急程度"), QStringLiteral("序")},
           {{s("普通"), 1}, {s("急"), 2}, {s("特急"), 3}});

    demo::createFinanceSettings(today);
    demo::createContracts(today);
    // Everything inserted above is still only queued at this point; without this call none of it
    // would reach the database.
    writer.send();
}

}  // namespace app
