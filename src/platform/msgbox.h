#pragma once
// Message boxes. Every box the program shows goes through msgBox(), so a test
// can script the answers and read back what was shown.
#include <QString>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Icon { None, Information, Question, Exclamation, Critical };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct MsgBoxRequest {
    QString text;
    QString title;  // already defaulted to the program title
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
};

// Title used when a box names none: the program's title.
void setProgramTitle(const QString& title);
QString programTitle();
// Title of the boxes titled with the program file's name: the executable's
// name without its extension.
QString programFileTitle();

Answer msgBox(const QString& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
              const QString& title = QString());
// Convenience for the plain information box.
inline void inform(const QString& text, const QString& title = QString()) {
    msgBox(text, Buttons::Ok, Icon::Information, title);
}
inline bool askYesNo(const QString& text, const QString& title = QString()) {
    return msgBox(text, Buttons::YesNo, Icon::Question, title) == Answer::Yes;
}

// The box msgBox() shows, ready to run: buttons in the program's language,
// wide enough for its whole title.
std::unique_ptr<QMessageBox> makeMessageBox(const MsgBoxRequest& request, QWidget* parent = nullptr);

// Replaces the real box (tests). An empty function restores it.
using MsgBoxHandler = std::function<Answer(const MsgBoxRequest&)>;
void setMsgBoxHandler(MsgBoxHandler h);

}  // namespace platform
