#pragma once
// Modal windows run as the program runs them, without the test hook: the
// real modal loop, with a timer standing in for the user, who answers each
// box and closes each window once it is up. What the hook skips (a window
// hidden or unloaded before or instead of its loop) shows only here.
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace platform {
class Form;
}

namespace testsupport {

class RealModalLoop {
public:
    // Clears the test hooks of boxes and modal windows, so that both are
    // real; restores neither (tests set them as they need). A window stands
    // open meanwhile, as the main window does, for the user to click.
    RealModalLoop();
    ~RealModalLoop();
    RealModalLoop(const RealModalLoop&) = delete;
    RealModalLoop& operator=(const RealModalLoop&) = delete;

    // What the user does with a modal window once it is up, once each time
    // it comes up; by default it is closed.
    void onWindow(std::function<void(platform::Form&)> drive) { drive_ = std::move(drive); }
    // The texts of the boxes answered (OK, or Yes where a box asks), in
    // order.
    const QStringList& boxes() const { return boxes_; }
    // The windows seen up and modal, by their class, in order.
    const QStringList& windows() const { return windows_; }

    // Expects the program to answer as it did before a modal window was
    // opened, once the windows that opening left are closed: nothing modal
    // (no modal widget or window, no window left application modal),
    // nothing disabled, no waiting pointer, a click on the window that stood
    // open goes through, and the next modal window opens and closes
    // normally.
    void expectNothingModalLeft();

private:
    void tick();
    bool clickGoesThrough();
    QWidget bystander_;
    QPushButton* button_;
    QTimer timer_;
    std::function<void(platform::Form&)> drive_;
    QPointer<platform::Form> driven_;
    QStringList boxes_;
    QStringList windows_;
};

}  // namespace testsupport
