#include "platform/L10n.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMutex>
#include <QTranslator>

namespace {
QMutex gL10nMutex;
QTranslator *gTranslator = nullptr;
QString gLanguage;
}  // namespace

void L10n::install(const QString &language)
{
    QMutexLocker lock(&gL10nMutex);
    QString lang = language;
    if (lang.isEmpty())
        lang = QLocale::system().name().startsWith(QStringLiteral("zh")) ? QStringLiteral("zh_CN") : QStringLiteral("en");
    if (gTranslator) {
        QCoreApplication::removeTranslator(gTranslator);
        delete gTranslator;
        gTranslator = nullptr;
    }
    auto *tr = new QTranslator;
    if (tr->load(QStringLiteral(":/i18n/velmora_%1.qm").arg(lang))) {
        QCoreApplication::installTranslator(tr);
        gTranslator = tr;
    } else {
        delete tr;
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
