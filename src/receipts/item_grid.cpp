#include "receipts/item_grid.h"

#include <QStringList>
#include <initializer_list>

#include "values/values.h"

namespace receipts::items {

namespace {

constexpr auto kHalfAway = Decimal::Rounding::HalfAwayFromZero;

Decimal onePlus(Decimal rate) {
    const Decimal d = Decimal(1) + rate;
    if (d <= Decimal()) throw InvalidRate();
    return d;
}

int lastLine(const platform::GridModel& g) { return g.rows() - 1; }

// The product of the factors taken exactly and rounded once, to `places`,
// half away from zero: rounding each step to six places first turns
// 0.1667 x 24.985 = 4.1649995 into 4.165000 and so 4.17 instead of 4.16.
Decimal product(std::initializer_list<Decimal> factors, int places) {
    using i128 = __int128;
    i128 n = 1;
    int scale = 0;
    for (Decimal f : factors) {
        n *= f.raw();
        scale += Decimal::kScale;
        // Only a product too large for the range loses its last places, cut
        // toward zero, which never moves a value across a half.
        while (scale > 18 && (n > i128(1) << 100 || n < -(i128(1) << 100))) {
            n /= 10;
            --scale;
        }
    }
    i128 div = 1;
    for (int i = places; i < scale; ++i) div *= 10;
    i128 q = n / div, r = n % div;
    if (r < 0) r = -r;
    if (2 * r >= div) q += n < 0 ? -1 : 1;
    // q holds the value with `places` decimals; back to millionths.
    for (int i = places; i < Decimal::kScale; ++i) q *= 10;
    return Decimal::fromRaw(std::int64_t(q));
}

// Rate, codes and split of a line from its quantity and unit price, the way
// an edit and an item pick write them.
void writeSplit(platform::GridModel& g, int row, const ItemRate& rate) {
    const Split s = split(valueOf(g, row, Quantity), valueOf(g, row, UnitPrice), rate.rate);
    g.setTextMatrix(row, Rate, money(rate.rate));
    g.setTextMatrix(row, NetUnitPrice, price6(s.netUnitPrice));
    g.setTextMatrix(row, NetAmount, money(s.netAmount));
    g.setTextMatrix(row, Tax, money(s.tax));
    g.setTextMatrix(row, TaxSubject, rate.taxSubject);
    g.setTextMatrix(row, Skdh, rate.skdh);
    g.setTextMatrix(row, Skxm, rate.skxm);
}

int bytesOf(QChar c) { return c.unicode() < 127 ? 1 : 2; }

int bytesOf(const QString& text) {
    int n = 0;
    for (QChar c : text) n += bytesOf(c);
    return n;
}

// A step from one period number to the next that keeps a run going: the
// next number, the same or a lower one, or 13 on (the same month of the
// next year, as the period lists have always been read).
bool continuesRun(const QString& before, const QString& after) {
    const Decimal step = values::leadingNumber(after) - values::leadingNumber(before);
    return step <= Decimal(1) || step == Decimal(13);
}

}  // namespace

Split split(Decimal quantity, Decimal unitPrice, Decimal rate) {
    const Decimal net = unitPrice.divide(onePlus(rate), 6, kHalfAway);
    return {net, product({quantity, net}, 2), product({rate, quantity, net}, 2)};
}

Decimal taxFromAmount(Decimal amount, Decimal rate) {
    const Decimal d = onePlus(rate);
    return (amount * rate).round(4, kHalfAway).divide(d, 2, kHalfAway);
}

Decimal valueOf(const platform::GridModel& g, int row, int col) {
    return values::leadingNumber(g.textView(row, col));
}

QString money(Decimal v) { return values::format(v, u"0.00"); }
QString price6(Decimal v) { return values::format(v, u"0.000000"); }

bool hasItem(const platform::GridModel& g, int row) { return !g.textView(row, Item).isEmpty(); }

void pickItem(platform::GridModel& g, int row, const QString& name, const QString& code, const ItemRate& rate) {
    // The split is worked out first, so that a refused rate leaves the line
    // as it was.
    split(valueOf(g, row, Quantity), valueOf(g, row, UnitPrice), rate.rate);
    g.setTextMatrix(row, Item, name);
    g.setTextMatrix(row, ItemCode, code);
    g.setTextMatrix(row, Subject, rate.subject);
    writeSplit(g, row, rate);
}

void 增值税计算(platform::GridModel& g, int row, const ItemRate& rate) {
    const Decimal quantity = valueOf(g, row, Quantity);
    const Decimal net = valueOf(g, row, UnitPrice).divide(onePlus(rate.rate), 6, kHalfAway);
    const Decimal tax = taxFromAmount(valueOf(g, row, Amount), rate.rate);
    g.setTextMatrix(row, Rate, money(rate.rate));
    g.setTextMatrix(row, NetUnitPrice, price6(net));
    g.setTextMatrix(row, NetAmount, money(product({quantity, net}, 2)));
    g.setTextMatrix(row, Tax, money(tax));
    g.setTextMatrix(row, Skdh, rate.skdh);
    g.setTextMatrix(row, Skxm, rate.skxm);
}

std::optional<Cell> enter(platform::GridModel& g, int row, int col, const QString& text,
                          const ChargeItemCatalogue& catalogue) {
    const QString before = g.textMatrix(row, col);
    g.setTextMatrix(row, col, text);
    const auto rateOfLine = [&] { return 查找当前税率(catalogue, g.textMatrix(row, ItemCode)); };
    try {
        switch (col) {
        case Quantity: {
            const Decimal q = valueOf(g, row, Quantity), p = valueOf(g, row, UnitPrice);
            if (!q.isZero() && !p.isZero()) {
                const ItemRate r = rateOfLine();
                split(q, p, r.rate);
                g.setTextMatrix(row, Amount, money(product({p, q}, 2)));
                writeSplit(g, row, r);
            }
            return Cell{row, UnitPrice};
        }
        case UnitPrice: {
            const ItemRate r = rateOfLine();
            split(valueOf(g, row, Quantity), valueOf(g, row, UnitPrice), r.rate);
            g.setTextMatrix(row, Amount, money(product({valueOf(g, row, UnitPrice), valueOf(g, row, Quantity)}, 2)));
            writeSplit(g, row, r);
            return Cell{row, Amount};
        }
        case Amount: {
            const ItemRate r = rateOfLine();
            onePlus(r.rate);
            if (valueOf(g, row, Quantity).isZero()) g.setTextMatrix(row, Quantity, QStringLiteral("1"));
            const Decimal unit = valueOf(g, row, Amount).divide(valueOf(g, row, Quantity), 6, kHalfAway);
            g.setTextMatrix(row, UnitPrice, price6(unit));
            writeSplit(g, row, r);
            if (row >= lastLine(g)) return std::nullopt;
            return Cell{row + 1, Summary};
        }
        default:
            return Cell{row, col + 1};
        }
    } catch (const InvalidRate&) {
        g.setTextMatrix(row, col, before);
        throw;
    }
}

Totals totalsOfLines(const platform::GridModel& g) {
    // Each running sum is written with two places as it goes, line by line.
    Decimal total, tax;
    for (int r = 1; r < g.rows(); ++r) {
        total = (total + valueOf(g, r, Amount)).round(2, kHalfAway);
        tax = (tax + valueOf(g, r, Tax)).round(2, kHalfAway);
    }
    return {money(total), money(total - tax), money(tax)};
}

Decimal columnSum(const platform::GridModel& g, int col) {
    Decimal sum;
    for (int r = 1; r < g.rows(); ++r) sum += valueOf(g, r, col);
    return sum.round(2, kHalfAway);
}

bool recomputeAll(platform::GridModel& g, const ChargeItemCatalogue& catalogue) {
    if (g.rows() < 2 || !hasItem(g, 1)) return false;
    for (int r = 1; r < g.rows(); ++r) {
        const ItemRate rate = 查找当前税率(catalogue, g.textMatrix(r, ItemCode));
        onePlus(rate.rate);
        g.setTextMatrix(r, TaxSubject, rate.taxSubject);
        增值税计算(g, r, rate);
    }
    return true;
}

QString 规格型号处理(const QString& text) {
    constexpr int kBytes = 40;
    if (bytesOf(text) <= kBytes) return text;
    if (!text.contains(u',')) {
        QString out;
        int used = 0;
        for (QChar c : text) {
            if (used + bytesOf(c) > kBytes) break;
            used += bytesOf(c);
            out += c;
        }
        return out;
    }
    const QStringList p = text.split(u',');
    const qsizetype n = p.size() - 1;
    QString out = p[0];
    qsizetype runStart = 0;
    const auto closeRunAt = [&](qsizetype i) {
        if (runStart == i - 1) out += u',' + p[i];
        else out += u'-' + p[i - 1].right(2) + u',' + p[i];
        runStart = i;
    };
    for (qsizetype i = 1; i < n; ++i)
        if (!continuesRun(p[i - 1], p[i])) closeRunAt(i);
    if (continuesRun(p[n - 1], p[n])) out += u'-' + p[n].right(2);
    else closeRunAt(n);
    return out.left(kBytes);
}

}  // namespace receipts::items
