// A modal window run through the real modal loop: however its opening ends
// (it closes itself while it is being shown, with or without a box first,
// or is closed by the user), the program is left answering as before.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QShowEvent>

#include "platform/form.h"
#include "platform/msgbox.h"
#include "support/modal_loop.h"

namespace {

enum class Ending { UnloadAfterBox, Unload, Hide, HideAfterBox, UserCloses };

// Reads as a window does when it is shown, and ends as `ending` says.
class Opening : public platform::Form {
public:
    explicit Opening(Ending e) : ending_(e) { setWindowTitle(QStringLiteral("opening")); }

protected:
    void showEvent(QShowEvent* e) override {
        platform::Form::showEvent(e);
        if (e->spontaneous()) return;
        switch (ending_) {
        case Ending::UnloadAfterBox:
            platform::msgBox(QStringLiteral("读取失败"));
            unload();
            break;
        case Ending::Unload: unload(); break;
        case Ending::Hide: hideForm(); break;
        case Ending::HideAfterBox:
            platform::msgBox(QStringLiteral("读取失败"));
            hideForm();
            break;
        case Ending::UserCloses: break;
        }
    }

private:
    Ending ending_;
};

}  // namespace

TEST(ModalForm, AWindowWhoseOpeningEndsItselfLeavesNothingModal) {
    const struct {
        Ending ending;
        const char* name;
        int boxes;
        int windowsUp;
    } cases[] = {
        {Ending::UnloadAfterBox, "unloaded after a box", 1, 0},
        {Ending::Unload, "unloaded", 0, 0},
        {Ending::Hide, "hidden", 0, 0},
        {Ending::HideAfterBox, "hidden after a box", 1, 0},
        {Ending::UserCloses, "closed by the user", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<Opening> w = new Opening(c.ending);
        testsupport::RealModalLoop loop;
        w->showModal();
        EXPECT_EQ(loop.boxes().size(), c.boxes);
        EXPECT_EQ(loop.windows().size(), c.windowsUp);
        delete w;
        loop.expectNothingModalLeft();
    }
}
