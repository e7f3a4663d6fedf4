// The tiles 窗口 → 平铺 gives the child windows: even shares, except where a
// window cannot be made as small as its share, and never one tile over
// another.
#include <gtest/gtest.h>

#include <QRect>
#include <QSize>

#include "platform/form.h"

TEST(TileRects, EvenSharesGiveWayToWhatAWindowNeeds) {
    struct Case {
        const char* what;
        QSize area;
        QList<QSize> least;
        QList<QRect> tiles;
    };
    const Case cases[] = {
        {"even, side by side", {1000, 600}, {{100, 100}, {100, 100}}, {{0, 0, 500, 600}, {500, 0, 500, 600}}},
        {"the second needs more than half",
         {1024, 560},
         {{346, 391}, {547, 547}},
         {{0, 0, 477, 560}, {477, 0, 547, 560}}},
        {"a wide one in the first row, the last row wider",
         {900, 600},
         {{600, 100}, {100, 100}, {100, 100}},
         {{0, 0, 600, 300}, {600, 0, 300, 300}, {0, 300, 900, 300}}},
        {"a tall one makes its row taller",
         {900, 600},
         {{100, 450}, {100, 100}, {100, 100}},
         {{0, 0, 450, 450}, {450, 0, 450, 450}, {0, 450, 900, 150}}},
        // Windows that cannot shrink to their shares are not laid over one
        // another: the tiles run past the area, which scrolls.
        {"too little room for both: each as wide as it needs",
         {800, 600},
         {{500, 100}, {400, 100}},
         {{0, 0, 500, 600}, {500, 0, 400, 600}}},
        {"rows taller than the area: each as tall as it needs",
         {900, 400},
         {{100, 450}, {100, 100}, {100, 100}},
         {{0, 0, 450, 450}, {450, 0, 450, 450}, {0, 450, 900, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::tileRects(c.area, c.least), c.tiles);
    }
}
