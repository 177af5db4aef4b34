#pragma once
// The desktop around the application: the web browser and mail handler, and
// the file manager. Addresses are opened only when their scheme is http,
// https or mailto (others, e.g. file: or javascript: from a web reply, are
// refused and logged). revealFile asks the file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems) to show the file selected, and
// opens the file's folder when no file manager answers.
// Tests install a recorder: the calls are recorded instead of reaching the
// desktop (after the scheme check, so refusals stay visible).
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

struct DesktopCall {
    enum Kind { OpenUrl, RevealFile, OpenFolder };
    Kind kind = OpenUrl;
    QString target;  // the address, or the absolute path
};

namespace Desktop {
// true when the address was handed on (its scheme is http, https or mailto).
bool openUrl(const QUrl &url);
// true when something exists at the path and the request was handed on.
bool revealFile(const QString &path);
bool openFolder(const QString &path);

bool isOpenableScheme(const QUrl &url);

using Handler = std::function<void(const DesktopCall &)>;
// Tests: replace the desktop. nullptr restores it.
void setHandler(Handler handler);
}  // namespace Desktop

// Test helper: records every call for the life of the object.
class RecordingDesktop {
public:
    RecordingDesktop();
    ~RecordingDesktop();
    const QList<DesktopCall> &calls() const { return mCalls; }
    void clear() { mCalls.clear(); }

private:
    QList<DesktopCall> mCalls;
};
