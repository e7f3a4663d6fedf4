#pragma once
// Every hanzi GB2312 gives, both levels: what the program's own GBK files
// may hold, for tests that draw names from the whole set.
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace testsupport {

inline QStringList gb2312Hanzi() {
    QStringList out;
    QStringDecoder dec("GBK");
    for (int lead = 0xB0; lead <= 0xF7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const char b[2] = {char(lead), char(trail)};
            const QString c = dec.decode(QByteArray(b, 2));
            if (c.size() == 1 && c[0].unicode() >= 0x4E00 && c[0].unicode() <= 0x9FFF) out << c;
        }
    return out;
}

}  // namespace testsupport
