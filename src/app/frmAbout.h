#pragma once
// The about box: the module's name and version, and the system-information
// program of the installation.
#include <QLabel>
#include <QPushButton>

#include "platform/form.h"

class frmAbout : public platform::Form {
public:
    frmAbout();

    QLabel* lblTitle;
    QLabel* Label7;
    QLabel* lblVersion;
    QLabel* Picture1;
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;

    void cmdOK_Click();
    void cmdSysInfo_Click();

    // Starts the system-information program named by the installation's
    // setting, or says "此时系统信息不可用".
    void StartSysInfo();
    // Reads an installation setting; false with an empty value when it is
    // not set.
    static bool GetKeyValue(const QString& key, QString& value);

private:
    void Form_Load();
};
