#include "values/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

using i128 = __int128;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

constexpr std::array<std::int64_t, 19> kPow10 = [] {
    std::array<std::int64_t, 19> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// An amount past the range of the type is held at its limit rather than
// wrapping round to a value of the opposite sign.
std::int64_t saturate(i128 v) {
    if (v > i128(kMax)) return kMax;
    if (v < i128(kMin)) return kMin;
    return std::int64_t(v);
}

// n / d rounded to a whole number in the given mode; d != 0.
i128 divRound(i128 n, i128 d, Decimal::Rounding mode) {
    i128 q = n / d;
    i128 r = n % d;
    if (r == 0) return q;
    const i128 twiceR = r < 0 ? -2 * r : 2 * r;
    const i128 absD = d < 0 ? -d : d;
    const bool negative = (n < 0) != (d < 0);
    bool away = twiceR > absD;
    if (twiceR == absD)
        away = mode == Decimal::Rounding::HalfAwayFromZero || (q % 2 != 0);
    if (away) q += negative ? -1 : 1;
    return q;
}

bool isBlank(QChar c) { return c.isSpace(); }

}  // namespace

std::optional<Decimal> Decimal::parse(QStringView text) {
    qsizetype i = 0, end = text.size();
    while (i < end && isBlank(text[i])) ++i;
    while (end > i && isBlank(text[end - 1])) --end;

    bool negative = false;
    if (i < end && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }

    // Digits beyond the sixth place only decide the rounding, so they are
    // gathered separately: one more digit, and whether anything non-zero follows.
    i128 whole = 0;
    int places = 0;
    int roundDigit = 0;
    bool pointSeen = false;
    int digits = 0;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (c == u'.') {
            if (pointSeen) return std::nullopt;
            pointSeen = true;
            continue;
        }
        if (c < u'0' || c > u'9') return std::nullopt;
        const int d = c.unicode() - u'0';
        ++digits;
        if (!pointSeen) {
            whole = whole * 10 + d;
            if (whole > i128(kMax)) return std::nullopt;
        } else if (places < kScale) {
            whole = whole * 10 + d;
            ++places;
            if (whole * kPow10[kScale - places] > i128(kMax)) return std::nullopt;
        } else if (places == kScale) {
            roundDigit = d;
            ++places;
        }
    }
    if (digits == 0) return std::nullopt;

    if (places < kScale) whole *= kPow10[kScale - std::min(places, kScale)];
    if (roundDigit >= 5) whole += 1;
    if (whole > i128(kMax)) return std::nullopt;
    return fromRaw(std::int64_t(negative ? -whole : whole));
}

Decimal Decimal::fromDouble(double v) {
    if (std::isnan(v)) return Decimal();
    if (std::abs(v) >= double(kMax) / double(kOne))
        return fromRaw(v < 0 ? kMin : kMax);
    // Most amounts are whole cents. Below 1e11 neighbouring doubles lie less
    // than 1/10000 apart, so no other decimal of up to three places reads as
    // the same double: when the nearest whole number of cents reads back as
    // exactly this double, it is the shortest text the slow way below finds,
    // without writing and parsing that text for every amount of a list.
    if (std::abs(v) < 1e11) {
        const double cents = std::round(v * 100);
        if (cents / 100 == v) return fromRaw(std::int64_t(cents) * (kOne / 100));
    }
    // The shortest text that reads back as the same double is the decimal the
    // value was meant to be (0.1 + 0.2 gives "0.30000000000000004"); rounding
    // that text, not the binary value, keeps 2.0000005 a tie rounded away.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (res.ec != std::errc()) return Decimal();
    return parse(QString::fromLatin1(buf, res.ptr - buf)).value_or(Decimal());
}

Decimal Decimal::fromVariant(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return Decimal();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return fromRaw(saturate(i128(v.toLongLong()) * kOne));
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return fromRaw(saturate(i128(v.toULongLong()) * kOne));
    case QMetaType::Bool:
        return Decimal(v.toBool() ? 1 : 0);
    case QMetaType::QString:
        return parse(v.toString()).value_or(Decimal());
    case QMetaType::QByteArray:
        return parse(QString::fromLatin1(v.toByteArray())).value_or(Decimal());
    default:
        if (v.canConvert<QString>()) return parse(v.toString()).value_or(Decimal());
        return Decimal();
    }
}

Decimal Decimal::round(int places, Rounding mode) const {
    if (places >= kScale) return *this;
    const int shift = kScale - places;
    if (shift >= int(kPow10.size())) return Decimal();
    const i128 f = kPow10[shift];
    return fromRaw(saturate(divRound(raw_, f, mode) * f));
}

QString Decimal::toString(int places) const {
    Decimal v = places >= 0 ? round(places, Rounding::HalfAwayFromZero) : *this;
    const bool negative = v.raw_ < 0;
    const unsigned long long mag =
        negative ? 0ULL - static_cast<unsigned long long>(v.raw_) : static_cast<unsigned long long>(v.raw_);
    QString out = negative ? QStringLiteral("-") : QString();
    out += QString::number(mag / kOne);

    QString frac = QStringLiteral("%1").arg(mag % kOne, kScale, 10, QLatin1Char('0'));
    if (places < 0) {
        while (!frac.isEmpty() && frac.back() == u'0') frac.chop(1);
    } else if (places < kScale) {
        frac.truncate(places);
    } else {
        frac += QString(places - kScale, u'0');
    }
    if (!frac.isEmpty()) out += u'.' + frac;
    return out;
}

Decimal operator*(Decimal a, Decimal b) {
    return Decimal::fromRaw(saturate(divRound(i128(a.raw_) * b.raw_, Decimal::kOne,
                                              Decimal::Rounding::HalfAwayFromZero)));
}

Decimal operator/(Decimal a, Decimal b) {
    return a.divide(b, Decimal::kScale, Decimal::Rounding::HalfAwayFromZero);
}

Decimal Decimal::divide(Decimal by, int places, Rounding mode) const {
    if (by.raw_ == 0) return Decimal();
    places = std::clamp(places, 0, kScale);
    // raw_/by.raw_ is the quotient; scaled to `places` it is
    // raw_ * 10^places / by.raw_, then widened back to millionths.
    const i128 q = divRound(i128(raw_) * kPow10[places], by.raw_, mode);
    return fromRaw(saturate(q * kPow10[kScale - places]));
}
