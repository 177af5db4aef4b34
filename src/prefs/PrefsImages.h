#pragma once
// Toolbar images of the preferences panes, by resource name ("Download",
// "metadataEdit", "prefs_paths", "Services"): the desktop icon theme's image
// of a matching freedesktop name when the theme has one, else a drawing of
// our own, so the toolbar never shows blank items without an icon theme.
#include <QIcon>
#include <QString>

namespace PrefsImages {
QIcon image(const QString &name);
// Our own drawing alone; a null icon for a name we do not draw.
QIcon drawnImage(const QString &name);
// The freedesktop icon name tried first; empty for an unknown name.
QString themeName(const QString &name);
}  // namespace PrefsImages
