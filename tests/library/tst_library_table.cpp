// The library table's commands offscreen: removal by key, move up and down,
// reordering by drag, drops of files between rows, refused drops, reveal,
// the button bar, and the preview panel following the selection.
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "LibraryRig.h"
#include "library/JKDropInTipsView.h"
#include "library/KQLibraryDragDrop.h"
#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/L10n.h"
#include "platform/PreviewPanel.h"

using namespace Qt::StringLiterals;

namespace {
QStringList numbered(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << u"%1.mp3"_s.arg(i);
    return out;
}
QStringList pick(const QStringList &names, const QList<int> &order)
{
    QStringList out;
    for (int i : order)
        out << names.at(i);
    return out;
}
KQLibraryDragDropModel *dnd(const LibraryRig &rig)
{
    return qobject_cast<KQLibraryDragDropModel *>(rig.ctl->tableModel());
}
std::unique_ptr<QMimeData> uriList(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}
}  // namespace

class TstLibraryTable : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(TestSupport::fixture(u"sample.mp3"_s)), "fixtures not built");
        PreviewPanel::setPlaybackEnabled(false);
    }

    void removeByKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<int>>("remaining");
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("backspace, two rows") << int(Qt::Key_Backspace) << QList<int>{2, 3} << QList<int>{0, 1, 4} << 1;
        QTest::newRow("delete, rows apart") << int(Qt::Key_Delete) << QList<int>{1, 3} << QList<int>{0, 2, 4} << 0;
        QTest::newRow("row 0 removed") << int(Qt::Key_Backspace) << QList<int>{0, 1} << QList<int>{2, 3, 4} << 0;
        QTest::newRow("everything") << int(Qt::Key_Backspace) << QList<int>{0, 1, 2, 3, 4} << QList<int>{} << -1;
    }
    void removeByKey()
    {
        QFETCH(int, key);
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, remaining);
        QFETCH(int, selectedAfter);
        LibraryRig rig;
        const QStringList names = numbered(5);
        QVERIFY(rig.load(names));
        rig.selectRows(selected);
        QTest::keyClick(rig.ctl->tableView(), Qt::Key(key));
        QCOMPARE(rig.libraryNames(), pick(names, remaining));
        QCOMPARE(rig.selectedRows(), selectedAfter < 0 ? QList<int>{} : QList<int>{selectedAfter});
        // The files on disk are left alone.
        for (const QString &n : names)
            QVERIFY(QFile::exists(rig.dir.filePath(n)));
    }

    void removeWithKeyword()
    {
        LibraryRig rig;
        QVERIFY(rig.load({u"a-live.mp3"_s, u"b.mp3"_s, u"c-live.mp3"_s, u"d-live.mp3"_s}));
        rig.ctl->setSearchCategoryFrom(rig.ctl->searchMenu()->actions().first());  // file name
        rig.search(u"live"_s);
        rig.selectRows({1});  // c-live
        rig.ctl->removeDown();
        QCOMPARE(rig.libraryNames(), (QStringList{u"a-live.mp3"_s, u"b.mp3"_s, u"d-live.mp3"_s}));
        QCOMPARE(rig.shownNames(), (QStringList{u"a-live.mp3"_s, u"d-live.mp3"_s}));
        QCOMPARE(rig.ctl->selectedItem(), rig.file(u"a-live.mp3"_s));
    }

    // Files leave the library by the user's command only after a question
    // when one of them holds unsaved work; the clear after a save asks nothing.
    void removalAsksBeforeLosingEdits_data()
    {
        QTest::addColumn<QString>("command");   // clear, broom, remove, key, after-save
        QTest::addColumn<QString>("change");    // of 1.mp3: modified, encoding, missing, none
        QTest::addColumn<QString>("keyword");   // file-name search, or empty
        QTest::addColumn<int>("answer");        // 0 Remove, 1 Cancel
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QStringList>("left");

        const QStringList all{u"0.mp3"_s, u"1.mp3"_s, u"2.mp3"_s};
        QTest::newRow("Clear Library, modified, cancel") << u"clear"_s << u"modified"_s << QString() << 1 << true << all;
        QTest::newRow("Clear Library, modified, remove") << u"clear"_s << u"modified"_s << QString() << 0 << true
                                                          << QStringList{};
        QTest::newRow("broom, new encoding only, cancel") << u"broom"_s << u"encoding"_s << QString() << 1 << true << all;
        QTest::newRow("remove row, edited file gone from disk") << u"remove"_s << u"missing"_s << QString() << 1 << true
                                                                << all;
        QTest::newRow("Delete key, modified, remove") << u"key"_s << u"modified"_s << QString() << 0 << true
                                                      << QStringList{u"0.mp3"_s, u"2.mp3"_s};
        QTest::newRow("nothing unsaved") << u"clear"_s << u"none"_s << QString() << 1 << false << QStringList{};
        // A keyword's clear removes only the matches; the hidden edits stay.
        QTest::newRow("clear of the matches, edited file hidden")
            << u"clear"_s << u"modified"_s << u"2.mp3"_s << 1 << false << QStringList{u"0.mp3"_s, u"1.mp3"_s};
        QTest::newRow("after a save") << u"after-save"_s << u"modified"_s << QString() << 1 << false << QStringList{};
    }
    void removalAsksBeforeLosingEdits()
    {
        QFETCH(QString, command);
        QFETCH(QString, change);
        QFETCH(QString, keyword);
        QFETCH(int, answer);
        QFETCH(bool, asks);
        QFETCH(QStringList, left);
        LibraryRig rig;
        QVERIFY(rig.load(numbered(3)));
        const OrvaAudioFilePtr edited = rig.file(u"1.mp3"_s);
        if (change == "modified"_L1 || change == "missing"_L1) {
            edited->setTitle(u"Edited"_s);
            edited->setStatus(OrvaAudioFile::StatusModified);
        }
        if (change == "encoding"_L1)
            edited->setEncodingChanged(true);
        rig.selectRows({1});
        if (change == "missing"_L1) {
            QVERIFY(QFile::remove(edited->filePath()));
            rig.selectRows({0});
            rig.selectRows({1});
            QCOMPARE(edited->status(), int(OrvaAudioFile::StatusMissing));
        }
        if (!keyword.isEmpty()) {
            rig.ctl->setSearchCategoryFrom(rig.ctl->searchMenu()->actions().first());  // file name
            rig.search(keyword);
            QTRY_COMPARE_WITH_TIMEOUT(rig.shownNames(), QStringList{keyword}, 3000);
        }
        ScriptedAlerts alerts;
        alerts.answer(answer);
        if (command == "clear"_L1)
            rig.ctl->clearLibraryDown();
        else if (command == "broom"_L1)
            rig.bar->click(KQSegmentBar::SegClear);
        else if (command == "remove"_L1)
            rig.ctl->removeDown();
        else if (command == "key"_L1)
            QTest::keyClick(rig.ctl->tableView(), Qt::Key_Delete);
        else
            rig.ctl->clearLibrary();
        QCOMPARE(alerts.count(), asks ? 1 : 0);
        if (asks) {
            const AlertRequest &r = alerts.asked().first();
            QCOMPARE(r.title, L10n::text("Warning"));
            QCOMPARE(r.message, L10n::text("RemoveUnsavedTip"));
            QCOMPARE(r.buttons, (QStringList{L10n::text("Remove"), L10n::text("Cancel")}));
        }
        QCOMPARE(rig.libraryNames(), left);
    }

    void moveUpDown_data()
    {
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("row");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("up on row 0") << true << 0 << QList<int>{0, 1, 2} << 0;
        QTest::newRow("down on the last row") << false << 2 << QList<int>{0, 1, 2} << 2;
        QTest::newRow("up") << true << 2 << QList<int>{0, 2, 1} << 1;
        QTest::newRow("down") << false << 0 << QList<int>{1, 0, 2} << 1;
    }
    void moveUpDown()
    {
        QFETCH(bool, up);
        QFETCH(int, row);
        QFETCH(QList<int>, order);
        QFETCH(int, selectedAfter);
        LibraryRig rig;
        const QStringList names = numbered(3);
        QVERIFY(rig.load(names));
        rig.selectRows({row});
        if (up)
            rig.ctl->goUpDown();
        else
            rig.bar->click(KQSegmentBar::SegMoveDown);
        QCOMPARE(rig.libraryNames(), pick(names, order));
        QCOMPARE(rig.selectedRows(), QList<int>{selectedAfter});
    }

    void moveWithoutSelection()
    {
        LibraryRig rig;
        QVERIFY(rig.load(numbered(2)));
        rig.ctl->goUpDown();
        rig.ctl->goDownDown();
        QCOMPARE(rig.libraryNames(), numbered(2));
    }

    void dragReorder()
    {
        LibraryRig rig;
        const QStringList names = numbered(5);
        QVERIFY(rig.load(names));
        KQLibraryDragDropModel *model = dnd(rig);
        QVERIFY(model);
        const QModelIndexList dragged{model->index(0, 0), model->index(1, 0), model->index(1, 2)};
        std::unique_ptr<QMimeData> data(model->mimeData(dragged));
        QCOMPARE(data->formats(), QStringList{KQLibraryDragDropModel::rowDragType()});
        QCOMPARE(model->draggingIndexset(), (QList<int>{0, 1}));
        // Position 4: between rows 3 and 4.
        QVERIFY(model->canDropMimeData(data.get(), Qt::CopyAction, 4, 0, {}));
        QVERIFY(model->dropMimeData(data.get(), Qt::CopyAction, 4, 0, {}));
        QCOMPARE(rig.libraryNames(), pick(names, {2, 3, 0, 1, 4}));
        QCOMPARE(rig.selectedRows(), (QList<int>{2, 3}));
        // A second drop of the same drag has no rows left to move.
        QVERIFY(!model->dropMimeData(data.get(), Qt::CopyAction, 0, 0, {}));
        QCOMPARE(rig.libraryNames(), pick(names, {2, 3, 0, 1, 4}));
    }

    void dropFilesBetweenRows_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("plain drag") << int(Qt::NoModifier);
        // Shift asks the file manager for a move; the table still copies.
        QTest::newRow("shift drag") << int(Qt::ShiftModifier);
    }
    void dropFilesBetweenRows()
    {
        QFETCH(int, modifiers);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        LibraryRig rig;
        QVERIFY(rig.load(numbered(3)));
        const QStringList dropped{rig.copy(u"new1.mp3"_s), rig.copy(u"new2.mp3"_s)};
        auto data = uriList(dropped);
        data->setText(u"ignored"_s);
        KQLibraryDragDropModel *model = dnd(rig);

        // A real drop between rows 1 and 2, proposed as a move by the file manager.
        QWidget *viewport = rig.ctl->tableView()->viewport();
        const QRect row2 = rig.ctl->tableView()->visualRect(model->index(2, 2));
        const QPoint pos(row2.center().x(), row2.top() + 1);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(pos, actions, data.get(), Qt::LeftButton, mods);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(pos, actions, data.get(), Qt::LeftButton, mods);
        QCoreApplication::sendEvent(viewport, &move);
        QVERIFY(move.isAccepted());
        QCOMPARE(move.dropAction(), Qt::CopyAction);
        QSignalSpy done(rig.ctl, &KQLibraryViewController::importFinished);
        QDropEvent drop(pos, actions, data.get(), Qt::LeftButton, mods);
        QCoreApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction);  // never a move: the source keeps its files
        QVERIFY(done.wait(20000));
        QCOMPARE(rig.libraryNames(), (QStringList{u"0.mp3"_s, u"1.mp3"_s, u"new1.mp3"_s, u"new2.mp3"_s, u"2.mp3"_s}));
        QVERIFY(!rig.ctl->tableView()->dropTipView()->bHighlighted());
        for (const QString &p : dropped)
            QVERIFY(QFile::exists(p));
    }

    void dropOntoRowRefused()
    {
        LibraryRig rig;
        QVERIFY(rig.load(numbered(3)));
        KQLibraryDragDropModel *model = dnd(rig);
        auto data = uriList({rig.copy(u"new.mp3"_s)});
        JKDropInTipsView *tip = rig.ctl->tableView()->dropTipView();

        QVERIFY(model->validateDrop(data.get(), 1, false));
        QVERIFY(tip->bHighlighted());
        QVERIFY(!model->validateDrop(data.get(), 1, true));
        QVERIFY(!tip->bHighlighted());
        QVERIFY(!model->acceptDrop(data.get(), 1, true));

        // The same through the table: the middle of a row is onto it.
        QWidget *viewport = rig.ctl->tableView()->viewport();
        const QPoint mid = rig.ctl->tableView()->visualRect(model->index(1, 2)).center();
        QDragEnterEvent enter(mid, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(mid, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QVERIFY(!move.isAccepted());
        QDropEvent drop(mid, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(rig.libraryNames(), numbered(3));
    }

    void otherDropsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("plain text") << u"text"_s;
        QTest::newRow("remote address") << u"remote"_s;
        QTest::newRow("row drag without dragged rows") << u"rows"_s;
    }
    void otherDropsRefused()
    {
        QFETCH(QString, kind);
        LibraryRig rig;
        QVERIFY(rig.load(numbered(2)));
        KQLibraryDragDropModel *model = dnd(rig);
        QMimeData data;
        if (kind == "text"_L1)
            data.setText(u"/tmp/x.mp3"_s);
        else if (kind == "remote"_L1)
            data.setUrls({QUrl(u"https://example.org/a.mp3"_s)});
        else
            data.setData(KQLibraryDragDropModel::rowDragType(), {});
        QVERIFY(!model->acceptDrop(&data, 1, false));
        QCOMPARE(rig.libraryNames(), numbered(2));
    }

    void emptyTableHighlight()
    {
        LibraryRig rig;
        JKDropInTipsView *tip = rig.ctl->tableView()->dropTipView();
        QVERIFY(tip && tip->isVisible());
        auto data = uriList({rig.copy(u"first.mp3"_s)});
        // The placeholder lets drags through to the table under it.
        QVERIFY(tip->testAttribute(Qt::WA_TransparentForMouseEvents));
        QWidget *viewport = rig.ctl->tableView()->viewport();
        const QPoint centre = viewport->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QVERIFY(move.isAccepted());
        QVERIFY(tip->bHighlighted());
        // Leaving the table takes the highlight away.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(viewport, &leave);
        QVERIFY(!tip->bHighlighted());
        QCoreApplication::sendEvent(viewport, &enter);
        QCoreApplication::sendEvent(viewport, &move);
        QSignalSpy done(rig.ctl, &KQLibraryViewController::importFinished);
        QDropEvent drop(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        QVERIFY(done.wait(20000));
        QVERIFY(!tip->bHighlighted());
        QCOMPARE(rig.libraryNames(), QStringList{u"first.mp3"_s});
    }

    void revealAndInfo()
    {
        LibraryRig rig;
        QVERIFY(rig.load(numbered(2)));
        RecordingDesktop desktop;
        rig.bar->click(KQSegmentBar::SegReveal);  // disabled without a selection
        rig.ctl->revealFinderDown();
        QVERIFY(desktop.calls().isEmpty());
        rig.selectRows({1});
        rig.bar->click(KQSegmentBar::SegReveal);
        QCOMPARE(desktop.calls().size(), 1);
        QCOMPARE(desktop.calls().first().kind, DesktopCall::RevealFile);
        QCOMPARE(desktop.calls().first().target, rig.dir.filePath(u"1.mp3"_s));
        rig.bar->click(KQSegmentBar::SegInfo);
        rig.ctl->tableViewDoubleClicked();
        QCOMPARE(rig.hub.fileInfoShown, 2);
    }

    void previewFollowsSelection()
    {
        LibraryRig rig;
        QVERIFY(rig.load(numbered(3)));
        rig.file(u"1.mp3"_s)->setTitle(u"Second Song"_s);
        MyTableView *table = rig.ctl->tableView();
        QTest::keyClick(table, Qt::Key_Space);  // nothing selected: nothing opens
        PreviewPanel *panel = PreviewPanel::existingPreviewPanel();
        QVERIFY(!panel || !panel->isVisible());

        rig.selectRows({0});
        QTest::keyClick(table, Qt::Key_Space);
        panel = PreviewPanel::existingPreviewPanel();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->item().path, rig.dir.filePath(u"0.mp3"_s));
        QCOMPARE(panel->lblArtist()->text(), u"Sample Artist"_s);
        QVERIFY(!panel->item().durationText.isEmpty());

        rig.selectRows({1});
        QCOMPARE(panel->item().path, rig.dir.filePath(u"1.mp3"_s));
        QCOMPARE(panel->lblTitle()->text(), u"Second Song"_s);

        QTest::keyClick(table, Qt::Key_Space);
        QVERIFY(!panel->isVisible());
        rig.selectRows({2});  // closed: it no longer follows
        QCOMPARE(panel->item().path, rig.dir.filePath(u"1.mp3"_s));

        rig.bar->click(KQSegmentBar::SegPreview);  // the preview command toggles too
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->item().path, rig.dir.filePath(u"2.mp3"_s));
        // Play with playback off (as in every test) makes no player.
        panel->btnPlay()->click();
        QVERIFY(!panel->hasPlayer());
        QVERIFY(!panel->isPlaying());
        rig.ctl->quicklookDown();
        QVERIFY(!panel->isVisible());

        // In front, the panel closes on Space or Escape itself.
        rig.ctl->popupQuickLookPanel();
        QVERIFY(panel->isVisible());
        QTest::keyClick(panel, Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
    }
};

QTEST_MAIN(TstLibraryTable)
#include "tst_library_table.moc"
