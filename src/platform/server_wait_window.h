#pragma once
// While an action waits on the database server (or on the embedded file's
// write lock) for more than a second, the window it runs in shows so and
// keeps repainting: the wait cursor, and a line "正在等待数据库服务器…（已等待 N
// 秒）" at its foot. Nothing else runs meanwhile: clicks and keys wait in the
// queue for the action to end, timers fire after it, and the window is not
// closed under it.
#include <QString>

namespace platform {

// Makes every wait of the database layer show itself so.
void showServerWaits();
// The line shown after `seconds` of waiting.
QString serverWaitLine(int seconds);

}  // namespace platform
