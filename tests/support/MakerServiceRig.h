#pragma once
// Starts velmora-maker-service on 127.0.0.1 (a free port) for the life of the
// object, and stops it again.
//
//   MakerServiceRig service({u"--products"_s, dir.path()});
//   QVERIFY2(service.start(), qPrintable(service.errors()));
//   Preferences::shared().setValue(QLatin1String(Services::kMakerHost), service.baseUrl());
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

class MakerServiceRig {
public:
    explicit MakerServiceRig(const QStringList &arguments = {}) : mArguments(arguments) { }
    ~MakerServiceRig() { stop(); }
    MakerServiceRig(const MakerServiceRig &) = delete;
    MakerServiceRig &operator=(const MakerServiceRig &) = delete;

    // true once the service listens; the address is then baseUrl().
    bool start(int timeoutMs = 10000)
    {
        mProcess.setProgram(QStringLiteral(VELMORA_MAKER_SERVICE_BIN));
        mProcess.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + mArguments);
        mProcess.start();
        if (!mProcess.waitForStarted(timeoutMs))
            return false;
        static const QRegularExpression listening(QStringLiteral("listening on (https?://\\S+)"));
        QByteArray out;
        while (mProcess.waitForReadyRead(timeoutMs)) {
            out += mProcess.readAllStandardOutput();
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                mBaseUrl = m.captured(1);
                return true;
            }
        }
        return false;
    }
    void stop()
    {
        if (mProcess.state() == QProcess::NotRunning)
            return;
        mProcess.terminate();
        if (!mProcess.waitForFinished(5000)) {
            mProcess.kill();
            mProcess.waitForFinished(5000);
        }
    }
    QString baseUrl() const { return mBaseUrl; }
    // What it wrote on standard error so far (one line per request).
    QString errors() { return mErrors += QString::fromUtf8(mProcess.readAllStandardError()); }

private:
    QStringList mArguments;
    QProcess mProcess;
    QString mBaseUrl;
    QString mErrors;
};
