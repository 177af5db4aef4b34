#pragma once
// The application's preferences window, with its panes in toolbar order:
// downloads of lyrics and covers, MP3 tags, trusted folders (the shared
// store, created here when nothing created it before) and web services.
class PreferencesWindow;
class QWidget;

namespace PrefsPanes {
PreferencesWindow *createWindow(QWidget *parent);
}
