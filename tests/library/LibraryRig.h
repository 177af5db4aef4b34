#pragma once
// A library controller in a main window, offscreen, over a temporary
// preferences store, with files copied from the generated fixtures under the
// names a test asks for. Tags are then set in memory with the setters.
#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "TestSupport.h"
#include "library/KQLibraryTableModel.h"
#include "library/KQLibraryViewController.h"
#include "library/KQMainWndHub.h"
#include "library/KQSegmentBar.h"
#include "library/MyTableView.h"
#include "platform/Preferences.h"

class RigHub : public KQMainWndHub {
public:
    QMainWindow *win = nullptr;
    int fileInfoShown = 0;
    QWidget *window() const override { return win; }
    void showFileInfo() override { ++fileInfoShown; }
};

class LibraryRig {
public:
    // storedSearchType >= 0 is put in the preferences before the controller starts.
    explicit LibraryRig(int storedSearchType = -1)
    {
        if (storedSearchType >= 0)
            Preferences::shared().setValue(QStringLiteral("SearchType"), storedSearchType);
        registerSharedMainWndController(&hub);
        win = std::make_unique<QMainWindow>();
        hub.win = win.get();
        auto *central = new QWidget;
        win->setCentralWidget(central);
        ctl = new KQLibraryViewController(central);
        bar = new KQSegmentBar(central);
        ctl->setSegmentCtl(bar);
        // Every change of the shown list must reach the table as proper model signals.
        new QAbstractItemModelTester(ctl->tableModel(), QAbstractItemModelTester::FailureReportingMode::QtTest, ctl);
        ctl->resize(500, 400);
        win->resize(800, 600);
        win->show();
    }
    ~LibraryRig()
    {
        win.reset();
        registerSharedMainWndController(nullptr);
    }

    // Copies a fixture under each name (the extension picks the fixture) and
    // imports the copies at `index`; true when the import ended.
    bool load(const QStringList &names, int index = -1)
    {
        QStringList paths;
        for (const QString &name : names)
            paths << copy(name);
        return import(paths, index);
    }
    QString copy(const QString &name)
    {
        const QString kind = name.section(QLatin1Char('.'), -1).toLower();
        return TestSupport::copyFixture(QStringLiteral("sample.") + kind, dir.path(), name);
    }
    bool import(const QStringList &paths, int index = -1)
    {
        QSignalSpy done(ctl, &KQLibraryViewController::importFinished);
        ctl->loadMediasWithPaths(paths, index);
        return done.wait(20000);
    }

    OrvaAudioFilePtr file(const QString &name) const
    {
        for (const auto &f : ctl->aryItems())
            if (f->fileName() == name)
                return f;
        return nullptr;
    }
    static QStringList names(const OrvaAudioFileList *list)
    {
        QStringList out;
        if (list)
            for (const auto &f : *list)
                out << f->fileName();
        return out;
    }
    QStringList libraryNames() const { return names(&ctl->aryItems()); }
    QStringList shownNames() const { return names(ctl->filteredItems()); }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &idx : ctl->tableView()->selectionModel()->selectedRows())
            rows << idx.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    void selectRows(const QList<int> &rows)
    {
        QItemSelection sel;
        for (int r : rows)
            sel.select(ctl->tableModel()->index(r, 0),
                       ctl->tableModel()->index(r, KQLibraryTableModel::ColumnCount - 1));
        auto *sm = ctl->tableView()->selectionModel();
        if (!rows.isEmpty())
            sm->setCurrentIndex(ctl->tableModel()->index(rows.last(), 0), QItemSelectionModel::NoUpdate);
        sm->select(sel, QItemSelectionModel::ClearAndSelect);
    }
    void search(const QString &keyword) { ctl->searchField()->setText(keyword); }

    TempPreferences prefs;
    QTemporaryDir dir;
    RigHub hub;
    std::unique_ptr<QMainWindow> win;
    KQLibraryViewController *ctl = nullptr;
    KQSegmentBar *bar = nullptr;
};
