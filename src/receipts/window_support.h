#pragma once
// Small pieces the receipt window's files share.
#include <QApplication>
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

// The hourglass while an action runs; restore() gives the normal pointer
// back early, before a window is shown or a box asks.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    void restore() {
        if (!on_) return;
        on_ = false;
        QApplication::restoreOverrideCursor();
    }

private:
    bool on_ = true;
};

}  // namespace receipts::ui
