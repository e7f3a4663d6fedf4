#pragma once
// The log files the program leaves in its folder for a person to read: GBK
// text named by what failed and the second it failed.
#include <QDateTime>
#include <QString>

namespace logfile {

enum class Mode { Replace, Append };

// Writes `text` as GBK to `prefix` + yyyyMMddHHmmss + ".Log" in the program
// folder and returns the file's path. Throws "无法写入日志文件 <path>：<reason>"
// when the file cannot be opened or written.
QString writeGbk(const QString& prefix, const QDateTime& at, const QString& text, Mode mode);

}  // namespace logfile
