/*
 * Turns the texts of the contract boxes into messages, contract numbers, values and periods, from
 * the arguments alone and with no state kept between calls. The checks stop at the first failing
 * test and return its message, so the order of their lines decides what the user reads. The box
 * readers give no value for empty text and throw a ValueError for text they cannot convert.
 */
#include "contract/contract_rules.h"

#include <QVariant>

#include "values/values.h"

namespace contract {

QString saveCheck(const QString& name, const QString& number, const QString& typeText,
                  const QString& start, const QString& end) {
    // The hint can stand in the box as ordinary text, so it has to count as empty here.
    if (name.isEmpty() || name == kNameHint) return QStringLiteral("合同名称不能为空，请填写合同名称!");
    if (number.isEmpty() || number == kTypeNumberHint) return QStringLiteral("请输入合同编号");
    if (typeText.isEmpty()) return QStringLiteral("请选择合同类型");
    if (!values::isDate(start) || !values::isDate(end)) return QStringLiteral("请输入正确合同的起止日期");
    return {};
}

QString followUpCheck(const FollowUpInput& in) {
    const bool renewal = in.kind == FollowUpKind::Renewal;
    if (renewal && !in.currentRenewalNumber.isEmpty())
        return QStringLiteral("已经有续签合同，不能生成多份续签合同");
    if (in.name.isEmpty()) return QStringLiteral("合同名称不能为空，请填写合同名称!");
    if (in.number.isEmpty() && !in.autoNumber) return QStringLiteral("请输入合同编号");
    if (!values::isDate(in.start) || !values::isDate(in.end)) return QStringLiteral("请输入正确合同的起止日期");
    if (!renewal && in.typeText.isEmpty()) return QStringLiteral("请确定补充合同的合同类型");
    return {};
}

bool needsZeroAmountQuestion(const FollowUpInput& in) {
    return in.kind == FollowUpKind::Supplement && values::leadingNumber(in.amount).isZero();
}

std::optional<QString> typeCodeOf(const QString& typeText) {
    if (!typeText.contains(u' ')) return std::nullopt;
    return values::firstWord(typeText);
}

QString typeNameOf(const QString& typeText) { return values::afterFirstWord(typeText); }

ValueError noTypeCode() { return ValueError(5, QStringLiteral("无效的过程调用或参数（合同类型）")); }

QString automaticNumber(const QString& prefix, long long serial) {
    // Serial 42 with prefix "HT" gives "HT-00000042". Eight is a minimum width: a longer serial is
    // not cut.
    return prefix + u'-' + QStringLiteral("%1").arg(serial, 8, 10, QLatin1Char('0'));
}

QString followUpNumber(const QString& prefix, long long serial) {
    const QString digits = QStringLiteral("%1").arg(serial, 8, 10, QLatin1Char('0'));
    return prefix.isEmpty() ? digits : prefix + u'-' + digits;
}

std::optional<Decimal> amountValue(const QString& text, const QString& field) {
    if (text.isEmpty()) return std::nullopt;
    if (!values::parseNumber(text)) throw ValueError(13, QStringLiteral("类型不匹配（%1）").arg(field));
    // More places than the amount keeps would be stored rounded.
    if (auto d = values::boxAmount(text)) return d;
    throw ValueError(13, values::amountRefusal(field, text));
}

QDate dateValue(const QString& text, const QString& field) {
    if (text.isEmpty()) return {};
    if (auto d = values::parseDate(text)) return *d;
    throw ValueError(13, QStringLiteral("类型不匹配（%1）").arg(field));
}

QVariant textOrNull(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

// A default QString is null as well as empty; the literal gives one that is empty but not null.
QString asItStands(const QString& text) { return text.isEmpty() ? QStringLiteral("") : text; }

QString 月底日期(const QDate& d) {
    switch (d.month()) {
    case 2: {
        const int y = d.year();
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        return leap ? QStringLiteral("29") : QStringLiteral("28");
    }
    case 4:
    case 6:
    case 9:
    case 11: return QStringLiteral("30");
    default: return QStringLiteral("31");
    }
}

Period renewalPeriod(const QDate& start, const QDate& end) {
    const QDate next = end.addDays(1);
    // Counts month boundaries and ignores the days: 2023-01-01 to 2023-12-31 gives 11, so the
    // target is 2024-01-01 plus 11 months and the new end 2024-12-31.
    const int months = (end.year() * 12 + end.month()) - (start.year() * 12 + start.month());
    const QDate target = next.addMonths(months);  // a missing day falls back to the month's last
    const int lastDay = 月底日期(target).toInt();
    // The next day lies in another month only when the old end was a month's last day. Otherwise
    // the old end's day is kept: 2024-01-16 to 2024-07-15 renews to 2025-01-15.
    int day = next.month() != end.month() ? lastDay : end.day();
    // The old end's day may not exist in the target month (30 February).
    if (day > lastDay) day = lastDay;
    return {next, QDate(target.year(), target.month(), day)};
}

bool isDue(const QString& endDateText, const QDate& today) {
    const auto end = values::parseDate(endDateText);
    const QString endYmd = end ? values::ymd(*end) : endDateText;
    // Eight-digit dates compare as text in date order. Text that is no date is compared as it
    // stands, and empty text sorts first, so it is due.
    return endYmd <= values::ymd(today);
}

QString goneMessage(const QString& number) {
    return QStringLiteral("合同编号为 ") + number + QStringLiteral(" 的合同已不存在，可能已被其他用户删除！");
}

}  // namespace contract
