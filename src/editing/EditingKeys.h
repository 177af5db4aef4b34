#pragma once
// Keys of the preferences store that the editing panels read and write.
// QLatin1String converts implicitly to QString.
#include <QLatin1String>

namespace EditingKeys {
// true: the apply-to-all tip is not shown again ("Do not show next time").
inline constexpr QLatin1String kShowSaveAllTip{"bShowSaveAllTip"};
// The filename-to-tag rules: a JSON array of rule objects (NameToTagRules.h).
inline constexpr QLatin1String kFileNameToTagRulesKey{"FileNameToTagRulesKey"};
}  // namespace EditingKeys
