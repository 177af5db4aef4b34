// The apply-to-all copy into the shown files: the track-total rule from a
// table, and the entries on real files opened through the engine.
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "TestSupport.h"
#include "editing/ApplyAll.h"

using namespace Qt::StringLiterals;

class TestApplyAll : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;

    OrvaAudioFilePtr openCopy(const QString &newName, const QString &track = u"3/12"_s)
    {
        const QString path = TestSupport::copyFixture(u"sample.mp3"_s, mDir.path(), newName);
        if (path.isEmpty())
            return {};
        auto file = OrvaAudioFileMgr::createAudioFileWithPath(path);
        if (file)
            file->setTrack(track);
        return file;
    }

    static ApplyAllEntry entry(const QString &field, const QVariant &value = {})
    {
        ApplyAllEntry e{{u"MapKey"_s, field}};
        if (value.isValid())
            e.insert(u"String"_s, value);
        return e;
    }

private slots:
    void trackWithTotal_data()
    {
        QTest::addColumn<QString>("track");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number only") << u"3"_s << 12 << u"3/12"_s;
        QTest::newRow("old total replaced") << u"7/10"_s << 12 << u"7/12"_s;
        QTest::newRow("no track") << QString() << 12 << u"0/12"_s;
        QTest::newRow("leading zeros dropped") << u"05/12"_s << 20 << u"5/20"_s;
        QTest::newRow("three parts") << u"1/2/3"_s << 12 << u"0/12"_s;
        QTest::newRow("text") << u"side A"_s << 9 << u"0/9"_s;
    }
    void trackWithTotal()
    {
        QFETCH(QString, track);
        QFETCH(int, total);
        QFETCH(QString, expected);
        QCOMPARE(ApplyAll::trackWithTotal(track, total), expected);
    }

    void leadingInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << u"12"_s << 12;
        QTest::newRow("spaces") << u" 7 "_s << 7;
        QTest::newRow("zeros") << u"005"_s << 5;
        QTest::newRow("trailing text") << u"12abc"_s << 12;
        QTest::newRow("not a number") << u"abc"_s << 0;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("negative") << u"-4"_s << -4;
        QTest::newRow("huge") << u"99999999999999"_s << std::numeric_limits<int>::max();
    }
    void leadingInt()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(ApplyAll::leadingInt(text), value);
    }

    void initTestCase() { QVERIFY(mDir.isValid()); }

    // The total applies to every shown file; 0 or a text that is no number
    // leaves every track alone.
    void totalTrackOnFiles_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("12") << u"12"_s << QStringList{u"3/12"_s, u"7/12"_s, u"0/12"_s};
        QTest::newRow("0") << u"0"_s << QStringList{u"3"_s, u"7/10"_s, QString()};
        QTest::newRow("not a number") << u"twelve"_s << QStringList{u"3"_s, u"7/10"_s, QString()};
    }
    void totalTrackOnFiles()
    {
        QFETCH(QString, total);
        QFETCH(QStringList, expected);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QList<OrvaAudioFilePtr> files{openCopy(tag + u"-a.mp3"_s, u"3"_s), openCopy(tag + u"-b.mp3"_s, u"7/10"_s),
                                      openCopy(tag + u"-c.mp3"_s, QString())};
        for (const auto &f : files)
            QVERIFY(f);
        applyAllEntries({entry(u"TotalTrack"_s, total)}, files, false);
        QStringList tracks;
        for (const auto &f : files)
            tracks << f->track();
        QCOMPARE(tracks, expected);
        for (const auto &f : files)
            QVERIFY(f->encodingChanged());  // rewritten by the save even when nothing applied
    }

    void titleFromFileName()
    {
        auto song = openCopy(u"Song A.mp3"_s);
        auto dotted = openCopy(u"Live.At.Home.mp3"_s);
        QVERIFY(song && dotted);
        ApplyAllEntry title = entry(u"Title"_s, u"typed title"_s);
        title.insert(u"UseFilename"_s, true);
        applyAllEntries({title}, {song, dotted}, false);
        QCOMPARE(song->title(), u"Song A"_s);
        QCOMPARE(dotted->title(), u"Live.At.Home"_s);
    }

    void valuesAndRemovals()
    {
        auto a = openCopy(u"va.mp3"_s);
        auto b = openCopy(u"vb.mp3"_s);
        auto hidden = openCopy(u"vhidden.mp3"_s);
        QVERIFY(a && b && hidden);
        // The artwork panel's entry without images removes the artwork field;
        // a plain entry writes its text; an entry without text removes it.
        const QString imgKey = a->dicMap().value(u"AlbumImg"_s);
        QVERIFY(!imgKey.isEmpty());
        for (const auto &f : {a, b, hidden})
            f->dicReadInfo().insert(imgKey, QVariant::fromValue(QList<OrvaPicture>{{QByteArray("x"), u"image/png"_s, 3, QString()}}));
        applyAllEntries({entry(u"Artist"_s, u"Everyone"_s), entry(u"Comment"_s), entry(u"AlbumImg"_s)}, {a, b}, true);
        for (const auto &f : {a, b}) {
            QCOMPARE(f->artist(), u"Everyone"_s);
            QCOMPARE(f->comment(), QString());
            QVERIFY(!f->dicReadInfo().contains(imgKey));
            QVERIFY(f->bTrackNumAuto());
            QVERIFY(f->encodingChanged());
        }
        // A file that is not shown gets neither the values nor the flags.
        QCOMPARE(hidden->artist(), u"Sample Artist"_s);
        QVERIFY(hidden->dicReadInfo().contains(imgKey));
        QVERIFY(!hidden->bTrackNumAuto());
        QVERIFY(!hidden->encodingChanged());
    }

    // A text given to files with covers reads none of them in; images given
    // to all are one list shared by every file, and reach the disk.
    void picturesNeitherReadNorCopied()
    {
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPEG");
        const QList<OrvaPicture> cover{{jpeg, u"image/jpeg"_s, 3, QString()}};
        QList<OrvaAudioFilePtr> files;
        for (int i = 0; i < 3; ++i) {
            auto f = openCopy(u"covered%1.mp3"_s.arg(i));
            QVERIFY(f);
            f->setAlbumImg(cover);
            QString error;
            QVERIFY2(f->saveNew(f->filePath(), &error), qPrintable(error));
            files << OrvaAudioFileMgr::createAudioFileWithPath(f->filePath());
            QVERIFY(files.last());
        }
        const QString imgKey = files.first()->dicMap().value(u"AlbumImg"_s);
        applyAllEntries({entry(u"Album"_s, u"Shared album"_s), entry(u"Comment"_s)}, files, false);
        for (const auto &f : std::as_const(files)) {
            QCOMPARE(f->album(), u"Shared album"_s);
            QVERIFY(!std::as_const(*f).dicReadInfo().contains(imgKey));
        }

        QByteArray other = jpeg;
        other[other.size() - 3] = char(other[other.size() - 3] ^ 1);  // a picture of its own bytes
        const QList<OrvaPicture> given{{other, u"image/jpeg"_s, 4, u"back"_s}};
        applyAllEntries({entry(u"AlbumImg"_s, QVariant::fromValue(given))}, files, false);
        for (const auto &f : std::as_const(files)) {
            const QList<OrvaPicture> held = f->albumImg();
            QCOMPARE(held, given);
            QVERIFY(held.first().data.isSharedWith(given.first().data));
        }
        QString error;
        QVERIFY2(files.first()->saveNew(files.first()->filePath(), &error), qPrintable(error));
        QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(files.first()->filePath())->albumImg(), given);
    }

    // Entries apply in order: a later one sees what an earlier one wrote.
    void entriesInOrder()
    {
        auto f = openCopy(u"order.mp3"_s, u"4"_s);
        QVERIFY(f);
        applyAllEntries({entry(u"Track"_s, u"9/10"_s), entry(u"TotalTrack"_s, u"11"_s)}, {f}, false);
        QCOMPARE(f->track(), u"9/11"_s);
    }
};

QTEST_GUILESS_MAIN(TestApplyAll)
#include "tst_applyall.moc"
