#include "platform/L10n.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMutex>
#include <QTranslator>

#include <memory>
#include <vector>

namespace {
QMutex gL10nMutex;
// Owned here, so that the tables go with the process rather than leak.
std::vector<std::unique_ptr<QTranslator>> gTranslators;
QString gLanguage;

void installTable(std::unique_ptr<QTranslator> tr)
{
    QCoreApplication::installTranslator(tr.get());
    gTranslators.push_back(std::move(tr));
}
}  // namespace

void L10n::install(const QString &language)
{
    QMutexLocker lock(&gL10nMutex);
    QString lang = language;
    if (lang.isEmpty())
        lang = QLocale::system().name().startsWith(QStringLiteral("zh")) ? QStringLiteral("zh_CN") : QStringLiteral("en");
    for (const auto &tr : gTranslators)
        QCoreApplication::removeTranslator(tr.get());
    gTranslators.clear();
    // One table per area of the program, all named <area>_<language>.qm.
    const QString suffix = QStringLiteral("_%1.qm").arg(lang);
    const QDir dir(QStringLiteral(":/i18n"));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (!name.endsWith(suffix))
            continue;
        auto tr = std::make_unique<QTranslator>();
        if (tr->load(dir.filePath(name)))
            installTable(std::move(tr));
    }
    // Qt's own texts (the open dialog, the context menus of text fields) from
    // the system's Qt translations, when installed.
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QStringLiteral("qtbase_") + lang, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTable(std::move(qt));
    gLanguage = lang;
}

QString L10n::currentLanguage()
{
    QMutexLocker lock(&gL10nMutex);
    return gLanguage;
}

QString L10n::text(const char *key)
{
    // qtTrId hands back the id itself when no table has it.
    return qtTrId(key);
}

QString L10n::text(const QString &key)
{
    const QByteArray utf8 = key.toUtf8();
    return qtTrId(utf8.constData());
}
