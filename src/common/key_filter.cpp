#include "common/key_filter.h"

#include "platform/msgbox.h"

#include <QLineEdit>

namespace Module1 {


int NumericKeyFilter(int keyAscii, const QLineEdit& box) {
    if ((keyAscii >= '0' && keyAscii <= '9') || keyAscii == 8 || keyAscii == 13 || keyAscii == '-') return keyAscii;
    if (keyAscii == '.') {
        if (!box.text().contains(QLatin1Char('.'))) return keyAscii;
        platform::msgBox(QStringLiteral("小数点已经存在"));
        return 0;
    }
    platform::msgBox(QStringLiteral("只能输入数字和小数点"));
    return 0;
}

}  // namespace Module1
