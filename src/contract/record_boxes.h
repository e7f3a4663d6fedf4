#pragma once
// Message boxes and texts the contract record's handlers share.
#include <QString>

#include "platform/msgbox.h"

namespace contract::boxes {

inline void say(const QString& text) { platform::msgBox(text, platform::Buttons::Ok); }
inline bool ask(const QString& text) {
    return platform::msgBox(text, platform::Buttons::YesNo) == platform::Answer::Yes;
}

inline const QString kNumberExists = QStringLiteral("编号的合同已经存在，请输入其他的合同编号");

}  // namespace contract::boxes
