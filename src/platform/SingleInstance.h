#pragma once
// One running Velmora per user. The first launch takes a lock file and
// listens on a local socket that only this user can reach; a later launch
// finds the lock taken, sends its (absolute) file paths to the socket and
// exits, and the running one emits pathsReceived for its application
// delegate's open-files operation.
//
// The key names both the lock file and the socket; the application uses
// defaultKey(), tests pass a key of their own so they never meet a real
// instance.
#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &key = defaultKey(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // "org.velmora.Velmora" under the user's runtime folder.
    static QString defaultKey();
    // Socket and lock file paths for a key (in the per-user runtime folder).
    static QString serverNameForKey(const QString &key);
    static QString lockPathForKey(const QString &key);

    // Tries to become the running instance: true when this process holds the
    // lock and listens. False when another process (or another object of
    // this process) already holds it, or the socket cannot be opened.
    bool listen();
    bool isPrimary() const { return mServer != nullptr; }

    // From a later launch: hands `paths` to the running instance. Blocks up to
    // `timeoutMs` (the running one may still be starting) and answers true
    // once the running instance acknowledged them. Never call it on the
    // thread that runs the listening object of the same process.
    bool sendPaths(const QStringList &paths, int timeoutMs = 5000);

    // Command-line arguments as absolute, clean paths: relative ones are taken
    // from `workingDir`, file:// addresses become local paths; empty ones
    // are dropped.
    static QStringList absolutePaths(const QStringList &arguments, const QString &workingDir);

signals:
    // On the running instance: the paths another launch asked it to open
    // (possibly empty: a bare second launch only asks to be shown).
    void pathsReceived(const QStringList &paths);

private:
    void acceptConnections();
    void readFrom(QLocalSocket *socket);

    QString mKey;
    std::unique_ptr<QLockFile> mLock;
    QLocalServer *mServer = nullptr;
};
