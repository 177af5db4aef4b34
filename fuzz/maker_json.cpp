// The maker service's answers: the configuration switches and the product
// list (JSON), with every value of every product that the products window
// opens or loads. A list always counts as unchanged against itself, and only
// http/https addresses or plain resource names come out of it.
#include "FuzzSupport.h"

#include "support/MakerRules.h"

VELMORA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Run run;
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    MakerRules::configAnswer(body);
    MakerRules::parseJson(body);
    const std::optional<QJsonArray> list = MakerRules::parseProductList(body);
    if (!list) {
        Fuzz::check(MakerRules::remoteAnswer(body, {}) == MakerRules::RemoteAnswer::Ignore,
                    QStringLiteral("a body that is no list was taken"));
        return 0;
    }
    Fuzz::check(MakerRules::productListsEqual(*list, *list), QStringLiteral("a list differs from itself"));
    Fuzz::check(MakerRules::remoteAnswer(body, *list) == MakerRules::RemoteAnswer::Unchanged,
                QStringLiteral("a list differs from itself as an answer"));
    for (const QJsonValue &product : *list) {
        const MakerRules::Screenshot shot = MakerRules::screenshotSource(MakerRules::member(product, "screenshot"));
        if (!shot.url.isEmpty())
            Fuzz::check(shot.url.scheme() == QLatin1String("http") || shot.url.scheme() == QLatin1String("https"),
                        QStringLiteral("a screenshot address %1").arg(shot.url.toString()));
        Fuzz::check(!shot.resource.contains(QLatin1Char('/')) && !shot.resource.contains(QLatin1Char(':')),
                    QStringLiteral("a screenshot resource %1").arg(shot.resource));
        if (!shot.resource.isEmpty())
            MakerRules::resourceImage(shot.resource);
        const QUrl link = MakerRules::openableLink(MakerRules::member(product, "appstorelink"));
        if (!link.isEmpty())
            Fuzz::check((link.scheme() == QLatin1String("http") || link.scheme() == QLatin1String("https"))
                            && !link.host().isEmpty(),
                        QStringLiteral("an openable link %1").arg(link.toString()));
        const QUrl mail =
            MakerRules::feedbackMailto(MakerRules::member(product, "email"), MakerRules::member(product, "name"));
        Fuzz::check(mail.isEmpty() || mail.scheme() == QLatin1String("mailto"),
                    QStringLiteral("a mail link %1").arg(mail.toString()));
    }
    return 0;
}
