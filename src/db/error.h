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
    // A clash on a unique index (SQLite 19/2067, PostgreSQL 23505): callers
    // that allocate business numbers step on and retry.
    bool isUniqueViolation() const {
        return number_ == 23505 || number_ == 2067 ||
               (number_ == 19 && description_.contains(QLatin1String("UNIQUE")));
    }

private:
    int number_;
    QString description_;
};

}  // namespace db
