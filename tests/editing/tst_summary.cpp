// The summary panel and its window: heading, size, channels, dates, artwork,
// path, emptying, and the reveal button.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"
#include "editing/EditorRules.h"
#include "editing/KQSummaryViewController.h"
#include "editing/KQSummaryWndCtl.h"
#include "engine/OrvaAudioFile.h"
#include "platform/Desktop.h"
#include "platform/L10n.h"
#include "support/GlobalFun.h"

using namespace Qt::StringLiterals;

// Drives the summary panel with real files and compares its labels with what the file object and
// the disk report. Each case copies a fixture, opens it through the engine and hands it to the
// panel with flushWithAudioItem, which refills the labels and the picture. The pure text rules are
// checked first, then the panel by itself, then the panel inside its window. The temporary folder
// and the counter below are shared by the cases, so a file changed by one is not seen by another.
class TestSummary : public QObject {
    Q_OBJECT

private:
    QTemporaryDir mDir;
    int mSerial = 0;

    // The counter goes up before it is used, so the first copy lands in folder 1 and the next in
    // folder 2. The file keeps its own name, and the same fixture can be copied again without a
    // clash.
    QString copy(const QString &fixture = u"sample.mp3"_s)
    {
        const QString folder = mDir.path() + u"/%1"_s.arg(++mSerial);
        QDir().mkpath(folder);
        return TestSupport::copyFixture(fixture, folder);
    }
    QList<QLabel *> textFields(const KQSummaryViewController &p)
    {
        return {p._lblSummary, p._lblTagVer,     p._lblKind,        p._lblSize,          p._lblChannels,
                p._lblBitrate, p._lblSamplerate, p._lblDateCreated, p._lblDateModifield, p._lblFilePath};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        // The language is fixed before any case runs, so texts looked up by key do not depend on
        // the machine's locale.
        L10n::install(u"en"_s);
        QVERIFY2(QFile::exists(TestSupport::fixture(u"sample.mp3"_s)), "fixtures missing");
    }

    void heading_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("heading");
        QTest::newRow("three minutes, fraction dropped") << u"Song"_s << 185.7 << u"Song (00:03:05)\nAlbum\nArtist"_s;
        QTest::newRow("empty title") << QString() << 0.0 << u" (00:00:00)\nAlbum\nArtist"_s;
        // A heading built by filling placeholders one after another would put the time or album
        // where the title says %1; this row catches that.
        QTest::newRow("placeholders in the title stay text")
            << u"%1 100%"_s << 3601.0 << u"%1 100% (01:00:01)\nAlbum\nArtist"_s;
    }
    void heading()
    {
        QFETCH(QString, title);
        QFETCH(double, seconds);
        QTEST(EditorRules::summaryHeading(title, GlobalFun::getTimeStringBySecond(seconds), u"Album"_s, u"Artist"_s),
              "heading");
    }

    void sizeAndChannelTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("size");
        QTest::newRow("nothing") << qint64(0) << u"0.0 MB"_s;
        QTest::newRow("one million") << qint64(1000000) << u"1.0 MB"_s;
        // Sizes count in millions of bytes, not in MiB: 5242880 / 1000000 is 5.24, shown as 5.2.
        QTest::newRow("five MiB in decimal") << qint64(5242880) << u"5.2 MB"_s;
        QTest::newRow("large file") << qint64(1234567890123) << u"1234567.9 MB"_s;
    }
    void sizeAndChannelTexts()
    {
        QFETCH(qint64, bytes);
        QTEST(EditorRules::sizeText(bytes), "size");
    }

    void showsFile()
    {
        const QString path = copy();
        {
            // Pad to exactly 1 000 000 bytes (trailing bytes after the audio are ignored by readers).
            QFile f(path);
            // The inner block closes the file here, so the new length is on disk before the engine
            // opens it.
            QVERIFY(f.resize(1000000));
        }
        const OrvaAudioFilePtr file = OrvaAudioFileMgr::createAudioFileWithPath(path);
        QVERIFY(file);
        KQSummaryViewController panel;
        panel.flushWithAudioItem(file);
        QCOMPARE(panel._lblSummary->text(), u"Sample Title (00:00:01)\nSample Album\nSample Artist"_s);
        QCOMPARE(panel._lblSize->text(), u"1.0 MB"_s);
        QCOMPARE(panel._lblTagVer->text(), file->strTagVersion());
        QVERIFY(!panel._lblTagVer->text().isEmpty());
        QCOMPARE(panel._lblKind->text(), file->fileKind());
        QCOMPARE(panel._lblBitrate->text(), u"%1 Kbps"_s.arg(file->bitrate()));
        QCOMPARE(panel._lblSamplerate->text(), u"44100 Hz"_s);
        QCOMPARE(panel._lblChannels->text(), L10n::text("sum_stereo"));
        QCOMPARE(panel._lblFilePath->text(), path);
        const QRegularExpression stamp(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"_s);
        QVERIFY2(stamp.match(panel._lblDateModifield->text()).hasMatch(), qPrintable(panel._lblDateModifield->text()));
        // Not all file systems record when a file was created, so an empty creation date is
        // accepted, while the modification date above must be there.
        QVERIFY(panel._lblDateCreated->text().isEmpty() || stamp.match(panel._lblDateCreated->text()).hasMatch());
        QVERIFY(panel._imgView->pixmap().isNull());

        // The first picture is shown; a file without pictures shows none.
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        file->setAlbumImg({OrvaPicture{png, u"image/png"_s, 3, {}}});
        panel.flushWithAudioItem(file);
        QVERIFY(!panel._imgView->pixmap().isNull());
        // Flushing the same object with its pictures taken away shows that the panel clears the
        // old picture and does not only set new ones.
        file->setAlbumImg({});
        panel.flushWithAudioItem(file);
        QVERIFY(panel._imgView->pixmap().isNull());

        // Gone from disk: no size, no dates.
        QVERIFY(QFile::remove(path));
        // The file object is still alive and holds its tags; size and dates must come from the
        // disk at the time of the flush.
        panel.flushWithAudioItem(file);
        QCOMPARE(panel._lblSize->text(), u"0.0 MB"_s);
        QVERIFY(panel._lblDateModifield->text().isEmpty());
        QVERIFY(panel._lblDateCreated->text().isEmpty());

        panel.flushWithAudioItem(nullptr);
        for (QLabel *l : textFields(panel))
            QVERIFY2(l->text().isEmpty(), qPrintable(l->objectName()));
        QVERIFY(panel._imgView->pixmap().isNull());
        QVERIFY(!panel.audioFile());
    }

    void channels_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("key");
        QTest::newRow("mono") << u"mono"_s << 1 << u"sum_mono"_s;
        QTest::newRow("six channels") << u"5.1"_s << 6 << u"sum_stereo"_s;
    }
    void channels()
    {
        QFETCH(QString, layout);
        QFETCH(int, channels);
        QFETCH(QString, key);
        // Checked before ffmpeg is looked for, so that the rule for a count of zero is tested on
        // machines without it too.
        QCOMPARE(QString::fromLatin1(EditorRules::channelsKey(0)), u"sum_mono"_s);
        const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
        if (ffmpeg.isEmpty())
            QSKIP("ffmpeg not installed");
        const QString path = mDir.path() + u"/channels_%1.flac"_s.arg(channels);
        QProcess make;
        // The lavfi source makes 0.3 seconds of silence in the wanted layout. The count in the
        // file name keeps the rows apart.
        make.start(ffmpeg, {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                            u"anullsrc=channel_layout=%1:sample_rate=44100"_s.arg(layout), u"-t"_s, u"0.3"_s, path});
        QVERIFY(make.waitForFinished(30000));
        QCOMPARE(make.exitCode(), 0);
        const OrvaAudioFilePtr file = OrvaAudioFileMgr::createAudioFileWithPath(path);
        QVERIFY(file);
        // Proves that the made file has the wanted layout before the panel's text is judged by it.
        QCOMPARE(file->channels(), channels);
        KQSummaryViewController panel;
        panel.flushWithAudioItem(file);
        QCOMPARE(panel._lblChannels->text(), L10n::text(key));
    }

    void windowAndReveal()
    {
        const QString path = copy();
        const OrvaAudioFilePtr file = OrvaAudioFileMgr::createAudioFileWithPath(path);
        QVERIFY(file);
        KQSummaryWndCtl wnd;
        QVERIFY(!wnd.isVisible());
        QVERIFY(wnd.summaryViewCtl());
        // The panel must sit inside this window: window() gives the top-level widget a child
        // belongs to.
        QCOMPARE(wnd.summaryViewCtl()->window(), wnd.window());
        wnd.summaryViewCtl()->flushWithAudioItem(file);
        wnd.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(wnd.window()));
        QVERIFY(wnd.isVisible());
        // Pictures are saved only when the variable names a folder; an ordinary run writes none.
        const QString shots = qEnvironmentVariable("VELMORA_SHOT_DIR");
        if (!shots.isEmpty())
            QVERIFY(wnd.window()->grab().save(shots + u"/summary_en.png"_s));

        // Set up before the click, so that the reveal is recorded and its kind and target can be
        // compared.
        RecordingDesktop desktop;
        wnd.summaryViewCtl()->btnReveal->click();
        QCOMPARE(desktop.calls().size(), 1);
        QCOMPARE(desktop.calls().first().kind, DesktopCall::RevealFile);
        QCOMPARE(desktop.calls().first().target, path);

        // Nothing shown: nothing to reveal.
        wnd.summaryViewCtl()->flushWithAudioItem(nullptr);
        // Called directly and not by a click, so the method itself must cope with an empty panel
        // whatever state the button is in. The count stays at 1, from the click above.
        wnd.summaryViewCtl()->revealFinderDown();
        QCOMPARE(desktop.calls().size(), 1);
    }

    // The window closes from the keyboard, as the other windows of its own do.
    void keyboardClosesTheWindow_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(QKeySequence::Close);
    }
    void keyboardClosesTheWindow()
    {
        QFETCH(QKeySequence, keys);
        KQSummaryWndCtl wnd;
        wnd.showWindow();
        // Key events need the active window, so being visible is not enough here. Closing may take
        // a turn of the event loop, hence the polling check below.
        QVERIFY(QTest::qWaitForWindowActive(wnd.window()));
        QTest::keySequence(wnd.window(), keys);
        QTRY_VERIFY_WITH_TIMEOUT(!wnd.isVisible(), 2000);
    }
};

QTEST_MAIN(TestSummary)
#include "tst_summary.moc"
