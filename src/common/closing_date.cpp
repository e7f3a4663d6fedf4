// Kept apart from the key filter: it reads dates through the value helpers.
#include "common/key_filter.h"

#include "common/session.h"
#include "platform/msgbox.h"
#include "values/values.h"

namespace Module1 {

bool IsAfterClosingDate(const QDate& date) { return IsAfterClosingDate(date, session().SessionClosingDate); }

bool IsAfterClosingDate(const QDate& date, const QString& closingDate) {
    if (closingDate.isEmpty()) return true;
    const std::optional<QDate> closing = values::parseDate(closingDate);
    if (!closing) {
        platform::msgBox(QStringLiteral("类型不匹配"), platform::Buttons::Ok, platform::Icon::Information,
                         platform::programFileTitle());
        return false;
    }
    return *closing < date;
}

}  // namespace Module1
