// The tag editor panel and the tab panel base: showing and writing fields,
// track and disc texts, auto-numbering, file name as title, the apply-to-all
// boxes and their tip, and the panel's layout in both languages.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "EditingTestHub.h"
#include "TestSupport.h"
#include "editing/EditingKeys.h"
#include "editing/KQEditorViewController.h"
#include "engine/OrvaAudioFile.h"
#include "library/KQLibraryViewController.h"
#include "platform/Alert.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"

using namespace Qt::StringLiterals;

class TestEditor : public QObject {
    Q_OBJECT

private:
    TempPreferences mPrefs;
    QTemporaryDir mDir;
    std::unique_ptr<ScriptedAlerts> mAlerts;
    int mSerial = 0;

    // A fresh copy of the sample MP3 under `name` (made unique per call).
    QString copy(const QString &name = {})
    {
        const QString base = name.isEmpty() ? u"file%1.mp3"_s.arg(++mSerial) : name;
        const QString folder = mDir.path() + u"/%1"_s.arg(++mSerial);
        QDir().mkpath(folder);
        return TestSupport::copyFixture(u"sample.mp3"_s, folder, base);
    }
    OrvaAudioFilePtr open(const QString &name = {}) { return OrvaAudioFileMgr::createAudioFileWithPath(copy(name)); }
    // A hub whose library holds `n` files (the first named `firstName`), and an editor on it.
    struct Setup {
        std::unique_ptr<EditingTestHub> hub;
        std::unique_ptr<KQEditorViewController> editor;
    };
    Setup setup(int n, const QString &firstName = {})
    {
        Setup s;
        s.hub = std::make_unique<EditingTestHub>();
        s.editor = std::make_unique<KQEditorViewController>();
        s.editor->setMainCtl(s.hub.get());
        s.hub->editor = s.editor.get();
        QStringList paths;
        for (int i = 0; i < n; ++i)
            paths << copy(i == 0 ? firstName : QString());
        if (n > 0 && !s.hub->load(paths))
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
        Preferences::shared().remove(EditingKeys::kShowSaveAllTip);
    }
    void cleanup() { mAlerts.reset(); }

    void comboBoxLists()
    {
        KQEditorViewController editor;
        QCOMPARE(editor.cmbGenre->count(), 30);
        QCOMPARE(editor.cmbGenre->itemText(0), u"Blues"_s);
        QCOMPARE(editor.cmbGenre->itemText(17), u"Rock"_s);
        QCOMPARE(editor.cmbGenre->itemText(29), u"Jazz+Funk"_s);
        QVERIFY(editor.cmbGenre->isEditable());
        QStringList tracks;
        for (int i = 0; i < editor.cmbTrackNum->count(); ++i)
            tracks << editor.cmbTrackNum->itemText(i);
        QCOMPARE(tracks, (QStringList{L10n::text("IncreaseTrackNum"), u"01"_s, u"02"_s, u"03"_s}));
        QVERIFY(tracks.first() != u"IncreaseTrackNum"_s);  // the key has a text

        // A free genre typed by the user is written as it stands.
        const OrvaAudioFilePtr file = open();
        QVERIFY(file);
        editor.flushWithAudioItem(file);
        QCOMPARE(editor.cmbGenre->currentText(), u"Rock"_s);
        editor.cmbGenre->lineEdit()->selectAll();
        QTest::keyClicks(editor.cmbGenre->lineEdit(), u"Chiptune"_s);
        QCOMPARE(file->status(), int(OrvaAudioFile::StatusModified));
        QCOMPARE(file->genre(), u"Chiptune"_s);

        // A pick from the list reaches the file at once, not only at the next write-back.
        const OrvaAudioFilePtr other = open();
        QVERIFY(other);
        editor.flushWithAudioItem(other);
        editor.cmbGenre->setCurrentIndex(5);
        emit editor.cmbGenre->activated(5);
        QCOMPARE(other->status(), int(OrvaAudioFile::StatusModified));
        QCOMPARE(other->genre(), u"Funk"_s);
    }

    void showsTrackAndDiscParts_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("total");
        QTest::newRow("number and total") << u"5/12"_s << u"5"_s << u"12"_s;
        QTest::newRow("number only") << u"5"_s << u"5"_s << QString();
        QTest::newRow("leading zero kept") << u"05/12"_s << u"05"_s << u"12"_s;
        QTest::newRow("three parts") << u"1/2/3"_s << QString() << QString();
        QTest::newRow("none") << QString() << QString() << QString();
    }
    void showsTrackAndDiscParts()
    {
        QFETCH(QString, tag);
        QFETCH(QString, number);
        QFETCH(QString, total);
        const OrvaAudioFilePtr file = open();
        QVERIFY(file);
        file->setTrack(tag);
        file->setDiscNumber(tag);
        KQEditorViewController editor;
        editor.flushWithAudioItem(file);
        QCOMPARE(editor.cmbTrackNum->currentText(), number);
        QCOMPARE(editor.lblTotalTrack->text(), total);
        QCOMPARE(editor.lblDiscNum->text(), number);
        QCOMPARE(editor.lblDiscTotal->text(), total);
    }

    void writesTrackAndDiscText_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("written");
        QTest::newRow("7 of 12") << u"7"_s << u"12"_s << u"07/12"_s;
        QTest::newRow("7 alone") << u"7"_s << QString() << u"07"_s;
        QTest::newRow("total without number") << QString() << u"12"_s << QString();
        QTest::newRow("letters") << u"ab"_s << QString() << u"00"_s;
        QTest::newRow("letters with total") << u"ab"_s << u"12"_s << u"00/12"_s;
        QTest::newRow("three digits") << u"123"_s << QString() << u"123"_s;
        QTest::newRow("leading number of a text") << u" 4th"_s << u"12 tracks"_s << u"04/12"_s;
        QTest::newRow("too large saturates") << u"99999999999"_s << QString() << u"2147483647"_s;
    }
    void writesTrackAndDiscText()
    {
        QFETCH(QString, number);
        QFETCH(QString, total);
        QFETCH(QString, written);
        const OrvaAudioFilePtr file = open();
        QVERIFY(file);
        KQEditorViewController editor;
        editor.flushWithAudioItem(file);
        editor.cmbTrackNum->setEditText(number);
        editor.lblTotalTrack->setText(total);
        editor.lblDiscNum->setText(number);
        editor.lblDiscTotal->setText(total);
        file->setStatus(OrvaAudioFile::StatusModified);
        editor.serializeToAudioItem();
        QCOMPARE(file->track(), written);
        QCOMPARE(file->discNumber(), written);
    }

    // Editing another field writes the track and disc fields back; a tag that
    // the two fields cannot hold is kept while they are left alone.
    void untouchedNumbersKeepTheirTag_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("typedNumber");  // empty: the fields are left alone
        QTest::addColumn<QString>("written");
        QTest::newRow("plain, composed") << u"5/12"_s << QString() << u"05/12"_s;
        QTest::newRow("number only, composed") << u"5"_s << QString() << u"05"_s;
        QTest::newRow("side letter kept") << u"A1"_s << QString() << u"A1"_s;
        QTest::newRow("three parts kept") << u"1/2/3"_s << QString() << u"1/2/3"_s;
        QTest::newRow("total alone kept") << u"/12"_s << QString() << u"/12"_s;
        QTest::newRow("letters in the total kept") << u"4/ab"_s << QString() << u"4/ab"_s;
        QTest::newRow("typed over a side letter") << u"A1"_s << u"7"_s << u"07"_s;
        QTest::newRow("typed over three parts") << u"1/2/3"_s << u"7"_s << u"07"_s;
    }
    void untouchedNumbersKeepTheirTag()
    {
        QFETCH(QString, tag);
        QFETCH(QString, typedNumber);
        QFETCH(QString, written);
        const OrvaAudioFilePtr file = open();
        QVERIFY(file);
        file->setTrack(tag);
        file->setDiscNumber(tag);
        KQEditorViewController editor;
        editor.flushWithAudioItem(file);
        if (!typedNumber.isEmpty()) {
            editor.cmbTrackNum->lineEdit()->selectAll();
            QTest::keyClicks(editor.cmbTrackNum->lineEdit(), typedNumber);
            editor.lblDiscNum->selectAll();
            QTest::keyClicks(editor.lblDiscNum, typedNumber);
        }
        editor.lblTitle->end(false);
        QTest::keyClicks(editor.lblTitle, u"!"_s);
        QCOMPARE(file->title(), u"Sample Title!"_s);
        QCOMPARE(file->track(), written);
        QCOMPARE(file->discNumber(), written);
    }

    void autoNumbersByListedPosition()
    {
        Setup s = setup(4);
        QVERIFY(s.hub);
        KQLibraryViewController *lib = s.hub->libViewCtl();
        lib->selectRow(2);
        const OrvaAudioFilePtr third = lib->selectedItem();
        QVERIFY(third);
        QCOMPARE(lib->filteredItems()->indexOf(third), 2);
        s.editor->flushWithAudioItem(third);

        // Pick the auto-numbering entry from the list, then type a total.
        KQComboBox *track = s.editor->cmbTrackNum;
        QCOMPARE(track->itemText(0), L10n::text("IncreaseTrackNum"));
        QCOMPARE(track->itemText(1), u"01"_s);
        track->setCurrentIndex(0);
        emit track->activated(0);
        QVERIFY(third->bTrackNumAuto());
        QCOMPARE(third->status(), int(OrvaAudioFile::StatusModified));
        s.editor->lblTotalTrack->clear();
        QTest::keyClicks(s.editor->lblTotalTrack, u"10"_s);
        QCOMPARE(third->track(), u"03/10"_s);

        // Typing a plain number ends the auto-numbering.
        track->lineEdit()->clear();
        QTest::keyClicks(track->lineEdit(), u"7"_s);
        QVERIFY(!third->bTrackNumAuto());
        QCOMPARE(third->track(), u"07/10"_s);
    }

    // A file the shown list does not hold has no position: picking the
    // auto-numbering choice must not write the choice's text as track 00.
    void autoNumberingWithoutPositionKeepsTrack()
    {
        Setup s = setup(2);
        QVERIFY(s.hub);
        const OrvaAudioFilePtr outside = open();
        QVERIFY(outside);
        QCOMPARE(outside->track(), u"3/12"_s);
        s.editor->flushWithAudioItem(outside);
        s.editor->cmbTrackNum->setCurrentIndex(0);
        emit s.editor->cmbTrackNum->activated(0);
        QVERIFY(outside->bTrackNumAuto());
        QCOMPARE(outside->status(), int(OrvaAudioFile::StatusModified));
        QCOMPARE(outside->track(), u"3/12"_s);
    }

    void fileNameAsTitle()
    {
        Setup s = setup(2, u"Song A.mp3"_s);
        QVERIFY(s.hub);
        KQLibraryViewController *lib = s.hub->libViewCtl();
        lib->selectRow(0);
        const OrvaAudioFilePtr song = lib->selectedItem();
        QVERIFY(song);
        QCOMPARE(song->fileName(), u"Song A.mp3"_s);
        s.editor->flushWithAudioItem(song);
        QCOMPARE(s.editor->lblTitle->text(), u"Sample Title"_s);
        QCOMPARE(s.editor->chkTitle->text(), L10n::text("Apply to all"));
        QCOMPARE(song->status(), int(OrvaAudioFile::StatusSaved));

        s.editor->chkUserFilename->click();
        QCOMPARE(s.editor->lblTitle->text(), u"Song A"_s);
        QCOMPARE(song->status(), int(OrvaAudioFile::StatusModified));
        QCOMPARE(s.editor->chkTitle->text(), L10n::text("Use file name for all Titles"));
        QCOMPARE(s.editor->chkTitle->toolTip(), L10n::text("Use file name for all Titles in library"));

        // Typing another title unticks the box and restores the caption.
        s.editor->lblTitle->end(false);
        QTest::keyClicks(s.editor->lblTitle, u"!"_s);
        QVERIFY(!s.editor->chkUserFilename->isChecked());
        QCOMPARE(s.editor->chkTitle->text(), L10n::text("Apply to all"));
        QCOMPARE(s.editor->chkTitle->toolTip(), L10n::text("Apply current Title to all files in library"));
        QCOMPARE(song->title(), u"Song A!"_s);

        // Ticking and unticking brings the file's own title back.
        s.editor->chkUserFilename->click();
        QCOMPARE(s.editor->lblTitle->text(), u"Song A"_s);
        s.editor->chkUserFilename->click();
        QCOMPARE(s.editor->lblTitle->text(), u"Song A!"_s);
    }

    void ticksClearedOnAnotherSelection()
    {
        Setup s = setup(2);
        QVERIFY(s.hub);
        const OrvaAudioFileList items = s.hub->libViewCtl()->aryItems();
        s.editor->flushWithAudioItem(items.at(0));
        const QList<QCheckBox *> boxes = s.editor->allCheckButtons();
        QCOMPARE(boxes.size(), 14);
        for (QCheckBox *b : boxes)
            b->setChecked(true);
        s.editor->refreshUseFlnChkState();
        s.editor->flushWithAudioItem(items.at(1));
        for (QCheckBox *b : boxes)
            QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
        QCOMPARE(s.editor->chkTitle->text(), L10n::text("Apply to all"));

        for (QCheckBox *b : boxes)
            b->setChecked(true);
        s.editor->somethingAfterSave();
        for (QCheckBox *b : boxes)
            QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
    }

    void boxesFollowTheShownList()
    {
        Setup s = setup(0);
        s.editor->flushWithAudioItem(nullptr);
        for (QCheckBox *b : s.editor->allCheckButtons())
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));

        QVERIFY(s.hub->load({copy(u"Alpha.mp3"_s)}));
        KQLibraryViewController *lib = s.hub->libViewCtl();
        const OrvaAudioFilePtr file = lib->aryItems().first();
        s.editor->flushWithAudioItem(file);
        for (QCheckBox *b : s.editor->allCheckButtons())
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));

        // A keyword that matches nothing leaves no shown list.
        lib->searchField()->setText(u"no such title anywhere"_s);
        lib->searchKeywordChanged();
        QVERIFY(!lib->filteredItems() || lib->filteredItems()->isEmpty());
        s.editor->flushInterfaceChkButtons();
        for (QCheckBox *b : s.editor->allCheckButtons())
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    }

    void writesOnlyWhenModified_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("written");
        QTest::newRow("saved") << int(OrvaAudioFile::StatusSaved) << false;
        QTest::newRow("modified") << int(OrvaAudioFile::StatusModified) << true;
        QTest::newRow("missing") << int(OrvaAudioFile::StatusMissing) << false;
        QTest::newRow("none") << int(OrvaAudioFile::StatusNone) << false;
    }
    void writesOnlyWhenModified()
    {
        QFETCH(int, status);
        QFETCH(bool, written);
        const OrvaAudioFilePtr file = open();
        QVERIFY(file);
        KQEditorViewController editor;
        editor.flushWithAudioItem(file);
        editor.lblTitle->setText(u"Edited"_s);
        editor.lblGrouping->setText(u"Group"_s);
        editor.cmbTrackNum->setEditText(u"9"_s);
        file->setStatus(status);
        editor.serializeToAudioItem();
        QCOMPARE(file->title(), written ? u"Edited"_s : u"Sample Title"_s);
        QCOMPARE(file->grouping(), written ? u"Group"_s : QString());
        QCOMPARE(file->track(), written ? u"09/12"_s : u"3/12"_s);
    }

    void applyAllEntries()
    {
        Setup s = setup(1, u"Song A.mp3"_s);
        QVERIFY(s.hub);
        const OrvaAudioFilePtr file = s.hub->libViewCtl()->aryItems().first();
        s.editor->flushWithAudioItem(file);
        QVERIFY(s.editor->getApplyAllItems().isEmpty());

        s.editor->lblDiscNum->setText(u"1"_s);
        s.editor->lblDiscTotal->setText(u"2"_s);
        s.editor->lblGrouping->setText(u"G"_s);
        for (QCheckBox *b : s.editor->allCheckButtons())
            b->setChecked(true);
        const QList<ApplyAllEntry> entries = s.editor->getApplyAllItems();
        QStringList keys;
        for (const ApplyAllEntry &e : entries)
            keys << e.value(u"MapKey"_s).toString();
        QCOMPARE(keys, (QStringList{u"Artist"_s, u"Album"_s, u"Date"_s, u"Genre"_s, u"Publisher"_s, u"Copyright"_s,
                                    u"Comment"_s, u"AlbumArtist"_s, u"Composer"_s, u"Title"_s, u"TotalTrack"_s,
                                    u"DiscNumber"_s, u"Grouping"_s}));
        QCOMPARE(entries.at(0).value(u"String"_s).toString(), u"Sample Artist"_s);
        QCOMPARE(entries.at(9).value(u"UseFilename"_s).toBool(), true);
        QVERIFY(!entries.at(0).contains(u"UseFilename"_s));
        QCOMPARE(entries.at(10).value(u"String"_s).toString(), u"12"_s);
        QCOMPARE(entries.at(11).value(u"String"_s).toString(), u"01/2"_s);
        QCOMPARE(file->discNumber(), u"01/2"_s);
        QCOMPARE(entries.at(12).value(u"String"_s).toString(), u"G"_s);

        s.editor->chkUserFilename->setChecked(false);
        const QList<ApplyAllEntry> again = s.editor->getApplyAllItems();
        QCOMPARE(again.at(9).value(u"UseFilename"_s).toBool(), false);
    }

    void applyAllTipShownUntilDeclined()
    {
        Setup s = setup(1);
        QVERIFY(s.hub);
        s.editor->flushWithAudioItem(s.hub->libViewCtl()->aryItems().first());

        // First tick: the tip, with its check box; the user ticks "Do not show next time".
        mAlerts->answer(0, true);
        s.editor->chkArtist->click();
        QCOMPARE(mAlerts->count(), 1);
        const AlertRequest asked = mAlerts->asked().first();
        QCOMPARE(asked.title, L10n::text("Important!"));
        QCOMPARE(asked.buttons, QStringList{L10n::text("OK")});
        QCOMPARE(asked.checkBoxText, L10n::text("Do not show next time"));
        QVERIFY(!asked.checkBoxChecked);
        QCOMPARE(asked.message, L10n::text("ApplyAllSaveAllTip"));
        QCOMPARE(Preferences::shared().boolValue(EditingKeys::kShowSaveAllTip), true);

        // Unticking never shows it; with the preference set, ticking does not either.
        s.editor->chkArtist->click();
        s.editor->chkAlbum->click();
        QCOMPARE(mAlerts->count(), 1);
        QVERIFY(s.editor->chkAlbum->isChecked());
    }

    void applyAllTipKeepsComingWhileAccepted()
    {
        Setup s = setup(1);
        QVERIFY(s.hub);
        s.editor->flushWithAudioItem(s.hub->libViewCtl()->aryItems().first());
        s.editor->chkTitle->click();
        s.editor->chkDate->click();
        QCOMPARE(mAlerts->count(), 2);
        QVERIFY(Preferences::shared().isStored(EditingKeys::kShowSaveAllTip));
        QCOMPARE(Preferences::shared().boolValue(EditingKeys::kShowSaveAllTip), false);
    }

    void layoutIsClean_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Chinese") << u"zh_CN"_s;
    }
    void layoutIsClean()
    {
        QFETCH(QString, language);
        L10n::install(language);
        const auto restore = qScopeGuard([] { L10n::install(u"en"_s); });
        Setup s = setup(1, u"Song A.mp3"_s);
        QVERIFY(s.hub);
        KQEditorViewController &editor = *s.editor;
        s.hub->libViewCtl()->selectRow(0);
        editor.flushWithAudioItem(s.hub->libViewCtl()->selectedItem());
        // The right pane of the main window at its default size.
        QVERIFY(editor.minimumSizeHint().width() <= 700);
        editor.resize(700, std::max(editor.sizeHint().height(), 520));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));

        for (QLabel *l : editor.findChildren<QLabel *>()) {
            if (l->isVisible())
                QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->text()));
        }
        auto checkBoxes = [&editor] {
            for (QCheckBox *b : editor.allCheckButtons())
                QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
        };
        checkBoxes();
        const QList<QWidget *> fields = {
            editor.lblTitle,     editor.lblArtist,    editor.lblAlbum,      editor.lblAlbumArtist, editor.lblComposer,
            editor.cmbGenre,     editor.lblDate,      editor.cmbTrackNum,   editor.lblDiscNum,     editor.lblGrouping,
            editor.lblPublisher, editor.lblCopyright, editor.lblDescription};
        for (QWidget *f : fields)
            QCOMPARE(f->x(), editor.lblTitle->x());
        const QList<QWidget *> wide = {editor.lblArtist, editor.lblAlbum, editor.cmbGenre, editor.lblDescription};
        for (QWidget *f : wide)
            QCOMPARE(f->geometry().right(), editor.lblTitle->geometry().right());
        for (QCheckBox *b : editor.allCheckButtons()) {
            if (b != editor.chkUserFilename)
                QCOMPARE(b->x(), editor.chkTitle->x());
            QVERIFY(editor.rect().contains(b->geometry()));
        }
        QVERIFY(editor.lblTotalTrack->geometry().right() < editor.chkTotalTracks->x());
        QCOMPARE(editor.lblDiscTotal->x(), editor.lblTotalTrack->x());

        const QString shots = qEnvironmentVariable("VELMORA_SHOT_DIR");
        if (!shots.isEmpty())
            QVERIFY(editor.grab().save(u"%1/editor_%2.png"_s.arg(shots, language == u"en"_s ? u"en"_s : u"zh"_s)));

        // The longer caption of the title box fits as well.
        editor.chkUserFilename->click();
        QCOMPARE(editor.lblTitle->text(), u"Song A"_s);
        QCoreApplication::processEvents();
        checkBoxes();
        if (!shots.isEmpty())
            QVERIFY(
                editor.grab().save(u"%1/editor_%2_filename.png"_s.arg(shots, language == u"en"_s ? u"en"_s : u"zh"_s)));
    }
};

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
