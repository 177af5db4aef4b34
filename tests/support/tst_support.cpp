/*
 * Runs the GlobalFun and FileHelper helpers against real files, links and environment settings,
 * and compares the results with fixed expectations. A slot ending in _data fills a table, and Qt
 * Test then calls the slot of the same name once per row, which fetches the columns by name. Disk
 * layouts are built by makeEntries inside a QTemporaryDir that vanishes with the test. The
 * encoding, the log sink and HOME belong to the whole process, so a test that changes one puts it
 * back before its later checks can return early. The executable also serves as its own child
 * process, printing an identifier instead of running the tests.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>

#include "TestSupport.h"
#include "platform/KQLog.h"
#include "platform/Preferences.h"
#include "support/GlobalFun.h"

using namespace Qt::StringLiterals;

namespace {
// Creates the entries of a layout below `root`: "name/" is a folder,
// "name@target" a symbolic link to target, anything else an empty file.
void makeEntries(const QString &root, const QStringList &entries)
{
    // A failed QVERIFY returns from this helper only: the calling test is marked as failed but
    // still runs on with a partial layout.
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(root + u'/' + entry));
        } else if (entry.contains(u'@')) {
            // Text after the first '@' is stored as the link target unchanged, so a relative
            // target counts from the folder holding the link: "sub/up@.." leads back to root. The
            // link's own folder is not created here, so an earlier entry such as "sub/b.mp3" has
            // to make it.
            const QString link = root + u'/' + entry.section(u'@', 0, 0);
            QVERIFY(QFile::link(entry.section(u'@', 1), link));
        } else {
            QFile f(root + u'/' + entry);
            // Opening a file for writing does not create its folders, so they are made first;
            // "sub/d.ogg" thus needs no separate "sub/" entry.
            QVERIFY(QDir().mkpath(QFileInfo(f).absolutePath()));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
}
}  // namespace

// Qt Test calls the private slots in the order they are declared here, so moving a declaration
// changes what state a test finds.
class TestSupportLayer : public QObject {
    Q_OBJECT
private slots:
    // Has to stay ahead of the tests that set the encoding, as it checks the value the process
    // starts with.
    void encodingStartsAsUtf8();

    void uniquePath_data();
    void uniquePath();
    void folderCreation_data();
    void folderCreation();
    void realHomeIgnoresEnvironment();
    void durationText_data();
    void durationText();
    void guidStableWithinProcess();
    void guidStableAcrossProcesses();
    void versionTriple_data();
    void versionTriple();
    void appVersion_data();
    void appVersion();
    void identityTexts();

    void folderScanOrderAndFilter();
    void folderScanNameOrder_data();
    void folderScanNameOrder();
    void folderScanStopsWhenAsked();
    void folderScanSurvivesLinkCycles();
    void folderScanOfMissingFolderIsEmpty();

    void fileHelperBasics();

    void reencoding_data();
    void reencoding();
};

void TestSupportLayer::encodingStartsAsUtf8()
{
    QCOMPARE(GlobalFun::gEncoding(), u"UTF-8"_s);
    GlobalFun::setGEncoding(u"GB18030"_s);
    QCOMPARE(GlobalFun::gEncoding(), u"GB18030"_s);
    // A null name brings UTF-8 back, which also leaves the shared encoding at its starting value
    // for later tests.
    GlobalFun::setGEncoding(QString());
    QCOMPARE(GlobalFun::gEncoding(), u"UTF-8"_s);
}

void TestSupportLayer::uniquePath_data()
{
    // The values streamed into each row must follow the order and types of these columns, and
    // QFETCH must name the same types.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    QTest::newRow("extension appended") << QStringList() << u"song"_s << u"mp3"_s << u"song.mp3"_s;
    QTest::newRow("same extension kept") << QStringList() << u"song.mp3"_s << u"mp3"_s << u"song.mp3"_s;
    QTest::newRow("other extension appended") << QStringList() << u"song.mp3"_s << u"flac"_s << u"song.mp3.flac"_s;
    // The extension is compared with case: ".MP3" does not count as "mp3", so "mp3" is appended.
    // The result "Song.MP3.mp3" is free, hence no counter.
    QTest::newRow("case differs") << QStringList{u"Song.MP3"_s} << u"Song.MP3"_s << u"mp3"_s << u"Song.MP3.mp3"_s;
    // The counter goes before the requested extension, after the whole remaining name including
    // its ".MP3".
    QTest::newRow("case differs, taken") << QStringList{u"Song.MP3.mp3"_s} << u"Song.MP3"_s << u"mp3"_s
                                         << u"Song.MP3(1).mp3"_s;
    QTest::newRow("first counter") << QStringList{u"a.mp3"_s} << u"a.mp3"_s << u"mp3"_s << u"a(1).mp3"_s;
    QTest::newRow("second counter") << QStringList{u"a.mp3"_s, u"a(1).mp3"_s} << u"a.mp3"_s << u"mp3"_s
                                    << u"a(2).mp3"_s;
    QTest::newRow("third counter") << QStringList{u"a.mp3"_s, u"a(1).mp3"_s, u"a(2).mp3"_s} << u"a.mp3"_s << u"mp3"_s
                                   << u"a(3).mp3"_s;
    // A trailing "(1)" is read as a counter already begun, so the next name is "(2)" rather than
    // "(1)(1)".
    QTest::newRow("name with counter continues")
        << QStringList{u"Live (1).mp3"_s} << u"Live (1).mp3"_s << u"mp3"_s << u"Live (2).mp3"_s;
    // Another trailing number, here 3, is treated as part of the title. The name gets a counter of
    // its own, which then rises as usual in the next row.
    QTest::newRow("other number gets its own")
        << QStringList{u"x(3).mp3"_s} << u"x(3).mp3"_s << u"mp3"_s << u"x(3)(1).mp3"_s;
    QTest::newRow("other number then counts")
        << QStringList{u"x(3).mp3"_s, u"x(3)(1).mp3"_s} << u"x(3).mp3"_s << u"mp3"_s << u"x(3)(2).mp3"_s;
    // Only the file name may be searched for a counter; the "(1)" of the folder must survive, or
    // the path would point into a different folder.
    QTest::newRow("folder name untouched")
        << QStringList{u"Album (1)/song.mp3"_s} << u"Album (1)/song.mp3"_s << u"mp3"_s << u"Album (1)/song(1).mp3"_s;
    QTest::newRow("folder counts as taken") << QStringList{u"b.mp3/"_s} << u"b.mp3"_s << u"mp3"_s << u"b(1).mp3"_s;
    // QFileInfo::exists() follows links and reports false for a dangling one, so the link itself
    // has to be considered for the name to count as taken.
    QTest::newRow("dangling link counts as taken")
        << QStringList{u"c.mp3@/nonexistent/target"_s} << u"c.mp3"_s << u"mp3"_s << u"c(1).mp3"_s;
    QTest::newRow("no extension asked, free") << QStringList() << u"notes"_s << QString() << u"notes"_s;
    QTest::newRow("no extension asked, taken") << QStringList{u"notes"_s} << u"notes"_s << QString() << u"notes(1)"_s;
    // With no extension requested, the counter still goes before the one the name already has.
    QTest::newRow("no extension asked, own kept")
        << QStringList{u"a.txt"_s} << u"a.txt"_s << QString() << u"a(1).txt"_s;
}

void TestSupportLayer::uniquePath()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    // Each row gets a new folder, so entries of one row cannot make a name look taken in another.
    QTemporaryDir dir;
    makeEntries(dir.path(), existing);
    QCOMPARE(GlobalFun::makeSureFullPathIdentical(dir.filePath(path), extension), dir.filePath(expected));
}

void TestSupportLayer::folderCreation_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("result");
    QTest::newRow("existing folder") << QStringList{u"Music/keep.mp3"_s} << u"Music"_s << true;
    QTest::newRow("missing parents") << QStringList() << u"a/b/c"_s << true;
    QTest::newRow("file in the way") << QStringList{u"Music"_s} << u"Music"_s << false;
    QTest::newRow("file as parent") << QStringList{u"Music"_s} << u"Music/Velmora"_s << false;
    QTest::newRow("link to folder") << QStringList{u"real/"_s, u"link@real"_s} << u"link"_s << true;
}

void TestSupportLayer::folderCreation()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, folder);
    QFETCH(bool, result);
    QTemporaryDir dir;
    makeEntries(dir.path(), existing);
    QCOMPARE(GlobalFun::MakeSureFolderExsist(dir.filePath(folder)), result);
    // isDir() follows links, so the row with a link to a folder passes; in the two false rows it
    // confirms that no folder appeared.
    QCOMPARE(QFileInfo(dir.filePath(folder)).isDir(), result);
    // Cutting at '@' leaves the link's own name, since the entry text with its target is not a
    // path on disk.
    for (const QString &entry : existing)
        QVERIFY2(QFileInfo::exists(dir.filePath(entry.section(u'@', 0, 0))), "existing entries are untouched");
    QVERIFY(!GlobalFun::MakeSureFolderExsist(QString()));
}

void TestSupportLayer::realHomeIgnoresEnvironment()
{
    const QByteArray saved = qgetenv("HOME");
    QTemporaryDir fake;
    qputenv("HOME", QFile::encodeName(fake.path()));
    const QString home = GlobalFun::RealHomeDirectory();
    // HOME is restored before the first check, because a failing QVERIFY leaves the function at
    // once and later tests would inherit the fake folder.
    qputenv("HOME", saved);
    QVERIFY(!home.isEmpty());
    QVERIFY(home != fake.path());
    QVERIFY(QDir::isAbsolutePath(home));
}

void TestSupportLayer::durationText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << u"00:00:00"_s;
    QTest::newRow("fraction truncated") << 59.9 << u"00:00:59"_s;
    QTest::newRow("one minute") << 60.0 << u"00:01:00"_s;
    QTest::newRow("just under an hour") << 3599.0 << u"00:59:59"_s;
    QTest::newRow("one hour") << 3600.0 << u"01:00:00"_s;
    QTest::newRow("mixed") << 3661.5 << u"01:01:01"_s;
    // Hours are not wrapped into days and may exceed two digits: 360000 / 3600 = 100.
    QTest::newRow("hundred hours") << 360000.0 << u"100:00:00"_s;
    QTest::newRow("not a number") << double(NAN) << u"00:00:00"_s;
    // The value is capped at 2147483647 seconds, the largest signed 32-bit number: 596523 hours
    // take 2147482800, and the remaining 847 seconds are 14 minutes and 7 seconds.
    QTest::newRow("beyond 32 bits saturates") << 1e12 << u"596523:14:07"_s;
}

void TestSupportLayer::durationText()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(GlobalFun::getTimeStringBySecond(seconds), text);
}

void TestSupportLayer::guidStableWithinProcess()
{
    TempPreferences temp;
    const QString guid = GlobalFun::getGUID();
    // Lower-case hex in groups of 8-4-4-4-12 without braces. The anchors reject extra text, and a
    // mismatch prints the identifier received.
    QVERIFY2(
        QRegularExpression(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s).match(guid).hasMatch(),
        qPrintable(guid));
    QCOMPARE(GlobalFun::getGUID(), guid);
    QSettings onDisk(temp.path(), QSettings::IniFormat);
    QCOMPARE(onDisk.value(u"guid"_s).toString(), guid);  // flushed at once
}

void TestSupportLayer::guidStableAcrossProcesses()
{
    QTemporaryDir dir;
    // The store does not exist yet: the first child has to create the identifier and the second
    // has to find it there.
    const QString ini = dir.filePath(u"Velmora.conf"_s);
    auto runChild = [&]() -> QString {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VELMORA_CONFIG_FILE"_s, ini);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {u"--print-guid"_s});
        // A child that fails to start, takes over 30 seconds or exits with an error yields an
        // empty string, which the size check or the comparison below then reports.
        if (!child.waitForFinished(30000) || child.exitCode() != 0)
            return {};
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    };
    const QString first = runChild();
    // 32 hex digits and 4 hyphens. Without this check two failed children would compare equal as
    // empty strings.
    QCOMPARE(first.size(), 36);
    QCOMPARE(runChild(), first);
}

void TestSupportLayer::versionTriple_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("triple");
    QTest::newRow("major only") << u"12"_s << u"12.0.0"_s;
    QTest::newRow("point release") << u"12.5"_s << u"12.5.0"_s;
    QTest::newRow("kernel release") << u"6.1.0-18-amd64"_s << u"6.1.0"_s;
    // Parts are read as numbers, so "04" becomes 4.
    QTest::newRow("leading zero") << u"22.04"_s << u"22.4.0"_s;
    QTest::newRow("four parts") << u"1.2.3.4"_s << u"1.2.3"_s;
    QTest::newRow("empty") << QString() << u"0.0.0"_s;
    QTest::newRow("unreadable major") << u"x.1.2"_s << u"0.0.0"_s;
    // Reading ends at the first part that is not a number, and the rest stay 0: the readable 3 is
    // dropped, giving 5.0.0 and not 5.0.3.
    QTest::newRow("unreadable minor stops") << u"5.x.3"_s << u"5.0.0"_s;
}

void TestSupportLayer::versionTriple()
{
    QFETCH(QString, text);
    QFETCH(QString, triple);
    QCOMPARE(GlobalFun::versionTriple(text), triple);
}

void TestSupportLayer::appVersion_data()
{
    // Short versions are padded with zeros to three parts and longer ones cut to three.
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("two parts") << u"2.1"_s << u"2.1.0"_s;
    QTest::newRow("four parts") << u"1.2.3.4"_s << u"1.2.3"_s;
    QTest::newRow("one part") << u"3"_s << u"3.0.0"_s;
    QTest::newRow("missing") << QString() << u"0.0.0"_s;
}

void TestSupportLayer::appVersion()
{
    QFETCH(QString, version);
    QFETCH(QString, normalized);
    QCOMPARE(GlobalFun::normalizedVersion(version), normalized);
}

void TestSupportLayer::identityTexts()
{
    QCOMPARE(GlobalFun::getAppVersion(), GlobalFun::normalizedVersion(QStringLiteral(VELMORA_VERSION)));
    QCOMPARE(GlobalFun::getAppBuildNumber(), QStringLiteral(VELMORA_BUILD_NUMBER));
    QCOMPARE(GlobalFun::getAppBuildVersion(), GlobalFun::getAppVersion() + u'.' + GlobalFun::getAppBuildNumber());
    QCOMPARE(GlobalFun::bundleID(), u"org.velmora.Velmora"_s);
    QCOMPARE(GlobalFun::computerModel(), u"PC"_s);
    const QString system = GlobalFun::getSystemVersionString();
    QVERIFY2(QRegularExpression(u"^\\d+\\.\\d+\\.\\d+$"_s).match(system).hasMatch(), qPrintable(system));
    // "0.0.0" fits the pattern above but is also what versionTriple gives for unreadable text, so
    // it is ruled out separately.
    QVERIFY2(system != u"0.0.0"_s, "this machine has a readable version");
}

void TestSupportLayer::folderScanOrderAndFilter()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    makeEntries(outside.path(), {u"f.mp3"_s});
    // The layout mixes cases to drop (b.txt, noext, g.wav, and a dangling link whose name does
    // match the filter) with a link to a folder elsewhere, whose file must be listed under the
    // link's path "ext/f.mp3".
    makeEntries(dir.path(),
                {u"sub/e.ape"_s, u"c.flac"_s, u"b.txt"_s, u"noext"_s, u"sub/g.wav"_s, u"a.MP3"_s, u".hidden.ogg"_s,
                 u"sub/d.ogg"_s, u"broken.mp3@/nonexistent/x.mp3"_s, u"ext@"_s + outside.path()});
    const QStringList filter{u"mp3"_s, u"flac"_s, u"m4a"_s, u"ape"_s, u"ogg"_s};
    // A folder's files by name (hidden ones too, extension case ignored),
    // then its subfolders by name, each with its files where it stands.
    QStringList expected{u".hidden.ogg"_s, u"a.MP3"_s, u"c.flac"_s, u"ext/f.mp3"_s, u"sub/d.ogg"_s, u"sub/e.ape"_s};
    for (QString &e : expected)
        e = dir.filePath(e);
    // The root is passed with a trailing slash, yet the returned paths must not contain a double
    // one.
    QCOMPARE(GlobalFun::fileListAtDirenctory(dir.path() + u'/', filter), expected);
}

void TestSupportLayer::folderScanNameOrder_data()
{
    // Entries as a file manager lists them; they are made in another order.
    QTest::addColumn<QStringList>("expected");
    // Plain text order would put "track 10" before "Track 9"; digits have to be compared as the
    // numbers 9 and 10.
    QTest::newRow("numbers by value") << QStringList{u"track 1.mp3"_s, u"Track 9.mp3"_s, u"track 10.mp3"_s};
    QTest::newRow("leading zeros") << QStringList{u"01 Morning Light.mp3"_s, u"02 River Song.mp3"_s, u"03 Stone.mp3"_s,
                                                  u"11 Last.mp3"_s};
    QTest::newRow("case ignored") << QStringList{u"apple.mp3"_s, u"Banana.mp3"_s, u"cherry.mp3"_s};
    // By code point É comes after Z and would be last; by locale it sorts as an E, and "m" before
    // "v" puts it first.
    QTest::newRow("accents by the locale's rules") << QStringList{u"\u00c9mile.mp3"_s, u"Eve.mp3"_s, u"Zoe.mp3"_s};
    QTest::newRow("files before subfolders") << QStringList{u"b.mp3"_s, u"z.mp3"_s, u"a/x.mp3"_s, u"c/y.mp3"_s};
    QTest::newRow("subfolders by number") << QStringList{u"CD 2/a.mp3"_s, u"CD 3/a.mp3"_s, u"CD 10/a.mp3"_s};
}

void TestSupportLayer::folderScanNameOrder()
{
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    // Neither the listed order nor its reverse.
    QStringList made = expected;
    // Four entries 0 1 2 3 become 2 3 0 1, then 1 3 0 2 after the swap. A row needs at least three
    // entries, because with two the swap undoes the rotation and restores the listed order.
    std::rotate(made.begin(), made.begin() + made.size() / 2, made.end());
    made.swapItemsAt(0, made.size() - 1);
    makeEntries(dir.path(), made);
    QStringList found = GlobalFun::fileListAtDirenctory(dir.path(), {u"mp3"_s});
    // Strips the root and the slash after it, so results compare with the relative names in the
    // table.
    for (QString &f : found)
        f = f.mid(dir.path().size() + 1);
    QCOMPARE(found, expected);
}

void TestSupportLayer::folderScanStopsWhenAsked()
{
    QTemporaryDir dir;
    QStringList names;
    // Makes 50 files in the root and 50 subfolders with one file each, 100 matching files in all.
    for (int i = 0; i < 50; ++i)
        names << u"s%1/f.mp3"_s.arg(i) << u"f%1.mp3"_s.arg(i);
    makeEntries(dir.path(), names);
    int visits = 0;
    // The callback answers false on its tenth call, which tells the scan to stop.
    const QStringList found =
        GlobalFun::fileListAtDirenctory(dir.path(), {u"mp3"_s}, [&](qsizetype) { return ++visits < 10; });
    QCOMPARE(visits, 10);  // not asked again once it said no
    QVERIFY(found.size() < 10);
    // Without a stop every entry is visited: files and folders of each level, and the sorting between.
    visits = 0;
    QCOMPARE(GlobalFun::fileListAtDirenctory(dir.path(), {u"mp3"_s}, [&](qsizetype) { return ++visits > 0; }).size(),
             100);
    // At least 50 root files, 50 subfolders and the 50 files inside them; calls made during
    // sorting may add to this.
    QVERIFY(visits >= 150);
}

void TestSupportLayer::folderScanSurvivesLinkCycles()
{
    QTemporaryDir dir;
    // All three links lead back to the root: "self" directly, "sub/up" from one level down and
    // "sub/deeper/back" from two. Following them again would list the same files under ever longer
    // paths.
    makeEntries(dir.path(), {u"a.mp3"_s, u"sub/b.mp3"_s, u"sub/up@.."_s, u"self@."_s, u"sub/deeper/c.mp3"_s,
                             u"sub/deeper/back@../.."_s});
    const QStringList found = GlobalFun::fileListAtDirenctory(dir.path(), {u"mp3"_s});
    QCOMPARE(found.size(), 3);
    // A set drops repeats, so a path listed twice in place of a missing one cannot pass on the
    // count alone.
    QCOMPARE(QSet<QString>(found.begin(), found.end()).size(), 3);
    QVERIFY(found.contains(dir.filePath(u"a.mp3"_s)));
}

void TestSupportLayer::folderScanOfMissingFolderIsEmpty()
{
    QVERIFY(GlobalFun::fileListAtDirenctory(u"/nonexistent/folder"_s, {u"mp3"_s}).isEmpty());
    // QDir takes an empty path as the current folder; the scan is expected to find nothing
    // instead.
    QVERIFY(GlobalFun::fileListAtDirenctory(QString(), {u"mp3"_s}).isEmpty());
    QTemporaryDir dir;
    makeEntries(dir.path(), {u"a.mp3"_s});
    QVERIFY2(GlobalFun::fileListAtDirenctory(dir.filePath(u"a.mp3"_s), {u"mp3"_s}).isEmpty(), "a file is no folder");
}

void TestSupportLayer::fileHelperBasics()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"cache.json"_s);
    QVERIFY(!FileHelper::fileExistsWithPath(file));
    QVERIFY(FileHelper::createFileWithPath(file));
    QVERIFY(FileHelper::fileExistsWithPath(file));
    QCOMPARE(QFileInfo(file).size(), 0);
    QVERIFY2(!FileHelper::createFileWithPath(dir.path()), "a folder is not turned into a file");

    QVERIFY(FileHelper::copyFile(file, dir.filePath(u"copy.json"_s)));
    QVERIFY2(!FileHelper::copyFile(file, dir.filePath(u"copy.json"_s)), "an existing destination is kept");

    // The steps below use up this layout in order: "tree" is copied before it is deleted, and
    // "keep" is reached through a link that is then removed.
    makeEntries(dir.path(), {u"tree/x/y.mp3"_s, u"keep/z.mp3"_s, u"keeplink@keep"_s});
    QVERIFY(FileHelper::copyFile(dir.filePath(u"tree"_s), dir.filePath(u"tree2"_s)));
    QVERIFY(QFileInfo::exists(dir.filePath(u"tree2/x/y.mp3"_s)));
    // Deleting covers a folder with its contents, not just single files or empty folders.
    QVERIFY(FileHelper::deleteFileWithPath(dir.filePath(u"tree"_s)));
    QVERIFY(!FileHelper::fileExistsWithPath(dir.filePath(u"tree"_s)));
    QVERIFY(FileHelper::deleteFileWithPath(dir.filePath(u"keeplink"_s)));
    QVERIFY2(QFileInfo::exists(dir.filePath(u"keep/z.mp3"_s)), "removing a link leaves its target");
    // Deleting something that is not there is reported as failure, not as already done.
    QVERIFY(!FileHelper::deleteFileWithPath(dir.filePath(u"missing"_s)));
    QVERIFY(FileHelper::deleteFileWithPath(file));
    QVERIFY(!FileHelper::fileExistsWithPath(file));
    QVERIFY(QDir::isAbsolutePath(FileHelper::getDocumentsPath()));
}

void TestSupportLayer::reencoding_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("logged");
    QTest::newRow("empty") << u"GB18030"_s << QString() << QString() << false;
    QTest::newRow("ascii under utf-8") << u"UTF-8"_s << u"Hello"_s << u"Hello"_s << false;
    // The text holds one character per byte. It is turned back into bytes and decoded with the
    // chosen encoding, so four Latin-1 characters become two Chinese ones.
    QTest::newRow("latin-1 bytes are gb18030")
        << u"GB18030"_s << QString::fromLatin1("\xd6\xd0\xce\xc4") << u"中文"_s << false;
    QTest::newRow("latin-1 bytes are shift jis")
        << u"Shift_JIS"_s << QString::fromLatin1("\x93\xfa\x96\x7b") << u"日本"_s << false;
    // These characters have no Latin-1 bytes to recover, so the text comes back unchanged and
    // nothing is logged.
    QTest::newRow("not latin-1 stays") << u"GB18030"_s << u"日本語"_s << u"日本語"_s << false;
    QTest::newRow("utf-8 read as latin-1 repaired")
        << u"UTF-8"_s << QString::fromLatin1("caf\xc3\xa9") << u"café"_s << false;
    // In UTF-8 the byte E9 opens a three-byte sequence, but the text ends there. Decoding fails,
    // the original is returned, and this is the one row that expects a log line.
    QTest::newRow("latin-1 invalid as utf-8")
        << u"UTF-8"_s << QString::fromLatin1("caf\xe9") << QString::fromLatin1("caf\xe9") << true;
    // The explicit length 5 carries the zero and the characters after it into the string; without
    // it fromLatin1 would stop at the zero and the row would test nothing.
    QTest::newRow("stops at zero") << u"UTF-8"_s << QString::fromLatin1("ab\0cd", 5) << u"ab"_s << false;
    // With a zero in front there is nothing to decode, so all three characters are returned as
    // they were.
    QTest::newRow("nothing before zero") << u"UTF-8"_s << QString::fromLatin1("\0ab", 3)
                                         << QString::fromLatin1("\0ab", 3) << false;
}

void TestSupportLayer::reencoding()
{
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, logged);
    QStringList lines;
    // The sink holds a reference to the local list, so it must be removed before this function
    // ends.
    KQLogging::setSink([&](const QString &line) { lines << line; });
    GlobalFun::setGEncoding(encoding);
    const QString result = GlobalFun::convertStringToGEncoding(text);
    // Encoding and sink are reset ahead of the comparisons, since a failing QCOMPARE returns at
    // once and would leave both set for the next row.
    GlobalFun::setGEncoding(u"UTF-8"_s);
    KQLogging::setSink(nullptr);
    QCOMPARE(result, shown);
    // Compares the whole list, so an additional or repeated log line fails the row too.
    QCOMPARE(lines, logged ? QStringList{u"encode error:can't getCString with gEncoding:"_s + text} : QStringList());
}

int main(int argc, char **argv)
{
    // Must exist before either mode runs, as applicationFilePath() in the parent relies on it.
    QCoreApplication app(argc, argv);
    // Child mode of guidStableAcrossProcesses: print the identifier of the
    // store named by VELMORA_CONFIG_FILE.
    if (argc == 2 && qstrcmp(argv[1], "--print-guid") == 0) {
        // Standard output may carry the identifier alone, because the parent takes all of it as
        // the result and trims only the newline.
        std::printf("%s\n", GlobalFun::getGUID().toUtf8().constData());
        return 0;
    }
    TestSupportLayer tests;
    // qExec returns the number of failed tests, so the process exits with 0 only when none failed.
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_support.moc"
