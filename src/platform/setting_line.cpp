#include "platform/setting_line.h"

#include <algorithm>

namespace platform {

bool holdsControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

void refuseControlCharacters(const QString& box, const QString& value) {
    if (holdsControlCharacter(value))
        throw SettingLineError(box + QStringLiteral("中有换行、制表符等控制字符，不能保存；请删去后再试"));
}

}  // namespace platform
