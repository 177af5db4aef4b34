#pragma once
// The application delegate: finishes the launch after the hub's start-up,
// takes the files the desktop (or a later launch) asks us to open, and asks
// before a quit would lose unsaved edits.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QMainWindow;
class MainWndController;
class PreferencesWindow;

class VelmoraAppDelegate : public QObject {
    Q_OBJECT
public:
    enum TerminateReply { TerminateCancel = 0, TerminateNow = 1 };

    // `hub` has run its start-up; the delegate wires the Quit and
    // Preferences commands of its menus.
    explicit VelmoraAppDelegate(MainWndController *hub, QObject *parent = nullptr);
    ~VelmoraAppDelegate() override;

    QMainWindow *window() const;
    // The preferences window, built once during launch (not shown).
    PreferencesWindow *preferWndCtl() const;

    // Builds the preferences window and sends the remote configuration request.
    void applicationDidFinishLaunching();
    // Appends the files (and scanned folders) to the end of the library.
    void applicationOpenFiles(const QStringList &paths);
    TerminateReply applicationShouldTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // Writes the preferences to disk.
    void applicationWillTerminate();

    // How an agreed quit ends the event loop (default: QCoreApplication::quit);
    // tests record it instead.
    void setQuitFunction(std::function<void()> quit) { mQuit = std::move(quit); }

public slots:
    void preferenceDown();
    // The Quit command.
    void terminate();

private:
    MainWndController *mHub;
    QPointer<PreferencesWindow> mPreferWndCtl;
    bool mConfigRequested = false;
    std::function<void()> mQuit;
};
