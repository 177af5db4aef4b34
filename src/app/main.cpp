#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QMainWindow>
#include <QTimer>

#include "app/MainWndController.h"
#include "app/VelmoraAppDelegate.h"
#include "engine/OrvaAudioFile.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/SingleInstance.h"
#include "support/MacAppHelper.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.velmora.Velmora"));
    QIcon windowIcon;
    for (int size : {16, 32, 48, 64, 128, 256})
        windowIcon.addFile(QStringLiteral(":/icons/%1/org.velmora.Velmora.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(windowIcon);
    L10n::install();

    QCommandLineParser parser;
    parser.setApplicationDescription(L10n::text("app_description"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), L10n::text("app_files_argument"),
                                 QStringLiteral("[files or folders...]"));
    parser.process(app);
    const QStringList paths = SingleInstance::absolutePaths(parser.positionalArguments(), QDir::currentPath());

    // A Velmora already runs for this user: it opens the files, we are done.
    SingleInstance instance;
    if (!instance.listen()) {
        if (instance.sendPaths(paths))
            return 0;
        KQLog(QStringLiteral("single instance: the running Velmora does not answer; starting on its own"));
    }

    // Saves that a crash cut short are undone before anything is shown.
    OrvaAudioFileMgr::recoverInterruptedSaves();

    MainWndController hub;
    hub.awakeFromNib();
    // The main window's helper: its Help menu, the startup report, the product window.
    MacAppHelper helper;
    helper.awakeFromNib(hub.mainWindow());
    VelmoraAppDelegate delegate(&hub);
    QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    hub.mainWindow()->show();
    delegate.applicationDidFinishLaunching();

    QObject::connect(&instance, &SingleInstance::pathsReceived, &delegate, [&](const QStringList &received) {
        if (!received.isEmpty())
            delegate.applicationOpenFiles(received);
        QMainWindow *wnd = hub.mainWindow();
        if (wnd->isMinimized())
            wnd->showNormal();
        wnd->raise();
        wnd->activateWindow();
    });
    if (!paths.isEmpty())
        QTimer::singleShot(0, &delegate, [&] { delegate.applicationOpenFiles(paths); });
    return app.exec();
}
