#pragma once
// The error boxes of the program. An action that touches the database or a
// file catches the failure, shows it in the form its window uses, and ends.
#include "platform/msgbox.h"

#include <QString>
#include <exception>

namespace errbox {

struct Info {
    int number = 0;
    QString description;
    // A failure of the connection's own that ended with nothing of the
    // action kept or read (a session lost, a wait run out, a statement
    // cancelled): its words speak of the action as unsaved or unread.
    bool nothingKept = false;
};
// Number and description of any failure (db::Error keeps the driver's), and
// what its kind says of it.
Info info(const std::exception& e);

enum class Form {
    Numbered,       // "错误号：" n "\n错误描述：" d
    NumberedInline, // "错误号：" n "错误描述：" d
    SpaceNumbered,  // n " " d
    DescriptionOnly,
    ColonNumbered,  // "错误号: " n " 错误描述: " d
    CodeNumbered,   // "错误代码：" n " 错误描述：" d
    CodeShort,      // "错误码: " n " 错误描述: " d
    Piped,          // n "|" d
    Connection,     // "错误信息：" d
};

QString text(Form form, const Info& i);
// Shows the box; title empty means the program title. Without an icon the
// box has none, but the connection form shows the information icon.
void show(const std::exception& e, Form form = Form::Numbered, const QString& title = QString());
void show(const std::exception& e, Form form, const QString& title, platform::Icon icon);

// A failure after an action's writes were committed, while its window reads
// back what it shows. The connection's own texts say that nothing was saved,
// which would send the user to enter it all again: this box says that it was
// saved and, by default, that the window closes, since what it shows is out
// of date (the caller closes it); `then` says otherwise what becomes of it.
QString afterSavedText(Form form, const Info& i, const QString& then = QString());
void showAfterSaved(const std::exception& e, Form form, const QString& title = QString(),
                    const QString& then = QString());

// Whether the failure is a COMMIT whose answer was lost and that the server
// could not be asked about: saved or not, nobody knows. The box that shows it is
// the last word of the action; a window whose fields may now hold saved
// work closes rather than offer it to be saved twice.
bool outcomeUnknown(const std::exception& e);

}  // namespace errbox
