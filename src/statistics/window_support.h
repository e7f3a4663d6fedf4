#pragma once
// What the statistics windows share: handing a grid to the export window,
// opening a contract in view mode, the box of the scoped department tree,
// and the hourglass.
#include <QString>
#include "platform/wait_cursor.h"
#include <exception>
#include <optional>

namespace platform {
class FlexGrid;
}

namespace statistics {

// Whether a grid's headings end in blanks the window added to widen their
// columns: they are exported without them.
enum class Headings { AsShown, PaddedForWidth };

// Fills the export window's column grid from `source` (every column ticked,
// header alignment and width copied), sets its grid, title, sheet name and,
// the line under the title (empty when none), and shows it modally.
void exportGrid(platform::FlexGrid& source, const QString& title, const QString& sheet,
                const std::optional<QString>& subtitle = std::nullopt, Headings headings = Headings::AsShown);

// Frm合同信息 in view mode for the contract: the department's code-and-name
// text (its code is the text before the first blank), number and id.
void openContractView(const QString& departmentText, const QString& number, long long id);

// The failure of loading a user's scoped department tree. The window opens
// all the same, with the nodes added before the failure: the user can still
// run statistics for them.
void showScopedTreeError(const std::exception& e);

using platform::WaitCursor;

}  // namespace statistics
