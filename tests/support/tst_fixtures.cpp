// The generated fixtures carry the documented tags and properties, as seen by
// TagLib and by an independent reader (ffprobe).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <taglib/apefile.h>
#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include "TestSupport.h"

namespace {
QString qs(const TagLib::String &s) { return QString::fromStdString(s.to8Bit(true)); }
}  // namespace

class TestFixtures : public QObject {
    Q_OBJECT
private slots:
    void readsBackWithTagLib_data();
    void readsBackWithTagLib();
    void readsBackWithFfprobe_data() { readsBackWithTagLib_data(); }
    void readsBackWithFfprobe();
    void mp3HasBothId3Versions();
};

void TestFixtures::readsBackWithTagLib_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"sample.mp3", "sample.flac", "sample.m4a", "sample.ogg", "sample.ape"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestFixtures::readsBackWithTagLib()
{
    QFETCH(QString, name);
    const QByteArray path = QFile::encodeName(TestSupport::fixture(name));
    TagLib::FileRef ref(path.constData());
    QVERIFY2(!ref.isNull() && ref.tag() && ref.audioProperties(), path.constData());
    const TagLib::Tag *tag = ref.tag();
    QCOMPARE(qs(tag->title()), QStringLiteral("Sample Title"));
    QCOMPARE(qs(tag->artist()), QStringLiteral("Sample Artist"));
    QCOMPARE(qs(tag->album()), QStringLiteral("Sample Album"));
    QCOMPARE(tag->track(), 3u);
    QCOMPARE(tag->year(), 2024u);
    QCOMPARE(qs(tag->genre()), QStringLiteral("Rock"));
    QCOMPARE(qs(tag->comment()), QStringLiteral("Sample Comment"));
    const TagLib::AudioProperties *props = ref.audioProperties();
    QVERIFY2(props->lengthInMilliseconds() >= 950 && props->lengthInMilliseconds() <= 1100,
             qPrintable(QString::number(props->lengthInMilliseconds())));
    QCOMPARE(props->sampleRate(), 44100);
    QCOMPARE(props->channels(), 2);
    QCOMPARE(qs(ref.file()->properties()[TagLib::String("TRACKNUMBER")].toString()), QStringLiteral("3/12"));
}

void TestFixtures::readsBackWithFfprobe()
{
    QFETCH(QString, name);
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        QSKIP("ffprobe is not installed");
    QProcess probe;
    probe.start(ffprobe,
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"), QStringLiteral("json"),
                 QStringLiteral("-show_format"), QStringLiteral("-show_streams"), TestSupport::fixture(name)});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 0);
    const QJsonObject root = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    const QJsonObject stream = root[QLatin1String("streams")].toArray().at(0).toObject();
    QCOMPARE(stream[QLatin1String("sample_rate")].toString(), QStringLiteral("44100"));
    QCOMPARE(stream[QLatin1String("channels")].toInt(), 2);
    const double duration = root[QLatin1String("format")].toObject()[QLatin1String("duration")].toString().toDouble();
    QVERIFY2(duration > 0.95 && duration < 1.1, qPrintable(QString::number(duration)));

    // Ogg keeps its comments on the stream, the other containers on the format.
    QJsonObject tags = root[QLatin1String("format")].toObject()[QLatin1String("tags")].toObject();
    if (tags.isEmpty())
        tags = stream[QLatin1String("tags")].toObject();
    QVariantMap lower;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        lower.insert(it.key().toLower(), it.value().toString());
    QCOMPARE(lower.value(QStringLiteral("title")).toString(), QStringLiteral("Sample Title"));
    QCOMPARE(lower.value(QStringLiteral("artist")).toString(), QStringLiteral("Sample Artist"));
    QCOMPARE(lower.value(QStringLiteral("album")).toString(), QStringLiteral("Sample Album"));
    QCOMPARE(lower.value(QStringLiteral("track")).toString(), QStringLiteral("3/12"));
    QCOMPARE(
        lower.value(name.endsWith(QLatin1String(".ape")) ? QStringLiteral("year") : QStringLiteral("date")).toString(),
        QStringLiteral("2024"));
    QCOMPARE(lower.value(QStringLiteral("genre")).toString(), QStringLiteral("Rock"));
    const QString comment =
        lower.value(QStringLiteral("comment"), lower.value(QStringLiteral("description"))).toString();
    QCOMPARE(comment, QStringLiteral("Sample Comment"));
}

void TestFixtures::mp3HasBothId3Versions()
{
    const QByteArray path = QFile::encodeName(TestSupport::fixture(QStringLiteral("sample.mp3")));
    TagLib::MPEG::File file(path.constData());
    QVERIFY(file.isValid());
    QVERIFY(file.hasID3v2Tag());
    QCOMPARE(file.ID3v2Tag()->header()->majorVersion(), 3u);
    QCOMPARE(file.ID3v2Tag()->frameList("COMM").size(), 1u);
    QVERIFY(file.hasID3v1Tag());
    QCOMPARE(qs(file.ID3v1Tag()->title()), QStringLiteral("Sample Title"));
    QCOMPARE(qs(file.ID3v1Tag()->comment()), QStringLiteral("Sample Comment"));
    QCOMPARE(file.ID3v1Tag()->track(), 3u);
    QCOMPARE(qs(file.ID3v1Tag()->genre()), QStringLiteral("Rock"));
}

QTEST_GUILESS_MAIN(TestFixtures)
#include "tst_fixtures.moc"
