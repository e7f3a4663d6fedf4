#pragma once
#include <QString>
#include <stdexcept>

namespace db {

// A failed statement or connection. number is the driver's native code where
// it has one (0 otherwise); description is the driver's text.
class Error : public std::runtime_error {
public:
    Error(int number, QString description)
        : std::runtime_error(description.toStdString()), number_(number), description_(std::move(description)) {}
    int number() const { return number_; }
    const QString& description() const { return description_; }

private:
    int number_;
    QString description_;
};

}  // namespace db
