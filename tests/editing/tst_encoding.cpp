// The legacy text-encoding menu and its commands: the catalogue's groups,
// check marks and Reset, marking the shown files, the re-encoded display in
// the panels, and a real mojibake file repaired and saved.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "EditingTestHub.h"
#include "TestSupport.h"
#include "editing/EditorRules.h"
#include "editing/KQEditorViewController.h"
#include "editing/KQEncodingMenuCtl.h"
#include "editing/KQSummaryViewController.h"
#include "editing/KQSummaryWndCtl.h"
#include "engine/OrvaAudioFile.h"
#include "platform/Alert.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/TextEncodings.h"
#include "support/GlobalFun.h"

using namespace Qt::StringLiterals;

namespace {
const QString kGB18030 = u"Chinese Simplified (GB 18030)"_s;
const QString kShiftJIS = u"Japanese (Shift JIS)"_s;

// Every entry of the menu and its submenus.
QList<QAction *> allEntries(QMenu *menu)
{
    QList<QAction *> out;
    for (QAction *a : menu->actions()) {
        out << a;
        if (a->menu())
            out << a->menu()->actions();
    }
    return out;
}
QAction *entry(QMenu *menu, const QString &group, const QString &name)
{
    for (QAction *top : menu->actions()) {
        if (top->text() == group && top->menu()) {
            for (QAction *a : top->menu()->actions())
                if (a->text() == name)
                    return a;
        }
    }
    return nullptr;
}
QStringList checkedTitles(QMenu *menu)
{
    QStringList out;
    for (QAction *a : allEntries(menu))
        if (a->isChecked())
            out << a->text();
    return out;
}
QByteArray gbk(const QString &text) { return TextEncodings::encode(text, u"GBK"_s).value_or(QByteArray()); }
}  // namespace

class TestEncoding : public QObject {
    Q_OBJECT

private:
    TempPreferences mPrefs;
    QTemporaryDir mDir;
    std::unique_ptr<ScriptedAlerts> mAlerts;
    int mSerial = 0;

    QString copy(const QString &name = {})
    {
        const QString folder = mDir.path() + u"/%1"_s.arg(++mSerial);
        QDir().mkpath(folder);
        return TestSupport::copyFixture(u"sample.mp3"_s, folder, name.isEmpty() ? u"song.mp3"_s : name);
    }
    struct Setup {
        std::unique_ptr<EditingTestHub> hub;
        std::unique_ptr<KQEditorViewController> editor;
        std::unique_ptr<KQEncodingMenuCtl> menu;
    };
    Setup setup(const QStringList &paths)
    {
        Setup s;
        s.hub = std::make_unique<EditingTestHub>();
        s.editor = std::make_unique<KQEditorViewController>();
        s.editor->setMainCtl(s.hub.get());
        s.hub->editor = s.editor.get();
        s.menu = std::make_unique<KQEncodingMenuCtl>(s.hub.get());
        if (!paths.isEmpty() && !s.hub->load(paths))
            return {};
        return s;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        L10n::install(u"en"_s);
        QVERIFY2(QFile::exists(TestSupport::fixture(u"sample.mp3"_s)), "fixtures missing");
    }
    void init()
    {
        mAlerts = std::make_unique<ScriptedAlerts>();
        GlobalFun::setGEncoding(TextEncodings::utf8Id());
    }
    void cleanup()
    {
        mAlerts.reset();
        GlobalFun::setGEncoding(TextEncodings::utf8Id());
    }

    void groupsNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("unicode");
        QTest::addColumn<QStringList>("chinese");
        QTest::addColumn<QStringList>("japanese");
        QTest::addColumn<QStringList>("western");
        QTest::addColumn<QStringList>("others");
        QTest::newRow("one group each, sorted ignoring case")
            << QStringList{u"Western (b)"_s, u"korean"_s, u"western (A)"_s, u"Unicode (UTF-8)"_s, u"Arabic"_s}
            << QStringList{u"Unicode (UTF-8)"_s} << QStringList{} << QStringList{}
            << QStringList{u"western (A)"_s, u"Western (b)"_s} << QStringList{u"Arabic"_s, u"korean"_s};
        QTest::newRow("a name with two group words is in both")
            << QStringList{u"CHINESE-JAPANESE mix"_s, u"Japanese (EUC)"_s} << QStringList{}
            << QStringList{u"CHINESE-JAPANESE mix"_s} << QStringList{u"CHINESE-JAPANESE mix"_s, u"Japanese (EUC)"_s}
            << QStringList{} << QStringList{};
    }
    void groupsNames()
    {
        QFETCH(QStringList, names);
        const EditorRules::EncodingGroups g = EditorRules::groupEncodingNames(names);
        QTEST(g.unicode, "unicode");
        QTEST(g.chinese, "chinese");
        QTEST(g.japanese, "japanese");
        QTEST(g.western, "western");
        QTEST(g.others, "others");
    }

    void firstOpening()
    {
        Setup s = setup({});
        const QString utf8 = KQEncodingMenuCtl::utf8EncodingName();
        QVERIFY(!utf8.isEmpty());
        QCOMPARE(TextEncodings::nameToId().value(utf8), TextEncodings::utf8Id());
        QCOMPARE(s.menu->btnEncoding()->text(), utf8);

        QMenu *menu = s.menu->prepareEncodingMenu();
        QCOMPARE(menu, s.menu->encodingMenu());
        QStringList tops;
        for (QAction *a : menu->actions())
            tops << (a->isSeparator() ? u"-"_s : a->text());
        QCOMPARE(tops, (QStringList{u"Reset"_s, u"-"_s, utf8, u"-"_s, u"Unicode"_s, u"Chinese"_s, u"Japanese"_s,
                                    u"Western"_s, u"Others"_s}));
        QVERIFY(!menu->actions().first()->isEnabled());
        QCOMPARE(menu->actions().at(2)->isChecked(), true);
        QVERIFY(entry(menu, u"Unicode"_s, utf8));
        QCOMPARE(entry(menu, u"Unicode"_s, utf8)->isChecked(), true);
        QCOMPARE(checkedTitles(menu), (QStringList{utf8, utf8}));

        // Every catalogue name is offered, and Others holds no group word.
        QVERIFY(entry(menu, u"Chinese"_s, kGB18030));
        QVERIFY(entry(menu, u"Japanese"_s, kShiftJIS));
        QSet<QString> offered;
        for (QAction *top : menu->actions()) {
            if (!top->menu())
                continue;
            QStringList titles;
            for (QAction *a : top->menu()->actions())
                titles << a->text();
            QStringList sorted = titles;
            std::sort(sorted.begin(), sorted.end(),
                      [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
            QCOMPARE(titles, sorted);
            for (const QString &t : titles) {
                offered.insert(t);
                if (top->text() == u"Others"_s) {
                    for (const char *word : {"unicode", "chinese", "japanese", "western"})
                        QVERIFY2(!t.contains(QLatin1String(word), Qt::CaseInsensitive), qPrintable(t));
                }
            }
        }
        const QStringList names = TextEncodings::nameToId().keys();
        QCOMPARE(offered, QSet<QString>(names.cbegin(), names.cend()));
        QVERIFY(names.size() >= 30);
    }

    void choosingAnEncodingMarksShownFiles()
    {
        Setup s = setup({copy(), copy(), copy()});
        QVERIFY(s.hub);
        KQLibraryViewController *lib = s.hub->libViewCtl();
        const OrvaAudioFileList all = lib->aryItems();
        all.at(0)->setTitle(u"Alpha"_s);
        all.at(1)->setTitle(u"Beta"_s);
        all.at(2)->setTitle(u"Alpha two"_s);
        lib->searchField()->setText(u"Alpha"_s);
        lib->searchKeywordChanged();
        QVERIFY(lib->filteredItems());
        QCOMPARE(lib->filteredItems()->size(), 2);

        QMenu *menu = s.menu->prepareEncodingMenu();
        QAction *gb = entry(menu, u"Chinese"_s, kGB18030);
        QVERIFY(gb);
        gb->trigger();
        QCOMPARE(s.menu->btnEncoding()->text(), kGB18030);
        QCOMPARE(GlobalFun::gEncoding(), TextEncodings::nameToId().value(kGB18030));
        QCOMPARE(s.hub->serializeCalls, 1);
        QVERIFY(all.at(0)->encodingChanged());
        QVERIFY(!all.at(1)->encodingChanged());
        QVERIFY(all.at(2)->encodingChanged());

        s.menu->prepareEncodingMenu();
        QCOMPARE(checkedTitles(menu), QStringList{kGB18030});
        QVERIFY(menu->actions().first()->isEnabled());

        // The same choice again marks the shown files again.
        for (const OrvaAudioFilePtr &f : all)
            f->setEncodingChanged(false);
        entry(menu, u"Chinese"_s, kGB18030)->trigger();
        QVERIFY(all.at(0)->encodingChanged());
        QVERIFY(!all.at(1)->encodingChanged());
        QVERIFY(all.at(2)->encodingChanged());
    }

    void resetGoesBackToUtf8()
    {
        Setup s = setup({copy()});
        QVERIFY(s.hub);
        QMenu *menu = s.menu->prepareEncodingMenu();
        entry(menu, u"Japanese"_s, kShiftJIS)->trigger();
        QCOMPARE(GlobalFun::gEncoding(), TextEncodings::nameToId().value(kShiftJIS));
        s.hub->libViewCtl()->aryItems().first()->setEncodingChanged(false);

        QStringList lines;
        QMutex linesMutex;
        KQLogging::setSink([&](const QString &line) {
            QMutexLocker lock(&linesMutex);
            lines << line;
        });
        s.menu->prepareEncodingMenu();
        menu->actions().first()->trigger();
        KQLogging::setSink(nullptr);
        QVERIFY(lines.join(u'\n').contains(u"reset down:Reset"_s));
        QCOMPARE(s.menu->btnEncoding()->text(), KQEncodingMenuCtl::utf8EncodingName());
        QCOMPARE(GlobalFun::gEncoding(), TextEncodings::utf8Id());
        QVERIFY(s.hub->libViewCtl()->aryItems().first()->encodingChanged());
        s.menu->prepareEncodingMenu();
        QVERIFY(!menu->actions().first()->isEnabled());
        QCOMPARE(checkedTitles(menu).size(), 2);
    }

    void showsTextReencoded_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("GBK bytes read as Latin-1")
            << u"Chinese"_s << kGB18030 << QString::fromLatin1(gbk(u"中文歌曲"_s)) << u"中文歌曲"_s;
        QTest::newRow("text outside Latin-1 unchanged")
            << u"Japanese"_s << kShiftJIS << u"日本語のタイトル"_s << u"日本語のタイトル"_s;
        QTest::newRow("UTF-8 read as Latin-1 repaired")
            << u"Unicode"_s << KQEncodingMenuCtl::utf8EncodingName() << QString::fromLatin1(u"Été à Noël"_s.toUtf8())
            << u"Été à Noël"_s;
        QTest::newRow("Latin-1 invalid in UTF-8 unchanged")
            << u"Unicode"_s << KQEncodingMenuCtl::utf8EncodingName() << u"Café"_s << u"Café"_s;
        QTest::newRow("ASCII unchanged") << u"Chinese"_s << kGB18030 << u"Plain"_s << u"Plain"_s;
    }
    void showsTextReencoded()
    {
        QFETCH(QString, group);
        QFETCH(QString, encoding);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Setup s = setup({copy()});
        QVERIFY(s.hub);
        const OrvaAudioFilePtr file = s.hub->libViewCtl()->aryItems().first();
        file->setTitle(stored);
        file->setArtist(stored);
        file->setGrouping(stored);
        s.editor->flushWithAudioItem(file);

        QAction *item = entry(s.menu->prepareEncodingMenu(), group, encoding);
        QVERIFY(item);
        item->trigger();
        QCOMPARE(s.editor->lblTitle->text(), shown);
        QCOMPARE(s.editor->lblArtist->text(), shown);
        QCOMPARE(s.editor->lblGrouping->text(), stored);  // grouping is never re-encoded
        QCOMPARE(file->title(), stored);                  // the tag itself waits for a save
        QCOMPARE(file->status(), int(OrvaAudioFile::StatusSaved));
    }

    void summaryFollowsWhileVisible()
    {
        Setup s = setup({copy()});
        QVERIFY(s.hub);
        KQSummaryWndCtl summary;
        s.hub->summary = &summary;
        const OrvaAudioFilePtr file = s.hub->libViewCtl()->aryItems().first();
        file->setTitle(QString::fromLatin1(gbk(u"中文"_s)));
        s.editor->flushWithAudioItem(file);
        QMenu *menu = s.menu->prepareEncodingMenu();

        // Hidden: left alone.
        entry(menu, u"Chinese"_s, kGB18030)->trigger();
        QVERIFY(summary.summaryViewCtl()->_lblSummary->text().isEmpty());

        summary.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(summary.window()));
        entry(menu, u"Chinese"_s, kGB18030)->trigger();
        QVERIFY2(summary.summaryViewCtl()->_lblSummary->text().startsWith(u"中文 ("_s),
                 qPrintable(summary.summaryViewCtl()->_lblSummary->text()));
        QCOMPARE(summary.summaryViewCtl()->audioFile(), file);
        s.hub->summary = nullptr;
    }

    // A title stored as GBK bytes in an ID3v1 tag, as old Chinese rippers wrote them.
    void repairsAndSavesMojibakeFile()
    {
        const QString ffprobe = QStandardPaths::findExecutable(u"ffprobe"_s);
        if (ffprobe.isEmpty())
            QSKIP("ffprobe not installed");
        const QString title = u"中文歌曲"_s;
        const QString path = mDir.path() + u"/mojibake.mp3"_s;
        {
            QFile in(TestSupport::fixture(u"sample.mp3"_s));
            QVERIFY(in.open(QIODevice::ReadOnly));
            QByteArray audio = in.readAll();
            // Strip the ID3v2 tag (10-byte header, syncsafe size) and the ID3v1 block.
            if (audio.startsWith("ID3")) {
                const auto b = [&audio](int i) { return quint32(quint8(audio.at(i))); };
                const quint32 size = (b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9);
                const quint32 footer = (quint8(audio.at(5)) & 0x10) ? 10 : 0;
                audio.remove(0, 10 + size + footer);
            }
            if (audio.size() > 128 && audio.mid(audio.size() - 128, 3) == "TAG")
                audio.chop(128);
            QVERIFY(!audio.startsWith("ID3") && audio.mid(audio.size() - 128, 3) != "TAG");
            auto field = [](QByteArray v, int n) {
                v.truncate(n);
                return v + QByteArray(n - v.size(), '\0');
            };
            const QByteArray tag = "TAG" + field(gbk(title), 30) + field("Old Ripper", 30) + field("Album", 30)
                                   + field("2003", 4) + field({}, 28) + '\0' + char(1) + char(12);
            QCOMPARE(tag.size(), 128);
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(audio + tag);
        }

        Setup s = setup({path});
        QVERIFY(s.hub);
        KQLibraryViewController *lib = s.hub->libViewCtl();
        lib->selectRow(0);
        const OrvaAudioFilePtr file = lib->selectedItem();
        QVERIFY(file);
        QCOMPARE(file->title(), QString::fromLatin1(gbk(title)));  // read wrong
        s.editor->flushWithAudioItem(file);
        QVERIFY(s.editor->lblTitle->text() != title);

        entry(s.menu->prepareEncodingMenu(), u"Chinese"_s, kGB18030)->trigger();
        QCOMPARE(s.editor->lblTitle->text(), title);
        QVERIFY(file->encodingChanged());

        // What the save does with a file marked by the encoding change.
        file->convertToEncoding(GlobalFun::gEncoding());
        QString error;
        QVERIFY2(file->saveNew(file->filePath(), &error), qPrintable(error));

        QProcess probe;
        probe.start(ffprobe, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format_tags=title"_s, u"-of"_s,
                              u"default=noprint_wrappers=1:nokey=1"_s, path});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), title);
    }
};

QTEST_MAIN(TestEncoding)
#include "tst_encoding.moc"
