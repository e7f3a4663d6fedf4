#pragma once
// Small pieces the receipt window's files share.
#include <QApplication>
#include "platform/wait_cursor.h"
#include <QString>
#include <exception>

namespace receipts::ui {

inline const QString kTitle = QStringLiteral("系统提示");

// The window's error box: "错误号: n 错误描述: d", information icon.
void showError(const std::exception& e);
// An information box titled "系统提示".
void say(const QString& text);
// The box shown when a charge item's settings give a rate of -100 % or below.
void sayInvalidRate();

using platform::WaitCursor;

}  // namespace receipts::ui
