#include "db/sqlite_sum.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace db {
namespace {

using i128 = __int128;
constexpr int kScale = 6;
constexpr i128 kOne = 1000000;
// Beyond this the millionths could overflow; such sums fall back to doubles.
constexpr i128 kLimit = i128(1) << 120;

// SQLite's aggregate memory is aligned for eight bytes only, less than an
// __int128 needs; the state is copied out of it and back (see Slot), never
// used in place.
struct Sum {
    i128 exact;          // in millionths
    double approx;       // kept alongside for sums too large to be exact
    long long count;     // non-null values
    bool fractional;     // a value that was not an integer took part
    bool overflow;
};

// Digits of a plain decimal ("-12.5", "3", "0.0000001") as millionths,
// rounded half away from zero; false when the text is not such a number.
bool parseMillionths(const char* s, std::size_t n, i128& out) {
    std::size_t i = 0;
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    bool negative = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    i128 v = 0;
    int places = -1;
    bool digits = false, roundUp = false;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c == '.' && places < 0) { places = 0; continue; }
        if (c < '0' || c > '9') return false;
        digits = true;
        if (places >= kScale) {
            if (places == kScale) roundUp = c >= '5';
            ++places;
            continue;
        }
        if (v > kLimit) return false;
        v = v * 10 + (c - '0');
        if (places >= 0) ++places;
    }
    if (!digits) return false;
    for (int p = places < 0 ? 0 : places; p < kScale; ++p) v *= 10;
    if (roundUp) ++v;
    out = negative ? -v : v;
    return true;
}

// The decimal a double was written as: its shortest text that reads back as
// the same double ("12345678.91", not 12345678.9100000001490116).
bool doubleMillionths(double d, i128& out) {
    if (!std::isfinite(d) || std::fabs(d) > 1e30) return false;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (r.ec != std::errc()) return false;
    return parseMillionths(buf, std::size_t(r.ptr - buf), out);
}

std::string millionthsText(i128 v) {
    const bool negative = v < 0;
    if (negative) v = -v;
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(v % 10)));
        v /= 10;
    } while (v > 0);
    while (digits.size() <= std::size_t(kScale)) digits.insert(digits.begin(), '0');
    digits.insert(digits.end() - kScale, '.');
    return (negative ? "-" : "") + digits;
}

// The aggregate's state, read from SQLite's memory and written back when the
// slot goes out of scope. SQLite zeroes the memory it first hands out, which
// is a valid empty Sum.
class Slot {
public:
    explicit Slot(void* raw) : raw_(raw) {
        if (raw_) std::memcpy(&sum_, raw_, sizeof sum_);
    }
    ~Slot() {
        if (raw_) std::memcpy(raw_, &sum_, sizeof sum_);
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    explicit operator bool() const { return raw_ != nullptr; }
    Sum* operator->() { return &sum_; }

private:
    void* raw_;
    Sum sum_{};
};

void add(sqlite3_context* ctx, sqlite3_value* arg, int sign) noexcept {
    const int type = sqlite3_value_type(arg);
    if (type == SQLITE_NULL) return;
    Slot s(sqlite3_aggregate_context(ctx, sizeof(Sum)));
    if (!s) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    s->count += sign;
    i128 v = 0;
    bool exact = true;
    if (type == SQLITE_INTEGER) {
        v = i128(sqlite3_value_int64(arg)) * kOne;
        s->approx += sign * double(sqlite3_value_int64(arg));
    } else {
        s->fractional = true;
        bool parsed = false;
        if (type == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arg));
            parsed = text && parseMillionths(text, std::strlen(text), v);
        }
        const double d = sqlite3_value_double(arg);
        if (!parsed) exact = doubleMillionths(d, v);
        s->approx += sign * d;
    }
    if (!exact) {
        s->overflow = true;
        return;
    }
    s->exact += sign * v;
    if (s->exact > kLimit || s->exact < -kLimit) s->overflow = true;
}

// SQLite calls these in the middle of a statement, its C frames below: no
// exception may leave them.
void step(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept { add(ctx, argv[0], 1); }
void inverse(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept { add(ctx, argv[0], -1); }

void result(sqlite3_context* ctx, bool total) noexcept {
    Slot s(sqlite3_aggregate_context(ctx, 0));
    if (!s || s->count == 0) {
        if (total) sqlite3_result_double(ctx, 0.0);
        else sqlite3_result_null(ctx);
        return;
    }
    if (s->overflow) {
        sqlite3_result_double(ctx, s->approx);
        return;
    }
    if (!s->fractional && !total) {
        const i128 whole = s->exact / kOne;
        if (whole > std::numeric_limits<sqlite3_int64>::max() || whole < std::numeric_limits<sqlite3_int64>::min())
            sqlite3_result_error(ctx, "integer overflow", -1);
        else
            sqlite3_result_int64(ctx, sqlite3_int64(whole));
        return;
    }
    // The double nearest the exact decimal: it reads back as that decimal (up
    // to fifteen significant digits) and still compares as a number.
    std::string text;
    try {
        text = millionthsText(s->exact);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    sqlite3_result_double(ctx, std::strtod(text.c_str(), nullptr));
}

void sumFinal(sqlite3_context* ctx) noexcept { result(ctx, false); }
void totalFinal(sqlite3_context* ctx) noexcept { result(ctx, true); }

}  // namespace

bool installExactSum(sqlite3* handle) {
    if (!handle) return false;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    return sqlite3_create_window_function(handle, "sum", 1, flags, nullptr, step, sumFinal, sumFinal, inverse,
                                          nullptr) == SQLITE_OK &&
           sqlite3_create_window_function(handle, "total", 1, flags, nullptr, step, totalFinal, totalFinal,
                                          inverse, nullptr) == SQLITE_OK;
}

}  // namespace db

#include <QElapsedTimer>

#include "db/wait.h"

namespace db {
namespace {
// Each connection's bound rides in the handler's data; the wait's start is
// the thread's, since a wait runs to its end before the next begins.
// A C callback, SQLite's frames below it in the middle of the waiting
// statement: nothing may leave it.
int busyWait(void* data, int count) noexcept {
    thread_local QElapsedTimer since;
    if (count == 0) since.start();
    if (since.elapsed() >= reinterpret_cast<intptr_t>(data)) return 0;
    sqlite3_sleep(count < 10 ? 2 : 20);
    // A handler's failure ends in the tick.
    Wait::tick();
    return 1;
}
}  // namespace

bool installBusyWait(sqlite3* handle, int ms) {
    return handle && sqlite3_busy_handler(handle, busyWait, reinterpret_cast<void*>(intptr_t(ms))) == SQLITE_OK;
}
}  // namespace db
