#pragma once
// The "Services" pane: the address of every web service that Services knows
// (listed from its defaults, so a service added there shows up here), the
// keys that live in the desktop keychain, and the pauses after each saved
// and each renamed file.
//
// Keys are never put into a field: a field stays empty and its placeholder
// says where the key in force comes from; what the user types replaces the
// stored key at commitEditing, "Remove" drops it then. Keys go to the
// keychain only (Secrets::setValue); without a keychain the fields are
// disabled and the pane names the environment variables that serve instead.
#include <QHash>
#include <QMap>
#include <QStringList>

#include "platform/PreferencesWindow.h"
#include "platform/Secrets.h"

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

class KQServicesSettingViewCtl : public PreferencesPane {
    Q_OBJECT
public:
    explicit KQServicesSettingViewCtl(QWidget *parent = nullptr);

    QString identifier() const override { return QStringLiteral("ServicesSetting"); }
    QString toolbarImageName() const { return QStringLiteral("Services"); }
    QIcon toolbarImage() const override;
    QString toolbarLabel() const override;
    // Stores changed addresses and pauses, flushes, then hands typed keys to
    // the keychain; a key the keychain refused stays typed and is named in
    // an alert. Always true: nothing typed is lost by leaving the pane.
    bool commitEditing() override;

    // The address keys shown, in their order.
    QStringList hostKeys() const { return mHostKeys; }
    QLineEdit *hostField(const QString &key) const { return mHostFields.value(key); }
    QToolButton *hostResetButton(const QString &key) const { return mHostResets.value(key); }
    // Whether the typed address would be refused (the service then stays off).
    bool isHostFieldInvalid(const QString &key) const;
    QLineEdit *secretField(Secret secret) const { return mSecretFields.value(int(secret)); }
    QPushButton *secretRemoveButton(Secret secret) const { return mSecretRemoves.value(int(secret)); }

    QTabWidget *tabServices = nullptr;
    QGroupBox *boxHosts = nullptr;
    QGroupBox *boxKeys = nullptr;
    QGroupBox *boxPauses = nullptr;
    QLabel *lblKeychainUnavailable = nullptr;
    QDoubleSpinBox *spinSavePause = nullptr;
    QDoubleSpinBox *spinRenamePause = nullptr;

public slots:
    // Puts the built-in address back into the field (stored at commit).
    void resetHostDown(const QString &key);
    // Marks the stored key for removal at commit.
    void removeSecretDown(Secret secret);

protected:
    void viewDidLoad() override;

private:
    void buildLayout();
    QWidget *buildHostsPage();
    QWidget *buildKeysPage();
    QWidget *buildPausesPage();
    void checkHostField(const QString &key);
    void showSecretStates();
    static QString secretLabel(Secret secret);

    QStringList mHostKeys;
    QHash<QString, QLineEdit *> mHostFields;
    QHash<QString, QToolButton *> mHostResets;
    QHash<QString, QAction *> mHostWarnings;
    QHash<QString, QString> mLoadedHosts;  // what each field showed when loaded or last stored
    QHash<int, QLineEdit *> mSecretFields;
    QHash<int, QPushButton *> mSecretRemoves;
    QHash<int, bool> mRemovePending;
    double mLoadedSavePause = 0;
    double mLoadedRenamePause = 0;
};
