#pragma once
// Keys of the preferences store that renaming reads and writes, with the
// defaults used when none is registered. The main window registers the
// shared ones at start (AppKeys); the same values stand here for a run
// without it.
#include <QLatin1String>
#include <QString>

namespace RenameKeys {
// The last pattern typed in the pattern field (text; no default).
inline constexpr QLatin1String kLastRenameToken{"KQ_LAST_RENAME_TOKEN"};
// The last date pattern picked from the date menu (text).
inline constexpr QLatin1String kLastRenameDateStyle{"KQ_LAST_RENAME_DATE_STYLE"};
// The radio tag last used: 0 rename where the files are, 1 move into the output folder.
inline constexpr QLatin1String kDefaultRenamePathOption{"DefaultRenamePathOptionKey"};
// The output folder last shown (text).
inline constexpr QLatin1String kDefaultRenameOutputPath{"DefaultRenameOutputPathKey"};
// Seconds to pause after each file of a run (lets the progress sheet be
// read); tests and benchmarks set 0.
inline constexpr QLatin1String kRenamePauseSeconds{"renamePauseSeconds"};

inline constexpr int kDefaultRenamePathOptionDefault = 1;
inline constexpr double kRenamePauseDefault = 1.0;
inline QString lastRenameDateStyleDefault() { return QStringLiteral("yyyy-MM-dd"); }

// Music/Velmora under the user's real home folder.
inline QString defaultOutputFolder(const QString &realHome)
{
    return QStringLiteral("%1/Music/%2").arg(realHome, QStringLiteral("Velmora"));
}
}  // namespace RenameKeys
