#pragma once
// Exact decimal amounts: a signed 64-bit count of millionths. Money never goes
// through double in arithmetic; doubles only come in from SQLite's REAL
// storage of NUMERIC columns and are rounded to six places on the way in.
#include <QString>
#include <QStringView>
#include <QVariant>
#include <compare>
#include <cstdint>
#include <optional>

class Decimal {
public:
    enum class Rounding { HalfAwayFromZero, HalfEven };
    static constexpr int kScale = 6;
    static constexpr std::int64_t kOne = 1000000;

    constexpr Decimal() = default;
    constexpr Decimal(int v) : raw_(std::int64_t(v) * kOne) {}
    constexpr Decimal(long long v) : raw_(std::int64_t(v) * kOne) {}
    static constexpr Decimal fromRaw(std::int64_t raw) { Decimal d; d.raw_ = raw; return d; }

    // Strict: optional sign, digits, optional "." and digits; blanks around are
    // allowed. More than six places are rounded half away from zero.
    static std::optional<Decimal> parse(QStringView text);
    static Decimal fromDouble(double v);
    // Null/invalid -> 0; numbers, numeric text and doubles are accepted.
    static Decimal fromVariant(const QVariant& v);

    Decimal round(int places, Rounding mode) const;
    // Plain text with exactly `places` decimals (rounded half away from zero);
    // places < 0 prints the shortest exact form ("12.5", "3").
    QString toString(int places = -1) const;
    QVariant toVariant() const { return toString(); }
    double toDouble() const { return double(raw_) / double(kOne); }
    std::int64_t raw() const { return raw_; }
    // Whole part, truncated toward zero.
    std::int64_t integerPart() const { return raw_ / kOne; }

    bool isZero() const { return raw_ == 0; }
    bool isNegative() const { return raw_ < 0; }
    Decimal abs() const { return fromRaw(raw_ < 0 ? -raw_ : raw_); }

    Decimal operator-() const { return fromRaw(-raw_); }
    Decimal& operator+=(Decimal o) { raw_ += o.raw_; return *this; }
    Decimal& operator-=(Decimal o) { raw_ -= o.raw_; return *this; }
    friend Decimal operator+(Decimal a, Decimal b) { return a += b; }
    friend Decimal operator-(Decimal a, Decimal b) { return a -= b; }
    // Products and quotients keep six places, rounded half away from zero.
    friend Decimal operator*(Decimal a, Decimal b);
    friend Decimal operator/(Decimal a, Decimal b);  // b == 0 gives 0
    Decimal divide(Decimal by, int places, Rounding mode) const;

    friend constexpr auto operator<=>(Decimal a, Decimal b) = default;
    friend constexpr bool operator==(Decimal a, Decimal b) = default;

private:
    std::int64_t raw_ = 0;
};
