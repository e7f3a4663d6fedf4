#pragma once
// The amount boxes' key filter and the books-closing date test.
#include <QDate>
#include <QString>
#include <QStringView>
#include <functional>

class QKeyEvent;
class QLineEdit;

namespace Module1 {

// Key filter of the amount boxes: gets the character code of a key press and
// the box it went to; returns the code to let through, 0 to discard it.
// Digits, backspace, Enter and "-" pass; "." passes once per box text
// ("小数点已经存在" otherwise); anything else shows "只能输入数字和小数点".
// The editing shortcuts (Ctrl+A, C, X, Y, Z) pass; a paste (Ctrl+V, code 22)
// passes only when the clipboard's text passes as if typed, with the same
// boxes otherwise.
int NumericKeyFilter(int keyAscii, const QLineEdit& box);

// The rule of a filtered box for one typed character: `before` is what a
// paste puts ahead of it (empty for a key). False refuses the character; a
// rule that tells the user why shows its box itself.
using CharacterRule = std::function<bool(QChar c, QStringView before)>;
// How every filtered box takes a key's character code (KeyAscii): the
// editing shortcuts (select all, copy, cut, undo, redo), backspace, Enter,
// Tab and Escape pass; a paste passes when the clipboard's text passes the
// rule character by character, the first refusal ending it; any other
// character as the rule says. Returns the code to let through, 0 to discard
// it.
int FilterKey(int keyAscii, const CharacterRule& rule);
// The rule of a box for a whole number: digits only.
bool IsDigitCharacter(QChar c, QStringView before = {});

// The character code a key press delivers to a key filter: 13 for Enter, 8
// for backspace, the control code of an editing shortcut (22 for any paste
// key), else the first character of its text; 0 when it has none, and for
// Tab, Shift+Tab and Escape, which type nothing.
int KeyAscii(const QKeyEvent& key);

// True when `date` lies after the session's closing date (always, when none
// is set).
// A closing date that is not a date shows its error and gives false, so the
// guarded action is refused.
bool IsAfterClosingDate(const QDate& date);
bool IsAfterClosingDate(const QDate& date, const QString& closingDate);

}  // namespace Module1
