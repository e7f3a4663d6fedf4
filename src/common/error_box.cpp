/*
 * Turns a caught exception into the text of a message box. info() reduces the exception to number,
 * description and the nothingKept flag, text() lays these out in the caller's form, and the show
 * functions put up the box. The flag matters only to afterSavedText, for a read that fails after a
 * save has gone through.
 */
#include "common/error_box.h"

#include "db/error.h"
#include "platform/msgbox.h"
#include "platform/runtime_error.h"

namespace errbox {

Info info(const std::exception& e) {
    if (auto* d = dynamic_cast<const db::Error*>(&e)) {
        using Kind = db::Error::Kind;
        const Kind k = d->kind();
        // Marks errors whose own wording would mislead once a save has succeeded; afterSavedText
        // then replaces that wording.
        const bool nothingKept = d->notRead() || k == Kind::NotSaved || k == Kind::ConnectionLost ||
                                 k == Kind::LockTimedOut || k == Kind::Cancelled;
        return {d->number(), d->description(), nothingKept};
    }
    if (auto* r = dynamic_cast<const platform::RuntimeError*>(&e)) return {r->number(), r->description()};
    // Any other exception gets number 0, so the numbered forms show "错误号：0"; its what() text must
    // be UTF-8 to read correctly.
    return {0, QString::fromUtf8(e.what())};
}

QString text(Form form, const Info& i) {
    const QString n = QString::number(i.number);
    switch (form) {
    case Form::Numbered: return QStringLiteral("错误号：") + n + u'\n' + QStringLiteral("错误描述：") + i.description;
    case Form::NumberedInline: return QStringLiteral("错误号：") + n + QStringLiteral("错误描述：") + i.description;
    case Form::SpaceNumbered: return n + u' ' + i.description;
    case Form::DescriptionOnly: return i.description;
    case Form::ColonNumbered: return QStringLiteral("错误号: ") + n + QStringLiteral(" 错误描述: ") + i.description;
    case Form::CodeNumbered: return QStringLiteral("错误代码：") + n + QStringLiteral(" 错误描述：") + i.description;
    case Form::CodeShort: return QStringLiteral("错误码: ") + n + QStringLiteral(" 错误描述: ") + i.description;
    case Form::Piped: return n + u'|' + i.description;
    case Form::Connection: return QStringLiteral("错误信息：") + i.description;
    }
    // Reached only by a form value with no case above.
    return i.description;
}

void show(const std::exception& e, Form form, const QString& title) {
    show(e, form, title, form == Form::Connection ? platform::Icon::Information : platform::Icon::None);
}

void show(const std::exception& e, Form form, const QString& title, platform::Icon icon) {
    platform::msgBox(text(form, info(e)), platform::Buttons::Ok, icon, title);
}

// When nothingKept is set, the number and description are both dropped and `form` has no effect.
// An empty `then` tells the user the window will close, so a caller that keeps its window open
// must pass its own sentence.
QString afterSavedText(Form form, const Info& i, const QString& then) {
    // The texts the connection gives for a session that went away (or a
    // wait that ran out) speak of the read as if it were the save, or ask
    // for the action again.
    const QString why = i.nothingKept ? QStringLiteral("与数据库的连接中断或等候超时。") : text(form, i);
    return QStringLiteral("刚才的操作已经保存，但随后重新读取数据时出错，") +
           (then.isEmpty() ? QStringLiteral("窗口将关闭，请重新打开查看。") : then) + u'\n' + why;
}

void showAfterSaved(const std::exception& e, Form form, const QString& title, const QString& then) {
    platform::msgBox(afterSavedText(form, info(e), then), platform::Buttons::Ok, platform::Icon::Information, title);
}

// False means only that the error does not report an unknown outcome, not that nothing was saved;
// exceptions other than db::Error also give false.
bool outcomeUnknown(const std::exception& e) {
    const auto* d = dynamic_cast<const db::Error*>(&e);
    return d && d->outcomeUnknown();
}

}  // namespace errbox
