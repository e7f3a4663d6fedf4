#include "common/cell_editor.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>

#include "platform/deferred.h"

namespace Module1 {

namespace {

class LeavingFilter : public QObject {
public:
    LeavingFilter(QLineEdit& editor, TakeEditorText take) : QObject(&editor), take_(std::move(take)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusOut || taking_) return false;
        // A box or another window taking the focus leaves the editor open
        // under it; only a move to another control of the window leaves it.
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::MouseFocusReason: case Qt::TabFocusReason: case Qt::BacktabFocusReason: case Qt::ShortcutFocusReason: break;
        default: return false;
        }
        auto* editor = static_cast<QLineEdit*>(watched);
        if (editor->isHidden()) return false;
        taking_ = true;
        const bool taken = take_();
        taking_ = false;
        // Refused: back into the editor, once the focus has settled.
        if (!taken)
            platform::later(editor, [e = QPointer<QLineEdit>(editor)] {
                if (e && !e->isHidden()) e->setFocus();
            });
        return false;
    }

private:
    TakeEditorText take_;
    bool taking_ = false;
};

}  // namespace

void TakeOnLeaving(QLineEdit& editor, TakeEditorText take) {
    editor.installEventFilter(new LeavingFilter(editor, std::move(take)));
}

bool TakeOpenEditor(QLineEdit& editor, const TakeEditorText& take) {
    if (editor.isHidden()) return true;
    return take();
}

}  // namespace Module1
