#pragma once
// A failure whose description is meant for the user: the windows show it in
// their own error box. Each kind of failure (a control, the printer, a
// workbook) derives its own class so a caller can catch just that kind.
#include <QString>
#include <stdexcept>

namespace platform {

class DescribedError : public std::runtime_error {
public:
    explicit DescribedError(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}
    const QString& description() const { return description_; }

private:
    QString description_;
};

}  // namespace platform
