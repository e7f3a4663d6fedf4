#include "common/key_filter.h"

#include "platform/msgbox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace Module1 {

namespace {

constexpr int kCtrlA = 1, kCtrlC = 3, kCtrlV = 22, kCtrlX = 24, kCtrlY = 25, kCtrlZ = 26;
constexpr int kTab = 9, kEscape = 27;

// One character of an amount box, given whether the box (with what a paste
// put before it) already holds a point; false after the box that says why
// not.
bool numericCharacter(QChar c, bool hasPoint) {
    if ((c >= u'0' && c <= u'9') || c == u'-') return true;
    if (c == u'.') {
        if (!hasPoint) return true;
        platform::msgBox(QStringLiteral("小数点已经存在"));
        return false;
    }
    platform::msgBox(QStringLiteral("只能输入数字和小数点"));
    return false;
}

}  // namespace

int FilterKey(int keyAscii, const CharacterRule& rule) {
    switch (keyAscii) {
    case kCtrlA: case kCtrlC: case kCtrlX: case kCtrlY: case kCtrlZ: case 8: case 13: return keyAscii;
    // They move on or cancel; nothing is typed.
    case kTab: case kEscape: return keyAscii;
    case kCtrlV: {
        // A paste is the clipboard's text typed at once; one paste shows at
        // most one box.
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QString pasted = clipboard ? clipboard->text() : QString();
        for (qsizetype i = 0; i < pasted.size(); ++i)
            if (!rule(pasted[i], QStringView(pasted).left(i))) return 0;
        return keyAscii;
    }
    default: return rule(QChar(keyAscii), {}) ? keyAscii : 0;
    }
}

bool IsDigitCharacter(QChar c, QStringView) { return c >= u'0' && c <= u'9'; }

int NumericKeyFilter(int keyAscii, const QLineEdit& box) {
    // Even a selected point, which the key would replace, counts as there.
    const bool boxHasPoint = box.text().contains(QLatin1Char('.'));
    return FilterKey(keyAscii, [boxHasPoint](QChar c, QStringView before) {
        return numericCharacter(c, boxHasPoint || before.contains(u'.'));
    });
}

int KeyAscii(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) return 13;
    if (key.key() == Qt::Key_Backspace) return 8;
    // Tab, Shift+Tab and Escape type nothing: the box moves on, back, or
    // cancels as any box does.
    if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Escape) return 0;
    // The editing shortcuts by what they do, since some platforms deliver
    // them without a control character (Shift+Insert never has one).
    if (key.matches(QKeySequence::Paste)) return kCtrlV;
    if (key.matches(QKeySequence::Copy)) return kCtrlC;
    if (key.matches(QKeySequence::Cut)) return kCtrlX;
    if (key.matches(QKeySequence::SelectAll)) return kCtrlA;
    if (key.matches(QKeySequence::Undo)) return kCtrlZ;
    if (key.matches(QKeySequence::Redo)) return kCtrlY;
    const QString text = key.text();
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

}  // namespace Module1
