#include "prefs/KQServicesSettingViewCtl.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/Alert.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "prefs/PrefsImages.h"
#include "prefs/PrefsKeys.h"

namespace {
QString shortName(const QString &key) { return key.section(QLatin1Char('/'), -1); }

// A service's label: from the tables when they know it, else its key's name,
// so a service added later is listed before it has a text of its own.
QString hostLabel(const QString &key)
{
    const QString id = QStringLiteral("service_") + shortName(key);
    const QString text = L10n::text(id);
    return text == id ? shortName(key) : text;
}

// Keys named "...Host" are base addresses; the others (the maker's links and
// mail address) are taken as typed.
bool isBaseAddressKey(const QString &key) { return key.endsWith(QLatin1String("Host")); }

QLabel *noteLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

double storedSeconds(const QLatin1String &key, double fallback)
{
    const Preferences &prefs = Preferences::shared();
    if (!prefs.contains(key))
        return fallback;
    bool ok = false;
    const double v = prefs.value(key).toDouble(&ok);
    return ok ? v : fallback;
}
}  // namespace

KQServicesSettingViewCtl::KQServicesSettingViewCtl(QWidget *parent) : PreferencesPane(parent)
{
    setObjectName(identifier());
    mHostKeys = Services::keys();
    std::stable_sort(mHostKeys.begin(), mHostKeys.end(), [](const QString &a, const QString &b) {
        if (isBaseAddressKey(a) != isBaseAddressKey(b))
            return isBaseAddressKey(a);
        return hostLabel(a).localeAwareCompare(hostLabel(b)) < 0;
    });
    buildLayout();
}

QIcon KQServicesSettingViewCtl::toolbarImage() const { return PrefsImages::image(toolbarImageName()); }

QString KQServicesSettingViewCtl::toolbarLabel() const { return L10n::text("prefs_services"); }

QString KQServicesSettingViewCtl::secretLabel(Secret secret)
{
    switch (secret) {
    case Secret::LastfmApiKey: return L10n::text("prefs_secret_lastfm");
    case Secret::CatalogueAccessKeyId: return L10n::text("prefs_secret_access_key_id");
    case Secret::CatalogueSecretKey: return L10n::text("prefs_secret_secret_key");
    case Secret::CatalogueAssociateTag: return L10n::text("prefs_secret_associate_tag");
    }
    return {};
}

void KQServicesSettingViewCtl::buildLayout()
{
    tabServices = new QTabWidget;
    tabServices->setObjectName(QStringLiteral("tabServices"));
    tabServices->setDocumentMode(true);
    tabServices->addTab(buildHostsPage(), L10n::text("prefs_tab_addresses"));
    tabServices->addTab(buildKeysPage(), L10n::text("prefs_tab_keys"));
    tabServices->addTab(buildPausesPage(), L10n::text("prefs_tab_pauses"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->addWidget(tabServices);
}

QWidget *KQServicesSettingViewCtl::buildHostsPage()
{
    boxHosts = new QGroupBox;
    boxHosts->setObjectName(QStringLiteral("boxHosts"));
    boxHosts->setFlat(true);
    auto *grid = new QGridLayout(boxHosts);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(8);
    int row = 0;
    for (const QString &key : std::as_const(mHostKeys)) {
        auto *field = new QLineEdit;
        field->setObjectName(key);
        field->setPlaceholderText(L10n::text("prefs_host_off"));
        field->setClearButtonEnabled(true);
        const QString builtIn = Services::defaultValue(key);
        field->setToolTip(builtIn.isEmpty() ? L10n::text("prefs_host_no_default")
                                            : L10n::text("prefs_host_default").arg(builtIn));
        auto *label = new QLabel(hostLabel(key));
        label->setBuddy(field);
        auto *reset = new QToolButton;
        reset->setObjectName(key + QStringLiteral("/reset"));
        reset->setText(L10n::text("prefs_host_reset"));
        reset->setToolTip(field->toolTip());
        auto *warning =
            field->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning), QLineEdit::TrailingPosition);
        warning->setToolTip(L10n::text("prefs_host_invalid"));
        warning->setVisible(false);
        mHostFields.insert(key, field);
        mHostResets.insert(key, reset);
        mHostWarnings.insert(key, warning);
        connect(field, &QLineEdit::textChanged, this, [this, key] { checkHostField(key); });
        connect(reset, &QToolButton::clicked, this, [this, key] { resetHostDown(key); });
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(field, row, 1);
        grid->addWidget(reset, row, 2);
        ++row;
    }

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scrollHosts"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(boxHosts);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 10, 8, 8);
    layout->addWidget(noteLabel(L10n::text("prefs_hosts_note")));
    layout->addWidget(scroll, 1);
    return page;
}

QWidget *KQServicesSettingViewCtl::buildKeysPage()
{
    lblKeychainUnavailable = new QLabel;
    lblKeychainUnavailable->setObjectName(QStringLiteral("lblKeychainUnavailable"));
    lblKeychainUnavailable->setWordWrap(true);
    lblKeychainUnavailable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblKeychainUnavailable->setFrameShape(QFrame::StyledPanel);
    lblKeychainUnavailable->setMargin(6);
    lblKeychainUnavailable->hide();

    boxKeys = new QGroupBox;
    boxKeys->setObjectName(QStringLiteral("boxKeys"));
    boxKeys->setFlat(true);
    auto *grid = new QGridLayout(boxKeys);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(8);
    int row = 0;
    for (Secret secret : Secrets::all()) {
        auto *field = new QLineEdit;
        field->setObjectName(Secrets::keychainKey(secret));
        field->setEchoMode(QLineEdit::Password);  // no copying out, nothing readable over a shoulder
        const QString variable = Secrets::environmentVariable(secret);
        field->setToolTip(L10n::text("prefs_secret_env_tip").arg(variable));
        // The placeholder carries the key's state: room for the longest one.
        int needed = 0;
        for (const QString &state :
             {L10n::text("prefs_secret_removed_at_commit"), L10n::text("prefs_secret_from_env").arg(variable),
              L10n::text("prefs_secret_in_keychain"), L10n::text("prefs_secret_not_set")})
            needed = std::max(needed, field->fontMetrics().horizontalAdvance(state));
        field->setMinimumWidth(needed + 24);
        auto *label = new QLabel(secretLabel(secret));
        label->setBuddy(field);
        auto *remove = new QPushButton(L10n::text("prefs_secret_remove"));
        remove->setObjectName(Secrets::keychainKey(secret) + QStringLiteral("/remove"));
        remove->setEnabled(false);
        mSecretFields.insert(int(secret), field);
        mSecretRemoves.insert(int(secret), remove);
        connect(remove, &QPushButton::clicked, this, [this, secret] { removeSecretDown(secret); });
        connect(field, &QLineEdit::textEdited, this, [this, secret](const QString &text) {
            if (!text.isEmpty() && mRemovePending.value(int(secret))) {
                mRemovePending.insert(int(secret), false);
                showSecretStates();
            }
        });
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(field, row, 1);
        grid->addWidget(remove, row, 2);
        ++row;
    }

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 10, 8, 8);
    layout->addWidget(noteLabel(L10n::text("prefs_keys_note")));
    layout->addWidget(lblKeychainUnavailable);
    layout->addWidget(boxKeys);
    layout->addStretch(1);
    return page;
}

QWidget *KQServicesSettingViewCtl::buildPausesPage()
{
    auto makeSpin = [](const QLatin1String &key) {
        auto *spin = new QDoubleSpinBox;
        spin->setObjectName(key);
        spin->setRange(0, 10);
        spin->setDecimals(1);
        spin->setSingleStep(0.1);
        spin->setSuffix(L10n::text("prefs_seconds_suffix"));
        return spin;
    };
    spinSavePause = makeSpin(PrefsKeys::kSavePauseSeconds);
    spinRenamePause = makeSpin(PrefsKeys::kRenamePauseSeconds);
    spinSavePause->setValue(PrefsKeys::kSavePauseFallback);
    spinRenamePause->setValue(PrefsKeys::kRenamePauseFallback);

    boxPauses = new QGroupBox;
    boxPauses->setObjectName(QStringLiteral("boxPauses"));
    boxPauses->setFlat(true);
    auto *form = new QFormLayout(boxPauses);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->addRow(L10n::text("prefs_save_pause"), spinSavePause);
    form->addRow(L10n::text("prefs_rename_pause"), spinRenamePause);

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 10, 8, 8);
    layout->addWidget(noteLabel(L10n::text("prefs_pauses_note")));
    layout->addWidget(boxPauses);
    layout->addStretch(1);
    return page;
}

void KQServicesSettingViewCtl::viewDidLoad()
{
    for (const QString &key : std::as_const(mHostKeys)) {
        const QString text = Services::value(key);
        mHostFields.value(key)->setText(text);
        mLoadedHosts.insert(key, text);
    }
    spinSavePause->setValue(storedSeconds(PrefsKeys::kSavePauseSeconds, PrefsKeys::kSavePauseFallback));
    spinRenamePause->setValue(storedSeconds(PrefsKeys::kRenamePauseSeconds, PrefsKeys::kRenamePauseFallback));
    // What the boxes show after clamping: a stored value is rewritten only when the user changes it.
    mLoadedSavePause = spinSavePause->value();
    mLoadedRenamePause = spinRenamePause->value();
    showSecretStates();
}

bool KQServicesSettingViewCtl::isHostFieldInvalid(const QString &key) const
{
    const QAction *warning = mHostWarnings.value(key);
    return warning && warning->isVisible();
}

void KQServicesSettingViewCtl::checkHostField(const QString &key)
{
    const QString text = mHostFields.value(key)->text().trimmed();
    mHostWarnings.value(key)->setVisible(isBaseAddressKey(key) && !text.isEmpty() && Services::baseOf(text).isEmpty());
}

void KQServicesSettingViewCtl::resetHostDown(const QString &key)
{
    if (QLineEdit *field = mHostFields.value(key))
        field->setText(Services::defaultValue(key));
}

void KQServicesSettingViewCtl::removeSecretDown(Secret secret)
{
    mSecretFields.value(int(secret))->clear();
    mRemovePending.insert(int(secret), true);
    showSecretStates();
}

void KQServicesSettingViewCtl::showSecretStates()
{
    const bool keychain = Secrets::keychainAvailable();
    lblKeychainUnavailable->setText(Secrets::unavailableText());
    lblKeychainUnavailable->setVisible(!keychain);
    for (Secret secret : Secrets::all()) {
        QLineEdit *field = mSecretFields.value(int(secret));
        const QString variable = Secrets::environmentVariable(secret);
        const Secrets::Source source = Secrets::source(secret);
        const bool pending = mRemovePending.value(int(secret));
        QString state;
        if (pending)
            state = L10n::text("prefs_secret_removed_at_commit");
        else if (source == Secrets::Source::Environment)
            state = L10n::text("prefs_secret_from_env").arg(variable);
        else if (source == Secrets::Source::Keychain)
            state = L10n::text("prefs_secret_in_keychain");
        else
            state = L10n::text("prefs_secret_not_set");
        field->setPlaceholderText(state);
        field->setEnabled(keychain);
        // Only a key the keychain holds can be removed; one from the environment is the session's.
        mSecretRemoves.value(int(secret))->setEnabled(keychain && !pending && source == Secrets::Source::Keychain);
    }
}

bool KQServicesSettingViewCtl::commitEditing()
{
    loadView();
    Preferences &prefs = Preferences::shared();
    for (const QString &key : std::as_const(mHostKeys)) {
        const QString text = mHostFields.value(key)->text().trimmed();
        if (text == mLoadedHosts.value(key))
            continue;
        // The built-in address is not stored, so a later release can move it.
        if (text == Services::defaultValue(key))
            prefs.remove(key);
        else
            prefs.setValue(key, text);
        mLoadedHosts.insert(key, text);
    }
    if (spinSavePause->value() != mLoadedSavePause) {
        mLoadedSavePause = spinSavePause->value();
        prefs.setValue(PrefsKeys::kSavePauseSeconds, mLoadedSavePause);
    }
    if (spinRenamePause->value() != mLoadedRenamePause) {
        mLoadedRenamePause = spinRenamePause->value();
        prefs.setValue(PrefsKeys::kRenamePauseSeconds, mLoadedRenamePause);
    }
    prefs.flush();

    QStringList problems;
    for (Secret secret : Secrets::all()) {
        QLineEdit *field = mSecretFields.value(int(secret));
        const QString typed = field->text().trimmed();
        QString error;
        if (!typed.isEmpty()) {
            if (Secrets::setValue(secret, typed, &error))
                field->clear();
            else
                problems << L10n::text("prefs_secret_problem").arg(secretLabel(secret), error);
        } else if (mRemovePending.value(int(secret))) {
            if (Secrets::remove(secret, &error))
                mRemovePending.insert(int(secret), false);
            else
                problems << L10n::text("prefs_secret_problem").arg(secretLabel(secret), error);
        }
    }
    showSecretStates();
    if (!problems.isEmpty()) {
        AlertRequest request;
        request.title = L10n::text("prefs_secret_not_stored");
        request.message = problems.join(QLatin1Char('\n'));
        request.style = AlertRequest::Critical;
        request.parent = window();
        Alert::run(request);
    }
    return true;
}
