#pragma once
#include "files/described_error.h"

namespace platform {

// Why a file could not be replaced, for the user: a save's own refusals and
// those of the private folder it writes in alike.
class ReplaceError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

}  // namespace platform
