#pragma once
// The main window as the program has it, for tests of child windows: a
// window holding the MDI area that child windows are shown in
// (platform::Form::showChild), shown; the area is no longer used once it
// goes.
#include <QMainWindow>
#include <QMdiArea>
#include <QTest>

#include "platform/form.h"

namespace testsupport {

class MdiMain {
public:
    MdiMain() : area(new QMdiArea) {
        window.setCentralWidget(area);
        window.resize(1200, 800);
        window.show();
        platform::setMdiArea(area);
    }
    ~MdiMain() { platform::setMdiArea(nullptr); }
    MdiMain(const MdiMain&) = delete;
    MdiMain& operator=(const MdiMain&) = delete;

    // Made the active window, as the window manager makes it (once a box
    // over it has gone, say); false when it did not become active.
    bool activate() {
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    QMainWindow window;
    QMdiArea* area;
};

}  // namespace testsupport
