#pragma once
#include <QString>

namespace app {

// A session field as a statement parameter. The suite's empty text is '',
// while a cleared QString would bind as NULL and match nothing (the super
// user after a log-out is looked up with the empty post code).
inline QString textParam(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

}  // namespace app
