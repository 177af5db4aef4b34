#include "platform/L10n.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QMutex>
#include <QTranslator>

namespace {
QMutex gL10nMutex;
QList<QTranslator *> gTranslators;
QString gLanguage;
}  // namespace

void L10n::install(const QString &language)
{
    QMutexLocker lock(&gL10nMutex);
    QString lang = language;
    if (lang.isEmpty())
        lang = QLocale::system().name().startsWith(QStringLiteral("zh")) ? QStringLiteral("zh_CN") : QStringLiteral("en");
    for (QTranslator *tr : std::as_const(gTranslators)) {
        QCoreApplication::removeTranslator(tr);
        delete tr;
    }
    gTranslators.clear();
    // One table per area of the program, all named <area>_<language>.qm.
    const QString suffix = QStringLiteral("_%1.qm").arg(lang);
    const QDir dir(QStringLiteral(":/i18n"));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (!name.endsWith(suffix))
            continue;
        auto *tr = new QTranslator;
        if (tr->load(dir.filePath(name))) {
            QCoreApplication::installTranslator(tr);
            gTranslators.append(tr);
        } else {
            delete tr;
        }
    }
    // Qt's own texts (the open dialog, the context menus of text fields) from
    // the system's Qt translations, when installed.
    auto *qt = new QTranslator;
    if (qt->load(QStringLiteral("qtbase_") + lang, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        gTranslators.append(qt);
    } else {
        delete qt;
    }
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
