#pragma once
// The login window: the program's first window, and the log-out dialog
// (tag "切换"). From a command line it takes the session and opens the main
// window without showing itself.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/login.h"
#include "platform/form.h"

class frmLogin : public platform::Form {
public:
    frmLogin();

    QLineEdit* TxtUser;
    QLineEdit* txtPassword;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QLabel* Label1;  // the version
    QLabel* Label2;  // "请您选择要登录的岗位"
    QListWidget* List1;

    // The program's start: with a command line, the session and connection
    // from it and the main window; otherwise, or when the line is refused or
    // its connection fails, the login screen.
    void startUp(const QString& commandLineText);

    // frmLogin.ConnectDatabase.
    static bool ConnectDatabase(const QString& connectionString, const QString& orgName);

    void cmdOK_Click();
    void cmdCancel_Click();
    void List1_DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void Form_Load();
    void showLoginScreen();
    // Shows the main window (its load closes this window).
    void openMainWindow();
    bool loginClicked();

    QList<app::PostEntry> posts_;
};
