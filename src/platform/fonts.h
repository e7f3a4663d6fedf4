#pragma once
// Fonts named by data (a grid's font, a bill template, a printout) may not be
// installed here; they fall back to the CJK font that set-up installs, so
// Chinese text never comes out as empty boxes.
#include <QFont>
#include <QString>
#include <thread>

namespace platform {

// The family installed for set-up; every missing family falls back to it.
QString fallbackFontFamily();

// `requested` when that family is installed, the fallback family otherwise
// (an empty name included).
QString installedFontFamily(const QString& requested);

// Starts reading the system's font list on another thread, so that the
// first window to draw text does not wait for it. Called once the application
// object exists; the thread is to be kept, and joined, before that object goes.
std::jthread readFontListAhead();

// A font of the installed family for `name`, at `pointSize` points.
QFont makeFont(const QString& name, double pointSize, bool bold = false, bool italic = false,
               bool underline = false);

}  // namespace platform
