/*
 * Shows the receipt window's errors and messages as information boxes under the shared title
 * kTitle, with the invalid-rate text kept in one place.
 */
#include "receipts/window_support.h"

#include "common/error_box.h"
#include "platform/msgbox.h"

namespace receipts::ui {

void showError(const std::exception& e) {
    errbox::show(e, errbox::Form::ColonNumbered, kTitle, platform::Icon::Information);
}

void say(const QString& text) { platform::msgBox(text, platform::Buttons::Ok, platform::Icon::Information, kTitle); }

void sayInvalidRate() { say(QStringLiteral("税率无效，请检查开票项目设置！")); }

}  // namespace receipts::ui
