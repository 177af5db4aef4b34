// Saving through the real main window, offscreen: the tag editor, its
// apply-to-all boxes, the encoding menu, the save sheet and its run, with
// every file checked on disk by mutagen, a reader independent of ours.
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <memory>

#include "TestSupport.h"
#include "app/MainWndController.h"
#include "editing/KQConfirmExportWndCtl.h"
#include "editing/KQEditorViewController.h"
#include "editing/SaveKeys.h"
#include "library/KQLibraryViewController.h"
#include "platform/Alert.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/TextEncodings.h"
#include "support/GlobalFun.h"

using namespace Qt::StringLiterals;

namespace {
const QString kChinese = u"中文歌曲"_s;
const QString kGB18030 = u"Chinese Simplified (GB 18030)"_s;

QByteArray gbk(const QString &text) { return TextEncodings::encode(text, u"GBK"_s).value_or(QByteArray()); }

// The audio of the sample MP3 without any tag.
QByteArray bareAudio()
{
    QFile in(TestSupport::fixture(u"sample.mp3"_s));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray audio = in.readAll();
    if (audio.startsWith("ID3")) {
        const auto b = [&audio](int i) { return quint32(quint8(audio.at(i))); };
        const quint32 size = (b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9);
        audio.remove(0, 10 + int(size) + ((quint8(audio.at(5)) & 0x10) ? 10 : 0));
    }
    if (audio.size() > 128 && audio.mid(audio.size() - 128, 3) == "TAG")
        audio.chop(128);
    return audio;
}

// An ID3v2.3 tag of text frames; each value starts with its encoding byte.
QByteArray id3v23(const QList<std::pair<QByteArray, QByteArray>> &frames)
{
    QByteArray body;
    for (const auto &[id, value] : frames) {
        body += id;
        const quint32 n = quint32(value.size());
        body += char(n >> 24);
        body += char(n >> 16);
        body += char(n >> 8);
        body += char(n);
        body += QByteArray(2, '\0');
        body += value;
    }
    const quint32 n = quint32(body.size());
    QByteArray header("ID3\x03\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        header += char((n >> shift) & 0x7f);
    return header + body;
}

QByteArray id3v1(const QByteArray &title)
{
    auto field = [](QByteArray v, int n) {
        v.truncate(n);
        return v + QByteArray(n - v.size(), '\0');
    };
    return "TAG" + field(title, 30) + field("Old Ripper", 30) + field("Old Album", 30) + field("2003", 4)
           + field({}, 28) + '\0' + char(1) + char(12);
}

QByteArray latin1Frame(const QByteArray &bytes) { return '\0' + bytes; }

QByteArray utf16Frame(const QString &text)
{
    QByteArray v("\x01\xff\xfe", 3);
    v.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return v;
}

// The title, album and artist frames of the ID3v2 tag as mutagen reads them:
// {"TIT2": {"enc": 0, "text": "...", "bytes": "<hex of the Latin-1 bytes>"}}.
QJsonObject id3Frames(const QString &path)
{
    static const char script[] = R"(
import json, sys
from mutagen.id3 import ID3, ID3NoHeaderError
out = {}
try:
    tags = ID3(sys.argv[1], load_v1=False, translate=False)
    for key in ("TIT2", "TALB", "TPE1"):
        if key in tags:
            f = tags[key]
            text = str(f.text[0])
            out[key] = {"enc": int(f.encoding), "text": text,
                        "bytes": text.encode("latin-1").hex() if int(f.encoding) == 0 else ""}
except ID3NoHeaderError:
    pass
print(json.dumps(out))
)";
    QProcess p;
    p.start(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromLatin1(script), path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {{u"error"_s, QString::fromUtf8(p.readAllStandardError())}};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The title bytes of the ID3v1 block; empty without one.
QByteArray id3v1Title(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 128)
        return {};
    f.seek(f.size() - 128);
    const QByteArray block = f.read(128);
    if (!block.startsWith("TAG"))
        return {};
    QByteArray title = block.mid(3, 30);
    const qsizetype zero = title.indexOf('\0');
    return zero >= 0 ? title.left(zero) : title;
}

bool haveMutagen() { return QProcess::execute(u"/usr/bin/python3"_s, {u"-c"_s, u"import mutagen.id3"_s}) == 0; }

QAction *encodingEntry(QMenu *menu, const QString &group, const QString &name)
{
    for (QAction *top : menu->actions())
        if (top->text() == group && top->menu())
            for (QAction *a : top->menu()->actions())
                if (a->text() == name)
                    return a;
    return nullptr;
}
}  // namespace

class TestAppSave : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPreferences> mPrefs;
    std::unique_ptr<QTemporaryDir> mHome;
    std::unique_ptr<QTemporaryDir> mFiles;
    std::unique_ptr<ScriptedAlerts> mAlerts;
    std::unique_ptr<MainWndController> mHub;

    KQLibraryViewController *lib() const { return mHub->libViewCtl(); }
    KQEditorViewController *editor() const { return mHub->editViewCtl(); }

    bool load(const QStringList &paths)
    {
        QSignalSpy done(lib(), &KQLibraryViewController::importFinished);
        lib()->loadMediasWithPaths(paths, -1);
        return done.wait(20000);
    }

    // Answers the sheet the hub opened: in place, Save; waits for the run.
    bool saveInPlace()
    {
        KQConfirmExportWndCtl *save = mHub->confirmWndCtl();
        if (!save->window()->isVisible())
            return false;
        save->radioInPlace()->setChecked(true);
        save->mtrixOutPathDown();
        QSignalSpy done(save, &KQConfirmExportWndCtl::saveRunFinished);
        save->saveDown();
        return done.wait(30000);
    }
    QString report() const { return mAlerts->asked().isEmpty() ? QString() : mAlerts->asked().last().title; }

private slots:
    void initTestCase()
    {
        L10n::install(u"en"_s);
        QVERIFY2(QFile::exists(TestSupport::fixture(u"sample.mp3"_s)), "fixtures missing");
    }
    void init()
    {
        mPrefs = std::make_unique<TempPreferences>();
        mHome = std::make_unique<QTemporaryDir>();
        mFiles = std::make_unique<QTemporaryDir>();
        mAlerts = std::make_unique<ScriptedAlerts>();
        MainWndController::Seams seams;
        seams.exitProcess = [](int) {};
        seams.realHomeDirectory = [this] { return mHome->path(); };
        mHub = std::make_unique<MainWndController>(seams);
        mHub->awakeFromNib();
        Preferences::shared().setValue(QLatin1String(SaveKeys::kSavePauseSeconds), 0.0);
        mHub->mainWindow()->show();
        GlobalFun::setGEncoding(TextEncodings::utf8Id());
    }
    void cleanup()
    {
        mHub.reset();
        mAlerts.reset();
        mFiles.reset();
        mHome.reset();
        mPrefs.reset();
        GlobalFun::setGEncoding(TextEncodings::utf8Id());
    }

    // A title that was stored in a legacy code page (GBK) and so reads as
    // Latin-1 garbage. An apply-to-all Save All without an encoding chosen
    // must leave its bytes as they are, so that choosing the encoding later
    // can still repair it; after that choice, what the editor shows is what
    // the save writes.
    void legacyTitleThroughSaveAll_data()
    {
        QTest::addColumn<QByteArray>("v2");        // ID3v2 tag, or empty
        QTest::addColumn<bool>("withV1");          // ID3v1 block holding the GBK title
        QTest::addColumn<bool>("stripV1");         // the MP3 setting
        QTest::addColumn<QString>("storedTitle");  // what the title frame holds before the repair
        QTest::addColumn<bool>("asBytes");         // ... as the file's own bytes in an 8-bit frame

        const QByteArray latin1 = id3v23({{"TIT2", latin1Frame(gbk(kChinese))}, {"TPE1", latin1Frame("Old Ripper")}});
        const QString misread = QString::fromLatin1(gbk(kChinese));
        QTest::newRow("Latin-1 frame and ID3v1, ID3v1 dropped") << latin1 << true << true << misread << true;
        QTest::newRow("Latin-1 frame and ID3v1, ID3v1 kept") << latin1 << true << false << misread << true;
        QTest::newRow("only in ID3v1, dropped") << QByteArray() << true << true << misread << true;
        // Garbage another program (or an earlier save) stored as UTF-16: no
        // legacy bytes left, but what the editor shows is still what is written.
        QTest::newRow("mis-read text stored as UTF-16")
            << id3v23({{"TIT2", utf16Frame(misread)}, {"TPE1", latin1Frame("Old Ripper")}}) << false << true << misread
            << false;
    }
    void legacyTitleThroughSaveAll()
    {
        QFETCH(QByteArray, v2);
        QFETCH(bool, withV1);
        QFETCH(bool, stripV1);
        QFETCH(QString, storedTitle);
        QFETCH(bool, asBytes);
        if (!haveMutagen())
            QSKIP("python3-mutagen is not installed: the files cannot be checked on disk (CI installs it)");
        Preferences::shared().setValue(QLatin1String(SaveKeys::kStripID3V1InMP3), stripV1);

        const QString legacyPath = mFiles->filePath(u"gbk_song.mp3"_s);
        {
            QFile out(legacyPath);
            QVERIFY(out.open(QIODevice::WriteOnly));
            const QByteArray audio = bareAudio();
            QVERIFY(!audio.isEmpty());
            out.write(v2 + audio + (withV1 ? id3v1(gbk(kChinese)) : QByteArray()));
        }
        const QString otherPath = TestSupport::copyFixture(u"sample.mp3"_s, mFiles->path(), u"other.mp3"_s);
        QVERIFY(load({legacyPath, otherPath}));
        QCOMPARE(lib()->aryItems().size(), 2);
        const OrvaAudioFilePtr legacy = lib()->aryItems().at(0);

        // Album typed on the other file and applied to all, then Save All.
        lib()->selectRow(1);
        editor()->lblAlbum->setText(u"Best Of"_s);
        editor()->controlTextDidChange(editor()->lblAlbum);
        editor()->chkAlbum->click();  // the one-time tip is answered by the script
        mHub->saveToFileDown();
        QVERIFY(saveInPlace());
        QCOMPARE(report(), L10n::text("FileSaveDone").arg(2));

        QJsonObject frames = id3Frames(legacyPath);
        QVERIFY2(!frames.contains(u"error"_s), qPrintable(frames.value(u"error"_s).toString()));
        QCOMPARE(frames.value(u"TALB"_s).toObject().value(u"text"_s).toString(), u"Best Of"_s);
        const QJsonObject title = frames.value(u"TIT2"_s).toObject();
        QCOMPARE(title.value(u"text"_s).toString(), storedTitle);
        QCOMPARE(title.value(u"enc"_s).toInt(), asBytes ? 0 : 1);
        if (asBytes) {
            QCOMPARE(title.value(u"bytes"_s).toString(), QString::fromLatin1(gbk(kChinese).toHex()));
        }
        QCOMPARE(id3v1Title(legacyPath), withV1 && !stripV1 ? gbk(kChinese) : QByteArray());
        QCOMPARE(legacy->status(), int(OrvaAudioFile::StatusSaved));

        // Now the encoding: the editor shows the repaired title, and Save
        // writes exactly that.
        QAction *entry = encodingEntry(mHub->prepareEncodingMenu(), u"Chinese"_s, kGB18030);
        QVERIFY(entry);
        entry->trigger();
        lib()->selectRow(0);
        QCOMPARE(editor()->lblTitle->text(), kChinese);
        mHub->saveCurrentFile();
        QVERIFY(saveInPlace());
        QCOMPARE(report(), L10n::text("SingleFileSaved").arg(u"gbk_song.mp3"_s));
        frames = id3Frames(legacyPath);
        QCOMPARE(frames.value(u"TIT2"_s).toObject().value(u"text"_s).toString(), kChinese);
        QVERIFY(frames.value(u"TIT2"_s).toObject().value(u"enc"_s).toInt() != 0);
        QCOMPARE(frames.value(u"TALB"_s).toObject().value(u"text"_s).toString(), u"Best Of"_s);
        QCOMPARE(id3v1Title(legacyPath), withV1 && !stripV1 ? gbk(kChinese) : QByteArray());
        QCOMPARE(legacy->status(), int(OrvaAudioFile::StatusSaved));
        QVERIFY(!legacy->encodingChanged());
        QCOMPARE(editor()->lblTitle->text(), kChinese);
    }
};

QTEST_MAIN(TestAppSave)
#include "tst_app_save.moc"
