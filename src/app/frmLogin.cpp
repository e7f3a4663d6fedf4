/*
 * Brings a user into the program, either from a command line or through the login window. startUp
 * decides between the two; in the window the button leads through cmdOK_Click and loginClicked to
 * List1_DblClick, which writes the chosen post into the session. The paths share session(),
 * cleared before each login attempt, and posts_, whose order is that of the rows in List1. The
 * form's tag separates the first login, which must show the main window, from the log-out dialog,
 * which only closes.
 */
#include "app/frmLogin.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

#include "app/MDIForm1.h"
#include "app/command_line.h"
#include "app/connect_database.h"
#include "app/installation.h"
#include "app/program.h"
#include "app/super_user.h"
#include "common/error_box.h"
#include "common/session.h"
#include "platform/control_build.h"
#include "platform/deferred.h"
#include "platform/msgbox.h"
#include "platform/twips.h"

using platform::px;
using platform::Buttons;
using platform::Icon;
using platform::msgBox;

namespace {

void informBox(const QString& text) { msgBox(text, Buttons::Ok, Icon::Information); }
}  // namespace

frmLogin::frmLogin() {
    setWindowTitle(QStringLiteral("Quenlo"));
    setFixedSize(px(6600), px(4800));

    auto* title = platform::placed<QLabel>(QStringLiteral("合同管理系统"), this, {px(600), px(300), px(5400), px(700)});
    QFont tf = title->font();
    tf.setPointSize(18);
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: white;"));

    auto* userCaption = platform::placed<QLabel>(QStringLiteral("工号"), this, {px(900), px(1260), px(900), px(330)});
    userCaption->setStyleSheet(QStringLiteral("color: white;"));
    TxtUser = platform::placed<QLineEdit>(this, {px(1800), px(1230), px(2700), px(360)});

    auto* pwCaption = platform::placed<QLabel>(QStringLiteral("密码"), this, {px(900), px(1740), px(900), px(330)});
    pwCaption->setStyleSheet(QStringLiteral("color: white;"));
    txtPassword = platform::placed<QLineEdit>(this, {px(1800), px(1710), px(2700), px(360)});
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"

    cmdOK = platform::placed<QPushButton>(QStringLiteral("登录"), this, {px(4650), px(1230), px(1200), px(400)});
    cmdCancel = platform::placed<QPushButton>(QStringLiteral("取消"), this, {px(4650), px(1710), px(1200), px(400)});
    // Enter moves from the password box to 登录; a second Enter presses it, as
    // on any button with the focus. Outside a dialog Qt does that only for
    // buttons marked so.
    cmdOK->setAutoDefault(true);
    cmdCancel->setAutoDefault(true);

    Label2 = platform::placed<QLabel>(QStringLiteral("请您选择要登录的岗位"), this, {px(900), px(2250), px(4800), px(330)});
    Label2->setStyleSheet(QStringLiteral("color: white;"));
    // The list and its caption stay hidden until loginClicked finds more than one post to choose
    // from.
    List1 = platform::placed<QListWidget>(this, {px(900), px(2580), px(4950), px(1500)});
    Label2->hide();
    List1->hide();

    Label1 = platform::placed<QLabel>(this, {px(4800), px(4260), px(1500), px(330)});
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setStyleSheet(QStringLiteral("color: white;"));

    setTabOrder(TxtUser, txtPassword);
    setTabOrder(txtPassword, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    TxtUser->installEventFilter(this);
    txtPassword->installEventFilter(this);
    // An item view receives its mouse events on its viewport, so a filter on List1 itself would
    // miss the double-click.
    List1->viewport()->installEventFilter(this);
    platform::onClick(cmdOK, this, &frmLogin::cmdOK_Click);
    platform::onClick(cmdCancel, this, &frmLogin::cmdCancel_Click);

    Form_Load();
}

void frmLogin::Form_Load() {
    // Only two parts are shown: versions 2 and 1 give "V2.1版", while the about box adds the
    // revision.
    Label1->setText(QStringLiteral("V%1.%2版").arg(app::kVersionMajor).arg(app::kVersionMinor));
}

bool frmLogin::ConnectDatabase(const QString& connectionString, const QString& orgName) {
    return app::connectDatabase(connectionString, orgName);
}

void frmLogin::startUp(const QString& commandLineText) {
    // Anyone can type a command line: only an installation that says the
    // suite starts this program takes a session from it.
    if (commandLineText.isEmpty() || !app::installation::enabled(app::installation::kAcceptSuiteCommandLine)) {
        showLoginScreen();
        return;
    }
    const auto line = app::parseCommandLine(commandLineText);
    if (!line) {
        informBox(QStringLiteral("启动参数不完整,请重新登录!"));
        showLoginScreen();
        return;
    }
    // The session is filled before it is checked, because commandLineSessionIsValid further down
    // judges what stands in the session, and it can do so only once the database is connected.
    app::applyToSession(*line, session());
    // The super user comes in only through the password check in loginClicked. A line that names
    // this code is turned away before any connection is made.
    if (session().SessionUserCode == app::kSuperUserCode) {
        session().clearUser();
        informBox(QStringLiteral("启动参数中的用户或岗位无效,请重新登录!"));
        showLoginScreen();
        return;
    }
    if (!ConnectDatabase(line->connectionString, line->orgName)) {
        showLoginScreen();
        return;
    }
    // Starts as false, so a check that throws ends in the same refusal as one that says no; the
    // user then sees the error first and the refusal after it.
    bool valid = false;
    try {
        valid = app::commandLineSessionIsValid(session());
    } catch (const std::exception& e) {
        errbox::show(e, errbox::Form::SpaceNumbered, platform::programFileTitle(), platform::Icon::Information);
    }
    if (!valid) {
        // A session that cannot be confirmed is not kept.
        session().clearUser();
        informBox(QStringLiteral("启动参数中的用户或岗位无效,请重新登录!"));
        showLoginScreen();
        return;
    }
    openMainWindow();
}

void frmLogin::showLoginScreen() {
    show();
    raise();
    activateWindow();
    // Giving the focus also sets off the FocusIn branch of eventFilter, which selects the old
    // number and hides the post list.
    TxtUser->setFocus();
}

void frmLogin::openMainWindow() {
    platform::form<MDIForm1>().showMain();
    unload();
}

// Errors from the database reads end here as a message, and the window stays open for another try.
// The result of loginClicked is not needed.
void frmLogin::cmdOK_Click() {
    try {
        loginClicked();
    } catch (const std::exception& e) {
        errbox::show(e, errbox::Form::SpaceNumbered, platform::programFileTitle(), platform::Icon::Information);
    }
}

// Returns true once the user is accepted, even if a post still has to be chosen from the list;
// false means a message was shown or the connection failed.
bool frmLogin::loginClicked() {
    if (TxtUser->text().isEmpty()) {
        informBox(QStringLiteral("用户名不能为空!"));
        return false;
    }
    if (txtPassword->text().isEmpty()) {
        informBox(QStringLiteral("密码不能为空!"));
        return false;
    }
    // Cleared before the checks, so a failed attempt does not leave an earlier user in the
    // session. In the log-out dialog this drops the previous user even when the new password
    // proves wrong.
    session().clearUser();
    if (!ConnectDatabase(QString(), QString())) {
        app::endProgram();
        unload();
        return false;
    }
    // Asked before any staff are read, so the super user can log in to a database that has no
    // staff yet.
    if (app::isSuperUser(TxtUser->text(), txtPassword->text())) {
        session().SessionUserCode = app::kSuperUserCode;
        session().SessionSuperUser = true;
        if (tag == QStringLiteral("切换")) unload();
        else platform::form<MDIForm1>().showMain();
        return true;
    }
    const app::LoginReads read = app::readLogin(TxtUser->text(), txtPassword->text());
    if (!read.anyStaff) {
        informBox(app::noStaffMessage());
        return false;
    }
    if (!read.matches) {
        informBox(QStringLiteral("用户名或密码不正确,请重新输入!"));
        return false;
    }
    // Kept beyond this call, because List1_DblClick looks up the chosen row here by its number;
    // the list must be filled in the same order.
    posts_ = read.posts;
    if (posts_.isEmpty()) {
        msgBox(QStringLiteral("对不起，您没有岗位，请选择系统管理员"));
        return false;
    }
    List1->clear();
    for (const app::PostEntry& p : posts_) List1->addItem(p.text());
    if (posts_.size() == 1) {
        // Making the row current also selects it, and List1_DblClick ignores a row that is not
        // selected. With a single post the login thus finishes without showing the list.
        List1->setCurrentRow(0);
        List1_DblClick();
        return true;
    }
    Label2->show();
    List1->show();
    return true;
}

void frmLogin::List1_DblClick() {
    const int row = List1->currentRow();
    // currentRow is -1 when there is no current entry, and an entry can be current without being
    // selected; neither counts as a choice.
    if (row < 0 || row >= posts_.size() || !List1->item(row)->isSelected()) return;
    const QStringList& v = posts_[row].values;
    Session& s = session();
    // The order must match PostEntry::values: values[0] is the staff number for SessionUserCode,
    // values[4] the 岗位代号 for SessionPostCode. A field moved on one side alone would put texts into
    // the wrong places without an error.
    QString* const targets[] = {&s.SessionUserCode,         &s.SessionUserName,         &s.SessionDeptCode,
                                &s.SessionDeptName,         &s.SessionPostCode,         &s.SessionPostName,
                                &s.SessionDeptCategoryCode, &s.SessionDeptCategoryName, &s.SessionPostCategoryCode,
                                &s.SessionPostCategoryName};
    // Ten is the staff number plus the nine columns readPosts adds. Trimming matters for the
    // number as typed: "1001 " is accepted by the queries and stored here as "1001".
    for (int i = 0; i < 10; ++i) *targets[i] = v[i].trimmed();
    if (tag.isEmpty()) platform::form<MDIForm1>().showMain();
    unload();
}

// The tag is not consulted, so cancelling the log-out dialog takes the same way out as cancelling
// the first login.
void frmLogin::cmdCancel_Click() {
    app::endProgram();
    unload();
}

bool frmLogin::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the key from the edit box. Key_Return is the main key and Key_Enter the
    // one on the number pad.
    if (event->type() == QEvent::KeyPress && (watched == TxtUser || watched == txtPassword)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            (watched == TxtUser ? static_cast<QWidget*>(txtPassword) : cmdOK)->setFocus();
            return true;
        }
    }
    // This branch does not return true: the box must still receive the event to take the focus
    // properly.
    if (event->type() == QEvent::FocusIn && (watched == TxtUser || watched == txtPassword)) {
        // After the click that gave the focus has placed the cursor.
        auto* box = static_cast<QLineEdit*>(watched);
        platform::later(box, [box] { box->selectAll(); });
        // The posts on show belong to the number typed before; going back to that box may mean
        // another user, so they are hidden until the next login.
        if (watched == TxtUser) {
            Label2->hide();
            List1->hide();
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == List1->viewport()) {
        // The list's double-click chooses the selected entry, wherever it
        // lands; the item view's own handling would start an edit.
        List1_DblClick();
        return true;
    }
    return platform::Form::eventFilter(watched, event);
}

// The white captions set in the constructor rely on this blue background, which is drawn darker at
// the top and follows the window's height.
void frmLogin::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    g.setColorAt(1, QColor(0x6f, 0xa8, 0xdc));
    p.fillRect(rect(), g);
}
