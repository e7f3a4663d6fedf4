#pragma once
// The editor boxes laid over grid cells. What the user typed into one is
// taken however the editor is left: Enter, a click elsewhere in the window,
// a scroll, a button. It is stored, or refused with a box that says why and
// the editor stays open over its cell; it is never dropped unseen.
#include <functional>

class QLineEdit;

namespace Module1 {

// Stores an open editor's text as Enter does and closes the editor; false,
// after the box that says why, when the text is refused.
using TakeEditorText = std::function<bool()>;

// Takes the editor's text when the focus leaves it for another control of
// its window (a click, Tab), as `take` says.
void TakeOnLeaving(QLineEdit& editor, TakeEditorText take);

// Before something else is done: an open editor's text is taken first.
// True when the editor is closed (or was), false when its text was refused
// and what was to be done must not be.
bool TakeOpenEditor(QLineEdit& editor, const TakeEditorText& take);

}  // namespace Module1
