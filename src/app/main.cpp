// The program starts with the login window; with a command line from the
// suite's main program it goes straight to the main window.
#include <QStringList>

#include "app/child_windows.h"
#include "app/connect_database.h"
#include "app/frmLogin.h"
#include "app/program_icon.h"
#include "app/setup_database.h"
#include "common/connection_procs.h"
#include "common/error_box.h"
#include "platform/application.h"
#include "platform/fonts.h"
#include "platform/locale.h"
#include "platform/form.h"
#include "platform/grid.h"
#include "platform/msgbox.h"
#include "platform/server_wait_window.h"

int main(int argc, char** argv) {
    // Each connection, the set-up's too, waits as the settings say then.
    boundSessionsBySettings();
    if (const auto setupExit = app::setupCommandMain(argc, argv)) return *setupExit;
    platform::Application application(argc, argv);
    application.tellFailuresWith([](const std::exception& e) { errbox::show(e); });
    platform::installProgramStyle();
    const std::jthread fontList = platform::readFontListAhead();
    platform::useChineseLocale();
    QFont font = QApplication::font();
    font.setFamily(platform::fallbackFontFamily());
    QApplication::setFont(font);
    platform::setProgramTitle(QStringLiteral("合同管理"));
    QApplication::setWindowIcon(app::programIcon());
    app::wireChildWindows();
    platform::showServerWaits();
    // The settings file may hold the database password: the program does
    // not run while others can read it.
    try {
        app::protectSettingsFile();
    } catch (const app::DbSettingsError& e) {
        platform::msgBox(e.description(), platform::Buttons::Ok, platform::Icon::Critical);
        return 1;
    }

    // The suite hands its session over as one argument text; blanks inside
    // it (the connection string has some) arrive split into several.
    const QString commandLine = QApplication::arguments().mid(1).join(u' ');
    platform::form<frmLogin>().startUp(commandLine);
    return application.exec();
}
