#pragma once
// The user's preferences store: an INI file under the XDG config folder
// (~/.config/Velmora/Velmora.conf) plus a table of registered defaults that
// lives only in memory. A stored value always wins over a registered default.
// Safe to use from any thread (QSettings is reentrant; access is serialised).
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

class QSettings;

class Preferences {
public:
    // The process-wide store.
    static Preferences &shared();

    // Tests point the store at a file of their own (never the user's).
    // An empty path restores the user's store.
    static void useFileForTesting(const QString &iniPath);
    QString fileName() const;

    // Defaults apply to keys the store does not hold; they are never written.
    void registerDefaults(const QVariantMap &defaults);

    bool contains(const QString &key) const;  // stored or registered
    bool isStored(const QString &key) const;  // stored only
    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    bool boolValue(const QString &key) const;
    int intValue(const QString &key) const;
    QString stringValue(const QString &key) const;
    QByteArray bytesValue(const QString &key) const;
    QList<QByteArray> bytesListValue(const QString &key) const;
    void setBytesList(const QString &key, const QList<QByteArray> &list);

    // Writes pending changes to disk now.
    void flush();

private:
    Preferences();
    void open(const QString &iniPath);
    mutable QMutex mMutex;
    std::unique_ptr<QSettings> mSettings;
    QVariantMap mDefaults;
};
