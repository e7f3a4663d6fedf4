#pragma once
// Settings files that hold one value a line (an office's interface folders,
// the kept commodity code version, the print export's defaults): a value
// with a line break in it would end its line early and move every value
// after it by one, so that a folder the user never chose takes another's
// place; a tab or another control character would not read back as typed.
#include <QString>

#include "platform/described_error.h"

namespace platform {

// A value refused for such a file, naming its box.
class SettingLineError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

// Whether `text` holds a control character: a line feed, a carriage return,
// a tab, any other of U+0000 to U+001F, or DEL.
bool holdsControlCharacter(const QString& text);

// Throws SettingLineError ("<box>中有换行、制表符等控制字符，…") when `value`,
// typed into the box `box`, holds a control character.
void refuseControlCharacters(const QString& box, const QString& value);

}  // namespace platform
