#pragma once
// A run-time error of a control or of one of our own classes, with the number,
// description and source that the windows show or pass on.
#include <QString>
#include <stdexcept>

namespace platform {

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int number, QString description, QString source = QString())
        : std::runtime_error(description.toStdString()),
          number_(number), description_(std::move(description)), source_(std::move(source)) {}
    int number() const { return number_; }
    const QString& description() const { return description_; }
    const QString& source() const { return source_; }

private:
    int number_;
    QString description_;
    QString source_;
};

// The numbers the grid raises.
inline constexpr int kErrInvalidPropertyValue = 380;
inline constexpr int kErrSubscriptOutOfRange = 381;

}  // namespace platform
