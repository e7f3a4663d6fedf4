// The screen tests run on a real X server of their own with a window
// manager, on the xcb platform, whatever platform the rest of the suite uses.
// Started with QL_SCREEN_DRAG_SOURCE set, the program is instead another
// program on a test's screen (x_session.h's dragSource).
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/application.h"
#include "support/run_tests.h"
#include "x_session.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(testsupport::kDragSourceVariable)) return testsupport::runDragSource(argc, argv);
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();
    testsupport::XSession x;
    if (!x.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(x.failure()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", x.display());
    platform::Application app(argc, argv);
    return testsupport::runAllTests();
}
