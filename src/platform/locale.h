#pragma once
// The program speaks Chinese throughout, Qt's own dialogs included.

namespace platform {

// Sets the default locale to Chinese (China) and installs Qt's Chinese
// translations of its own texts (buttons, file and print dialogs, calendar,
// network errors). Returns false when the translations are not installed;
// the program then still runs, with Qt's texts in English.
bool useChineseLocale();

}  // namespace platform
