#pragma once
// Window layouts are given in twips; the screen shows 15 twips to a pixel
// (96 dpi). Every window converts through these, so the scale lives here once.
#include <QRect>

namespace platform {

inline constexpr int kTwipsPerPixel = 15;

// Twips to whole pixels, cut short as the layouts were drawn.
constexpr int px(int twips) { return twips / kTwipsPerPixel; }

// Twips to the nearest pixel, as the grid draws its cells.
constexpr int pxNearest(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

inline QRect twips(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

// Places a control at a rectangle given in twips and hands it back, so a
// layout can create and place in one line.
template <class W>
W* place(W* w, int left, int top, int width, int height) {
    w->setGeometry(twips(left, top, width, height));
    return w;
}

}  // namespace platform
