// Every window of the program once in Chinese, offscreen: each text a user
// reads (labels, buttons, tool tips, menus, captions, table headers and the
// questions and reports asked through Alert) must be Chinese, except the few
// that stay English by design. With VELMORA_SCREENSHOT_DIR set, each window
// is also saved there as a PNG, to be looked at.
#include <QtTest>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <memory>

#include "TestSupport.h"
#include "app/MainWndController.h"
#include "app/VelmoraAppDelegate.h"
#include "editing/KQConfirmExportWndCtl.h"
#include "editing/KQEditorViewController.h"
#include "editing/KQSummaryWndCtl.h"
#include "editing/SaveKeys.h"
#include "library/JKDropInTipsView.h"
#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "platform/Alert.h"
#include "platform/FilePanel.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/PreferencesWindow.h"
#include "platform/TextEncodings.h"

using namespace Qt::StringLiterals;

namespace {
// Texts that stay English by design: the encoding menu's Reset and group
// titles and the encodings' own names, the product and brand names.
bool englishByDesign(const QString &text)
{
    static const QStringList fixed{u"Reset"_s,   u"Unicode"_s, u"Chinese"_s, u"Japanese"_s,
                                   u"Western"_s, u"Others"_s,  u"Velmora"_s, u"Amazon"_s,
                                   // the download pane's toolbar label is a fixed text
                                   u"Download"_s};
    if (fixed.contains(text))
        return true;
    return TextEncodings::nameToId().contains(text);
}

// A text that reads as English: a word of three or more Latin letters once
// the given pieces of data (paths, file names, tag values, units) are gone.
bool readsEnglish(QString text, const QStringList &data)
{
    for (const QString &d : data)
        text.remove(d);
    // Addresses, environment variable names and the names of web services and
    // protocols read the same in every language.
    static const QRegularExpression names(
        u"[a-z]+://\\S*|VELMORA_[A-Z_]+|Last\\.fm|API|Cover Art Archive|MusicBrainz|LRCLIB|"
        u"Musixmatch|Lyrics\\.com|AZLyrics|Genius|LyricsMode|SongLyrics|https?|mailto|Velmora|APE|MP3|OGG|M4A"_s);
    text.remove(names);
    static const QRegularExpression word(u"[A-Za-z]{3,}"_s);
    return word.match(text).hasMatch();
}

struct Seen {
    QString where;
    QString text;
};

void collect(QWidget *root, const QString &where, QList<Seen> &out)
{
    if (!root) {
        out.append({where, u"<missing window>"_s});
        return;
    }
    auto add = [&](const QString &what, const QString &text) {
        if (!text.trimmed().isEmpty())
            out.append({where + u": "_s + what, text});
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    add(u"caption"_s, root->windowTitle());
    for (QWidget *w : std::as_const(widgets)) {
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        add(name + u" tool tip"_s, w->toolTip());
        if (auto *l = qobject_cast<QLabel *>(w))
            add(name, l->text());
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            add(name, b->text());
        if (auto *e = qobject_cast<QLineEdit *>(w))
            add(name + u" placeholder"_s, e->placeholderText());
        if (auto *t = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < t->count(); ++i)
                add(name + u" tab"_s, t->tabText(i));
        if (auto *v = qobject_cast<QTableView *>(w); v && v->model())
            for (int c = 0; c < v->model()->columnCount(); ++c)
                add(name + u" header"_s, v->model()->headerData(c, Qt::Horizontal).toString());
        if (auto *d = qobject_cast<JKDropInTipsView *>(w))
            add(name, d->strPromot());
        for (QAction *a : w->actions()) {
            add(name + u" action"_s, a->text());
            add(name + u" action tip"_s, a->toolTip() == a->text().remove(u'&') ? QString() : a->toolTip());
            if (QMenu *m = a->menu())
                for (QAction *sub : m->actions())
                    add(name + u" menu"_s, sub->text());
        }
    }
}

void shoot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty() || !w)
        return;
    QCoreApplication::processEvents();
    w->grab().save(QDir(dir).filePath(name + u".png"_s));
}
}  // namespace

class TestAppL10n : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(QFile::exists(TestSupport::fixture(u"sample.mp3"_s)), "fixtures missing");
    }
    void cleanupTestCase() { L10n::install(u"en"_s); }

    void everyWindowInChinese()
    {
        L10n::install(u"zh_CN"_s);
        TempPreferences prefs;
        QTemporaryDir home;
        QTemporaryDir files;
        ScriptedAlerts alerts;
        ScriptedFilePanels panels;
        MainWndController::Seams seams;
        seams.exitProcess = [](int) {};
        seams.realHomeDirectory = [&home] { return home.path(); };
        MainWndController hub(seams);
        hub.awakeFromNib();
        VelmoraAppDelegate delegate(&hub);
        delegate.setQuitFunction([] {});
        delegate.applicationDidFinishLaunching();
        Preferences::shared().setValue(QLatin1String(SaveKeys::kSavePauseSeconds), 0.0);
        QMainWindow *main = hub.mainWindow();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QList<Seen> seen;
        collect(main, u"empty main window"_s, seen);
        shoot(main, u"main-empty"_s);

        // Files with Chinese names and tags, so that only the program's own
        // texts can read as English.
        QStringList paths;
        for (const QString &name : {u"第一首.mp3"_s, u"第二首.flac"_s}) {
            paths << TestSupport::copyFixture(name.endsWith(u"mp3"_s) ? u"sample.mp3"_s : u"sample.flac"_s,
                                              files.path(), name);
        }
        QSignalSpy loaded(hub.libViewCtl(), &KQLibraryViewController::importFinished);
        hub.loadMediasWithPaths(paths, -1);
        QVERIFY(loaded.wait(20000));
        int n = 0;
        for (const OrvaAudioFilePtr &f : hub.libViewCtl()->aryItems()) {
            f->setTitle(u"标题%1"_s.arg(++n));
            f->setArtist(u"歌手"_s);
            f->setAlbum(u"专辑"_s);
            f->setComment(u"注释"_s);
            f->setGenre(u"流行"_s);
        }
        hub.libViewCtl()->selectRow(0);
        QStringList data{files.path(), home.path(), u"MPEG"_s,    u"Layer"_s, u"FLAC"_s,
                         u"ID3v"_s,    u"Xiph"_s,   u"Comment"_s, u"Kbps"_s,  u"Hz"_s,
                         // image formats and key names are the same words in every language
                         u"JPEG"_s, u"PNG"_s, u"TIFF"_s, u"ICNS"_s, u"ICO"_s, u"Delete"_s};
        collect(main, u"main window"_s, seen);
        shoot(main, u"main"_s);
        if (QMenu *menu = hub.prepareEncodingMenu())
            collect(menu, u"encoding menu"_s, seen);
        hub.libViewCtl()->configureSearchMenu();
        hub.libViewCtl()->configureSortMenu();
        collect(hub.libViewCtl()->searchMenu(), u"search menu"_s, seen);
        collect(hub.libViewCtl()->sortMenu(), u"sort menu"_s, seen);

        // The save sheet, then a run with its progress and report.
        hub.editViewCtl()->chkAlbum->click();  // the apply-to-all tip
        KQConfirmExportWndCtl *save = hub.confirmWndCtl();
        hub.saveToFileDown();
        QVERIFY(save->window()->isVisible());
        collect(save->window(), u"save sheet"_s, seen);
        shoot(save->window(), u"save-sheet"_s);
        save->cancelDown();
        hub.saveCurrentFile();
        collect(save->window(), u"save sheet, one file"_s, seen);
        save->radioInPlace()->setChecked(true);
        save->mtrixOutPathDown();
        QSignalSpy done(save, &KQConfirmExportWndCtl::saveRunFinished);
        bool progressSeen = false;
        connect(save, &KQConfirmExportWndCtl::itemProgressReported, this, [&] {
            if (progressSeen)
                return;
            progressSeen = true;
            collect(hub.loadWndCtl()->window(), u"progress sheet"_s, seen);
            shoot(hub.loadWndCtl()->window(), u"progress"_s);
        });
        save->saveDown();
        QVERIFY(done.wait(30000));
        QVERIFY(progressSeen);

        // The file information and preferences windows, and the open dialog.
        hub.showFileInfo();
        QVERIFY(hub.summaryWndCtl()->isVisible());
        collect(hub.summaryWndCtl()->window(), u"file information"_s, seen);
        shoot(hub.summaryWndCtl()->window(), u"file-info"_s);
        delegate.preferenceDown();
        collect(delegate.preferWndCtl(), u"preferences"_s, seen);
        shoot(delegate.preferWndCtl(), u"preferences"_s);
        hub.importFilesDown();
        {
            // The open dialog is Qt's own; its texts come from Qt's tables.
            QFileDialog dialog(main, panels.asked().value(0).title, files.path());
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setFileMode(QFileDialog::ExistingFiles);
            dialog.show();
            QCoreApplication::processEvents();
            collect(&dialog, u"open dialog"_s, seen);
            shoot(&dialog, u"open-dialog"_s);
            dialog.close();
        }

        // The questions, each answered "Cancel": rename with unsaved edits,
        // restore all, removing edited files, quitting, and Save All while a
        // keyword hides files.
        hub.libViewCtl()->aryItems().first()->setStatus(OrvaAudioFile::StatusModified);
        alerts.answer(2);
        hub.renameDown();
        alerts.answer(1);
        hub.restoreAllDown();
        alerts.answer(1);
        hub.clearLibraryDown();
        alerts.answer(1);
        delegate.terminate();
        hub.libViewCtl()->searchField()->setText(u"标题1"_s);
        QTRY_VERIFY_WITH_TIMEOUT(hub.libViewCtl()->filteredItems() && hub.libViewCtl()->filteredItems()->size() == 1,
                                 3000);
        alerts.answer(2);
        hub.saveToFileDown();
        QCOMPARE(alerts.count(), 7);  // tip, report, and these five

        QStringList english;
        for (const Seen &s : std::as_const(seen))
            if (!englishByDesign(s.text) && readsEnglish(s.text, data))
                english << s.where + u": "_s + s.text;
        for (const AlertRequest &r : alerts.asked()) {
            for (const QString &t : QStringList{r.title, r.message, r.checkBoxText} + r.buttons)
                if (!t.isEmpty() && readsEnglish(t, data))
                    english << u"alert: "_s + t;
        }
        for (const FilePanelRequest &r : panels.asked())
            for (const QString &t : {r.title, r.message, r.prompt})
                if (!t.isEmpty() && readsEnglish(t, data))
                    english << u"open dialog: "_s + t;
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u'\n')));
    }
};

QTEST_MAIN(TestAppL10n)
#include "tst_app_l10n.moc"
