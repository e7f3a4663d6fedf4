/*
 * Lays out the about window and fills its texts from the program's version constants. The
 * constructor places the controls, connects the two buttons and then runs Form_Load, which writes
 * into labels made before it. The system-information button goes through StartSysInfo to
 * GetKeyValue, which reads the program's name from the installation settings.
 */
#include "app/frmAbout.h"

#include "app/installation.h"
#include "app/program.h"
#include "app/program_icon.h"
#include "platform/control_build.h"
#include "platform/msgbox.h"
#include "platform/shell.h"
#include "platform/twips.h"

using platform::px;

frmAbout::frmAbout() {
    setWindowTitle(QStringLiteral("关于合同管理系统"));
    setFixedSize(px(5730), px(3500));

    // The box is 48 by 48 without px, the same number programPicture is asked for, so picture and
    // label are measured alike.
    Picture1 = platform::placed<QLabel>(this, {px(240), px(240), 48, 48});
    Picture1->setPixmap(app::programPicture(48));

    lblTitle = platform::placed<QLabel>(this, {px(1200), px(240), px(4200), px(480)});
    QFont tf = lblTitle->font();
    tf.setPointSize(14);
    tf.setBold(true);
    lblTitle->setFont(tf);

    lblVersion = platform::placed<QLabel>(QStringLiteral("版本"), this, {px(1200), px(780), px(4200), px(300)});
    Label7 = platform::placed<QLabel>(this, {px(1200), px(1100), px(4200), px(300)});

    cmdOK = platform::placed<QPushButton>(QStringLiteral("确定"), this, {px(4200), px(2300), px(1260), px(380)});
    cmdSysInfo = platform::placed<QPushButton>(QStringLiteral("系统信息"), this, {px(4200), px(2800), px(1260), px(380)});
    platform::onClick(cmdOK, this, &frmAbout::cmdOK_Click);
    platform::onClick(cmdSysInfo, this, &frmAbout::cmdSysInfo_Click);

    Form_Load();
}

void frmAbout::Form_Load() {
    // Versions 2, 1 and 7 would give "2.1.7", which follows the program's name in Label7 without a
    // blank.
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(app::kVersionMajor)
                                .arg(app::kVersionMinor)
                                .arg(app::kVersionRevision);
    Label7->setText(QStringLiteral("合同管理系统") + version);
    lblTitle->setText(QStringLiteral("合同管理系统"));
}

void frmAbout::cmdOK_Click() { unload(); }

void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

// The text is not trimmed, so a setting made of blanks alone counts as set.
bool frmAbout::GetKeyValue(const QString& key, QString& value) {
    value = app::installation::value(key);
    return !value.isEmpty();
}

void frmAbout::StartSysInfo() {
    QString program;
    if (!GetKeyValue(app::installation::kSysInfoProgram, program)) {
        platform::msgBox(QStringLiteral("此时系统信息不可用"));
        return;
    }
    // The message names the program that failed to start, so a wrong setting can be told from a
    // missing one.
    if (!platform::startProgram(program))
        platform::msgBox(QStringLiteral("无法启动系统信息程序：") + program, platform::Buttons::Ok,
                         platform::Icon::Information);
}
