#include <gtest/gtest.h>

#include <QString>

#include "platform/fonts.h"

// In a suite of its own, so that its process has not read the font list yet
// and the main thread asks while the other thread reads.
TEST(FontList, ReadAheadOnAnotherThreadAnswersAsReadInPlace) {
    std::jthread ahead = platform::readFontListAhead();
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(platform::installedFontFamily(QStringLiteral("宋体")), platform::fallbackFontFamily());
        ASSERT_EQ(platform::installedFontFamily(QStringLiteral("wenquanyi zen hei")), QStringLiteral("wenquanyi zen hei"));
    }
    ahead.join();
    EXPECT_EQ(platform::makeFont(QStringLiteral("楷体_GB2312"), 9).family(), platform::fallbackFontFamily());
}
