#include "contractlist/contract_list_query.h"

#include <stdexcept>
#include <utility>

#include "contractlist/listed_types.h"
#include "db/query.h"
#include "plans/plan_records.h"
#include "values/values.h"

namespace contractlist {

namespace {

// The calendar the program's dates live in; a cut-off outside it is an error
// of the load, not a silently wrapped date.
const QDate kFirstDay(100, 1, 1);
const QDate kLastDay(9999, 12, 31);

// Columns 1 to 24 in grid order.
const char* const kSelect =
    "SELECT c.合同编号, c.合同名称, d.职能部门名称, t.合同类型 AS 合同类型名称, t.合同类别, "
    "c.合同金额, c.对方单位, c.对方开户行, c.对方帐号, c.合同签订日期, c.合同生效日期, "
    "c.合同期限, c.合同终止日期, c.合同中止日期, c.合同状态, c.签约人, c.对方签约人, "
    "c.对应续约合同编号, c.提交日期, c.流转结束日期, c.流转通过, c.对应部门, t.对应科目, c.id "
    "FROM 合同信息 c "
    "INNER JOIN 合同类型 t ON c.合同类型 = t.合同类型编号 "
    "INNER JOIN 职能部门new d ON d.职能部门编号 = c.对应部门 "
    "WHERE ";

const char* const kInPerformance = " AND c.合同状态 = '履行中'";

// VB's Trim: blanks only, line breaks stay.
QString trimBlanks(QString s) {
    // Read through a const pointer: the text is still shared with the query's
    // row, and writing access would copy it.
    const QChar* t = s.constData();
    qsizetype b = 0, e = s.size();
    while (b < e && t[b] == u' ') ++b;
    while (e > b && t[e - 1] == u' ') --e;
    if (b == 0 && e == s.size()) return s;
    return s.mid(b, e - b);
}

// A value's text; a text is taken out of the value rather than copied, as a
// large load reads millions of them.
QString takeText(QVariant& v) {
    if (v.metaType().id() != QMetaType::QString) return v.toString();
    // The value is the only holder of its text (checked), so the text may be
    // moved out, as QVariant::setValue writes in place.
    if (v.isDetached()) return std::move(*static_cast<QString*>(const_cast<void*>(v.constData())));
    return *static_cast<const QString*>(v.constData());
}

// "yyyy-MM-dd", and "yyyy-MM-dd HH:mm:ss" when withTime.
bool hasIsoShape(const QString& s, bool withTime) {
    if (s.size() != (withTime ? 19 : 10) || s[4] != u'-' || s[7] != u'-') return false;
    return !withTime || (s[10] == u' ' && s[13] == u':' && s[16] == u':');
}

QString shortDateTime(const QDate& d, const QTime& t) {
    return t == QTime(0, 0) ? values::formatDate(d) : values::formatDate(d) + u' ' + t.toString(QStringLiteral("HH:mm:ss"));
}

// A stored date or date-time in the short date (and time) form; a time of
// midnight is not shown, as the classic date-to-text conversion does. Stored
// texts already in that form pass as they are: converting each through a
// local date-time costs a time-zone lookup per cell. A text is taken out of
// the value.
QString dateText(QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::QDate: return values::formatDate(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        return shortDateTime(t.date(), t.time());
    }
    default: break;
    }
    QString s = takeText(v);
    if (hasIsoShape(s, false)) return s;
    if (hasIsoShape(s, true)) return QStringView(s).sliced(11) == u"00:00:00" ? s.left(10) : s;
    if (auto t = values::parseDateTime(s)) return shortDateTime(t->date(), t->time());
    return s;
}

// Written over the cell's text, whose room the next row uses again.
void setNumberText(QString& cell, const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong: values::numberInto(cell, v.toLongLong()); break;
    case QMetaType::UInt:
    case QMetaType::ULongLong: cell = v.toString(); break;
    default: cell = Decimal::fromVariant(v).toString(); break;
    }
}

QString flagText(const QVariant& v) {
    return Decimal::fromVariant(v).isZero() ? QStringLiteral("False") : QStringLiteral("True");
}

}  // namespace

QString endedDateColumnName(EndedDateColumn c) {
    switch (c) {
    case EndedDateColumn::Effective: return QStringLiteral("合同生效日期");
    case EndedDateColumn::End: return QStringLiteral("合同终止日期");
    case EndedDateColumn::Termination: return QStringLiteral("合同中止日期");
    }
    return QStringLiteral("合同生效日期");
}

QDate dueCutOff(const QDate& today, const QString& dayCountText) {
    const Decimal n = values::leadingNumber(dayCountText).round(0, Decimal::Rounding::HalfEven);
    const std::int64_t days = n.integerPart();
    const std::int64_t span = kFirstDay.daysTo(kLastDay);
    const QDate cut = (days > span || days < -span) ? QDate() : today.addDays(days);
    if (!cut.isValid() || cut < kFirstDay || cut > kLastDay)
        throw std::range_error("天数范围超出日期范围");
    return cut;
}

BuiltQuery buildContractListQuery(const ListCriteria& c) {
    BuiltQuery q;
    q.sql = QString::fromUtf8(kSelect) + notLeaseType(QStringLiteral("t.合同类型"));
    if (!c.allDepartments) {
        q.sql += QStringLiteral(" AND c.对应部门 = ?");
        q.binds << c.departmentCode;
    }
    auto bindDate = [&q](const QDate& d) { q.binds << QVariant(values::formatDate(d)); };

    switch (c.filter) {
    case ListFilter::InPerformance:
        q.sql += QString::fromUtf8(kInPerformance);
        break;
    case ListFilter::PayableDue:
        // Each payment lowers its plan row's 余额, so the balance tells what is
        // still to pay.
        q.sql += QString::fromUtf8(kInPerformance) +
                 QStringLiteral(" AND t.合同类别 = '付款合同' AND c.合同编号 IN ("
                                "SELECT p.合同编号 FROM 合同付款计划表 p "
                                "WHERE p.余额 > 0 AND p.付款日期 <= ?)");
        bindDate(dueCutOff(c.today, c.dayCountText));
        break;
    case ListFilter::ReceivableDue:
        // Receipts never lower a receipt plan row's 余额, so what is still owed
        // comes from the row's valid receipt records.
        q.sql += QString::fromUtf8(kInPerformance) +
                 QStringLiteral(" AND t.合同类别 = '收款合同' AND c.合同编号 IN ("
                                "SELECT p.合同编号 FROM 合同收款计划表 p "
                                "WHERE p.余额 > 0 AND p.收款日期 <= ? "
                                "AND p.收款金额 > COALESCE(") +
                 plans::validRecordSum(plans::PlanTable::receipt(), QStringLiteral("p.ID")) + QStringLiteral(", 0))");
        bindDate(dueCutOff(c.today, c.dayCountText));
        break;
    case ListFilter::EndingSoon:
        q.sql += QString::fromUtf8(kInPerformance) + QStringLiteral(" AND c.合同终止日期 <= ?");
        bindDate(dueCutOff(c.today, c.dayCountText));
        break;
    case ListFilter::PastEndNotEnded:
        q.sql += QString::fromUtf8(kInPerformance) + QStringLiteral(" AND c.合同终止日期 <= ?");
        bindDate(c.today);
        break;
    case ListFilter::Ended: {
        // Ended in the record ("已中止") or by the expiry handling ("中止",
        // "履行完成"): all three in either scope.
        const QString col = QStringLiteral("c.") + endedDateColumnName(c.endedBy);
        q.sql += QStringLiteral(" AND c.合同状态 IN ('已中止', '中止', '履行完成') AND %1 >= ? AND %1 <= ?").arg(col);
        bindDate(c.from);
        bindDate(c.to);
        break;
    }
    case ListFilter::Signing:
        q.sql += QStringLiteral(" AND c.合同状态 IN ('签约中', '审批通过', '签约完成', '未提交', '审批中')");
        break;
    case ListFilter::All:
        break;
    }
    return q;
}

BuiltQuery buildContractRowQuery(const QString& number) {
    return {QString::fromUtf8(kSelect) + QStringLiteral("c.合同编号 = ?"), {number}};
}

const std::array<QString, kColumnCount>& columnHeaders() {
    static const std::array<QString, kColumnCount> h = {
        QStringLiteral("序"),           QStringLiteral("合同编号"),     QStringLiteral("合同名称"),
        QStringLiteral("所属部门"),     QStringLiteral("合同类别"),     QStringLiteral("合同性质"),
        QStringLiteral("合同金额"),     QStringLiteral("对方单位"),     QStringLiteral("对方开户行"),
        QStringLiteral("对方帐号"),     QStringLiteral("合同签订日期"), QStringLiteral("合同生效日期"),
        QStringLiteral("合同期限"),     QStringLiteral("合同终止日期"), QStringLiteral("合同中止日期"),
        QStringLiteral("合同状态"),     QStringLiteral("签约人"),       QStringLiteral("对方签约人"),
        QStringLiteral("对应续约合同编号"), QString(), QString(), QString(), QString(), QString(), QString(),
    };
    return h;
}

bool isRightAligned(int col) { return col == ColAmount || col == ColTerm; }

void readRow(const db::Query& q, RowCells& cells) {
    // Query column i holds grid column i + 1.
    for (int col = ColNumber; col < kColumnCount; ++col) {
        QVariant v = q.value(col - 1);
        QString& cell = cells[col];
        if (v.isNull()) {
            cell.clear();
            continue;
        }
        switch (col) {
        case ColNumber:
        case ColName: cell = trimBlanks(takeText(v)); break;
        case ColAmount: values::moneyInto(cell, Decimal::fromVariant(v)); break;
        case ColTerm:
        case ColId: setNumberText(cell, v); break;
        case ColSigned:
        case ColEffective:
        case ColEnd:
        case ColTermination:
        case ColSubmitted:
        case ColRouteEnded: cell = dateText(v); break;
        case ColRoutePassed: cell = flagText(v); break;
        default: cell = takeText(v); break;
        }
    }
}

}  // namespace contractlist
