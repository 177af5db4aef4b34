// velmora-maker-service: a small web service that answers Velmora's maker
// requests, so the remote switches, the startup report and the product list
// can run end to end on one's own machine (or behind a TLS proxy).
//
//   GET /common_task/getconfig.php     the bytes of the --config file, as they are
//   GET /common_task/reportstartup.php one JSON line per call in the --report-log file
//   GET /jsons/<name>                  the file <name> of the --products folder
//                                      (products.json, and the images it names)
//
// It prints "listening on http://ADDRESS:PORT" on standard output once it
// listens (--port 0 takes a free port), and one line per request on standard
// error. Files are read again for every request, so they may be edited while
// it runs. Given a certificate and its key (PEM), it speaks https only.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrlQuery>
#include <cstdio>

namespace {
constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

struct Settings {
    QString configFile;
    QString productsDir;
    QString reportLog;
};

void logLine(const QString &line)
{
    std::fprintf(stderr, "%s %s\n", qPrintable(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)),
                 qPrintable(line));
    std::fflush(stderr);
}

QHttpServerResponse fileResponse(const QString &path, const QByteArray &mimeType)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    return QHttpServerResponse(mimeType, file.readAll());
}

// A plain file name inside the products folder: no folders, nothing hidden.
bool isServableName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    return plain.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

QString peer(const QHttpServerRequest &request) { return request.remoteAddress().toString(); }

// Route rules are patterns ("." matches any character): the path must be this one.
bool isPath(const QHttpServerRequest &request, const QString &path) { return request.url().path() == path; }

QHttpServerResponse notFound() { return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound); }
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-maker-service"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Answers Velmora's maker requests: remote switches, startup reports, the product list."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption bindOption(QStringLiteral("bind"),
                                        QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (default 8080; 0: any free one)."),
                                        QStringLiteral("port"), QStringLiteral("8080"));
    const QCommandLineOption configOption(
        QStringLiteral("config"), QStringLiteral("JSON file answered to the configuration request (default: {})."),
        QStringLiteral("file"));
    const QCommandLineOption productsOption(
        QStringLiteral("products"), QStringLiteral("Folder served under /jsons/ (products.json and its images)."),
        QStringLiteral("folder"));
    const QCommandLineOption reportOption(QStringLiteral("report-log"),
                                          QStringLiteral("File that gets one JSON line per startup report."),
                                          QStringLiteral("file"));
    const QCommandLineOption certOption(QStringLiteral("tls-cert"),
                                        QStringLiteral("Certificate (PEM): serve https instead of http."),
                                        QStringLiteral("file"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"),
                                       QStringLiteral("Private key of the certificate (PEM)."), QStringLiteral("file"));
    parser.addOptions({bindOption, portOption, configOption, productsOption, reportOption, certOption, keyOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    const QHostAddress address(parser.value(bindOption));
    if (!portOk || port > 65535 || address.isNull()) {
        std::fprintf(stderr, "velmora-maker-service: bad --bind or --port\n");
        return 2;
    }
    Settings settings;
    settings.configFile = parser.value(configOption);
    settings.productsDir = parser.value(productsOption);
    settings.reportLog = parser.value(reportOption);
    if (!settings.productsDir.isEmpty() && !QFileInfo(settings.productsDir).isDir()) {
        std::fprintf(stderr, "velmora-maker-service: %s is not a folder\n", qPrintable(settings.productsDir));
        return 2;
    }

    QHttpServer server;
    server.route(QStringLiteral("/common_task/getconfig.php"), [&settings](const QHttpServerRequest &request) {
        if (!isPath(request, QStringLiteral("/common_task/getconfig.php")))
            return notFound();
        logLine(QStringLiteral("%1 config %2").arg(peer(request), request.url().query(QUrl::FullyEncoded)));
        if (settings.configFile.isEmpty())
            return QHttpServerResponse("application/json", QByteArray("{}"));
        return fileResponse(settings.configFile, "application/json");
    });
    server.route(QStringLiteral("/common_task/reportstartup.php"), [&settings](const QHttpServerRequest &request) {
        if (!isPath(request, QStringLiteral("/common_task/reportstartup.php")))
            return notFound();
        const QUrlQuery query(request.url());
        QJsonObject record{{QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                           {QStringLiteral("peer"), peer(request)}};
        for (const char *key : {"appver", "appid", "sysver", "channelid", "userid"})
            record.insert(QLatin1String(key), query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded));
        // One compact JSON object per line: no value can break the line apart.
        const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
        logLine(QStringLiteral("%1 report %2").arg(peer(request), QString::fromUtf8(line.trimmed())));
        if (!settings.reportLog.isEmpty()) {
            QFile log(settings.reportLog);
            if (!log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write(line) != line.size()) {
                logLine(QStringLiteral("cannot write %1: %2").arg(settings.reportLog, log.errorString()));
                return QHttpServerResponse(QHttpServerResponse::StatusCode::InternalServerError);
            }
        }
        return QHttpServerResponse("text/plain", QByteArray("ok"));
    });
    server.route(QStringLiteral("/jsons/<arg>"), [&settings](const QString &name, const QHttpServerRequest &request) {
        logLine(QStringLiteral("%1 file %2").arg(peer(request), name));
        if (settings.productsDir.isEmpty() || !isServableName(name)
            || !isPath(request, QStringLiteral("/jsons/") + name))
            return notFound();
        const QString path = QDir(settings.productsDir).filePath(name);
        const QByteArray type =
            name.endsWith(QStringLiteral(".json"))
                ? QByteArray("application/json")
                : QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
        return fileResponse(path, type);
    });

    const bool tls = parser.isSet(certOption) || parser.isSet(keyOption);
    if (tls) {
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(parser.value(certOption));
        QFile keyFile(parser.value(keyOption));
        QSslKey key;
        if (keyFile.open(QIODevice::ReadOnly)) {
            const QByteArray pem = keyFile.readAll();
            for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
                key = QSslKey(pem, algorithm);
                if (!key.isNull())
                    break;
            }
        }
        if (certs.isEmpty() || key.isNull()) {
            std::fprintf(stderr,
                         "velmora-maker-service: --tls-cert and --tls-key need a PEM certificate and its key\n");
            return 2;
        }
        server.sslSetup(certs.first(), key);
    }

    const quint16 listening = server.listen(address, quint16(port));
    if (listening == 0) {
        std::fprintf(stderr, "velmora-maker-service: cannot listen on %s port %u\n", qPrintable(address.toString()),
                     port);
        return 1;
    }
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    std::printf("listening on %s://%s:%u\n", tls ? "https" : "http", qPrintable(host), unsigned(listening));
    std::fflush(stdout);
    return app.exec();
}
