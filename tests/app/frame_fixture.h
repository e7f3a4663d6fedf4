#pragma once
// A database with every table, the suite's per-user database settings
// pointing at it, a settings file and program folder of the test's own, and
// helpers that write the organisation rows the suite would keep.
#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include "app/MDIForm1.h"
#include "app/connect_database.h"
#include "app/frmLogin.h"
#include "support/db_fixture.h"
#include "support/harness.h"

class FrameTest : public SchemaDbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The per-user settings "Quenlo2011"/"DBConfig".
    void setDbConfig(const app::DbConfig& c);
    // The settings of this test's database.
    app::DbConfig testDbConfig() const;

    // Organisation rows. Departments and posts use the categories "C1"/"P1".
    void addDept(const QString& code, const QString& name, const QDate& ended = {});
    void addPost(const QString& code, const QString& name, const QString& dept, const QDate& ended = {});
    void addStaff(const QString& number, const QString& name, const QString& password, const QDate& left = {});
    void assign(const QString& staff, const QString& post, bool mainPost, const QDate& left = {});
    void grant(const QString& group, const QString& post, int authorised = 1);
    void privilege(const QString& group, const QString& menu, int popedom);
    void setSuperUser(const QString& id, const QString& password);
    void setReminder(const QString& dept, const QString& post, const QVariant& enabled);

    // Logs in on the given login window the way a user does.
    void typeLogin(frmLogin& w, const QString& user, const QString& password);
    // The demonstration organisation as the set-up command makes it, and its
    // user logged in with the demo password.
    void logInToTheDemo(const QString& user);

    MDIForm1* mainWindow() const { return platform::loadedForm<MDIForm1>(); }
    QStringList enabledMenus() const;

    bool ended_ = false;
    // Settings and program folder of this test alone.
    QTemporaryDir dir_;
    QString savedSettingsFile_;
    QString savedProgramFolder_;
    QString savedSystemFolder_;
};

// A child window of another subsystem, as the main window's menu shows it.
template <int N>
class TestChild : public platform::Form {
public:
    TestChild() { resize(300 + 10 * N, 200); }
    void activate() override { ++activations; }
    int activations = 0;
};

namespace db {
class Query;
}
// Binds dates and times in their stored forms, anything else as it is.
void bindValue(db::Query& q, const QVariant& v);
void sqlExec(const QString& sql, const QVariantList& binds = {});
QString sqlText(const QString& sql, const QVariantList& binds = {});
