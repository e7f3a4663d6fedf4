#include "common/key_filter.h"

#include "platform/msgbox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace Module1 {

namespace {

constexpr int kCtrlA = 1, kCtrlC = 3, kCtrlV = 22, kCtrlX = 24, kCtrlY = 25, kCtrlZ = 26;

// One character against the rule, given whether the box already holds a
// point; 0 after the box that says why not.
int checkCharacter(int keyAscii, bool hasPoint) {
    if ((keyAscii >= '0' && keyAscii <= '9') || keyAscii == 8 || keyAscii == 13 || keyAscii == '-') return keyAscii;
    if (keyAscii == '.') {
        if (!hasPoint) return keyAscii;
        platform::msgBox(QStringLiteral("小数点已经存在"));
        return 0;
    }
    platform::msgBox(QStringLiteral("只能输入数字和小数点"));
    return 0;
}

// A paste is the clipboard's text typed at once: every character must be
// one a key could have put there, the point counted against the box's text
// and the characters pasted before it. The first refusal ends the check, so
// one paste shows one box.
bool pasteAllowed(const QLineEdit& box) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString pasted = clipboard ? clipboard->text() : QString();
    bool hasPoint = box.text().contains(QLatin1Char('.'));
    for (const QChar c : pasted) {
        if (checkCharacter(c.unicode(), hasPoint) == 0) return false;
        if (c == u'.') hasPoint = true;
    }
    return true;
}

}  // namespace

int NumericKeyFilter(int keyAscii, const QLineEdit& box) {
    switch (keyAscii) {
    case kCtrlA: case kCtrlC: case kCtrlX: case kCtrlY: case kCtrlZ: return keyAscii;
    case kCtrlV: return pasteAllowed(box) ? keyAscii : 0;
    default: return checkCharacter(keyAscii, box.text().contains(QLatin1Char('.')));
    }
}

int KeyAscii(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) return 13;
    if (key.key() == Qt::Key_Backspace) return 8;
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
