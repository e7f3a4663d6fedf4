// A station's log-in and save without a window, for the installation
// guide's check (scripts/check_install_guide.sh): the database the station's
// settings file names (QL_SETTINGS_FILE) is opened as the log-in opens it,
// as whatever role the file names; the demonstration organisation is saved
// in one transaction, as the set-up saves it, and its first user then logs
// in through the login's own reads. Exits 0, or prints what was refused and
// exits 1.
#include <QCoreApplication>
#include <QTextStream>
#include <exception>

#include "app/connect_database.h"
#include "app/demo_organisation.h"
#include "app/login.h"
#include "db/connection.h"
#include "db/schema.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTextStream err(stderr);
    db::Connection& c = db::Connection::shared();
    try {
        c.open(app::settingsConnectionString(app::readDbConfig()));
        {
            db::Transaction tx(c);
            db::serialiseSetUp(c);
            app::createDemoOrganisation();
            tx.commit();
        }
        // The demonstration's first user and password.
        const app::LoginReads login = app::readLogin(QStringLiteral("1001"), QStringLiteral("123456"));
        if (!login.matches || login.posts.isEmpty()) {
            err << "the demonstration's user 1001 could not log in" << Qt::endl;
            c.close();
            return 1;
        }
    } catch (const std::exception& e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
        c.close();
        return 1;
    }
    c.close();
    return 0;
}
