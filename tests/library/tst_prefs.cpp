// The trusted-folder store: records under "BookmarksKey", weeded on load and commit.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/Bookmarks.h"
#include "platform/Preferences.h"
#include "prefs/KQTrustedPathViewCtl.h"
#include "prefs/PrefsKeys.h"

class TstPrefs : public QObject {
    Q_OBJECT

private:
    static QList<QByteArray> stored() { return Preferences::shared().bytesListValue(PrefsKeys::kBookmarksKey); }
    static QStringList storedPaths()
    {
        QStringList out;
        for (const QByteArray &r : stored())
            if (auto res = Bookmarks::resolve(r))
                out << res->path;
        return out;
    }
    static QStringList listed(const KQTrustedPathViewCtl &ctl)
    {
        QStringList out;
        for (int i = 0; i < ctl.numberOfRowsInTableView(); ++i)
            out << ctl.objectValueForRow(i);
        return out;
    }
    QString makeDir(const QString &name)
    {
        const QString p = mDir.path() + QLatin1Char('/') + name;
        QDir().mkpath(p);
        return p;
    }
    QTemporaryDir mDir;

private slots:
    void sharedInstanceIsTheLatest()
    {
        TempPreferences prefs;
        KQTrustedPathViewCtl a;
        QCOMPARE(KQTrustedPathViewCtl::sharedInstance(), &a);
        {
            KQTrustedPathViewCtl b;
            QCOMPARE(KQTrustedPathViewCtl::sharedInstance(), &b);
        }
        QVERIFY(KQTrustedPathViewCtl::sharedInstance() != nullptr);
        QCOMPARE(a.identifier(), QStringLiteral("TrustedViewController"));
    }

    void addingTwiceStoresOnce()
    {
        TempPreferences prefs;
        KQTrustedPathViewCtl ctl;
        const QString a = makeDir(QStringLiteral("twice"));
        ctl.addToBookmarkWithURL(QUrl::fromLocalFile(a));
        ctl.addToBookmarkWithURL(QUrl::fromLocalFile(a));
        QCOMPARE(listed(ctl), QStringList{a});
        QCOMPARE(storedPaths(), QStringList{a});
    }

    // A later run that scans a folder granted in an earlier one stores no second record.
    void addingAStoredFolderStoresNothing()
    {
        TempPreferences prefs;
        const QString a = makeDir(QStringLiteral("earlier"));
        const QString b = makeDir(QStringLiteral("fresh"));
        Preferences::shared().setBytesList(PrefsKeys::kBookmarksKey, {Bookmarks::create(a)});
        KQTrustedPathViewCtl ctl;  // its list not loaded yet
        ctl.addToBookmarkWithURL(QUrl::fromLocalFile(a));
        ctl.addToBookmarkWithURL(QUrl::fromLocalFile(b));
        QCOMPARE(storedPaths(), (QStringList{a, b}));
        QCOMPARE(listed(ctl), (QStringList{a, b}));
        ctl.loadBookmarks();  // the pane's view loads later: nothing changes
        QCOMPARE(listed(ctl), (QStringList{a, b}));
    }

    void commitBeforeLoadingKeepsTheStore()
    {
        TempPreferences prefs;
        const QString a = makeDir(QStringLiteral("kept"));
        Preferences::shared().setBytesList(PrefsKeys::kBookmarksKey, {Bookmarks::create(a)});
        KQTrustedPathViewCtl ctl;
        QVERIFY(ctl.commitEditing());
        QCOMPARE(storedPaths(), QStringList{a});
    }

    void addingMissingPathChangesNothing()
    {
        TempPreferences prefs;
        KQTrustedPathViewCtl ctl;
        ctl.addToBookmarkWithURL(QUrl::fromLocalFile(mDir.path() + QStringLiteral("/does-not-exist")));
        ctl.addToBookmarkWithURL(QUrl());
        QCOMPARE(ctl.numberOfRowsInTableView(), 0);
        QVERIFY(!Preferences::shared().isStored(PrefsKeys::kBookmarksKey));
    }

    void loadWeedsDoublesAndDeadRecords()
    {
        TempPreferences prefs;
        const QString keep = makeDir(QStringLiteral("keep"));
        const QString gone = makeDir(QStringLiteral("gone"));
        const QString stale = makeDir(QStringLiteral("stale"));
        const QByteArray keepRec = Bookmarks::create(keep);
        const QByteArray goneRec = Bookmarks::create(gone);
        const QByteArray staleRec = Bookmarks::create(stale);
        QVERIFY(QDir(gone).removeRecursively());
        // Same path, another folder: the record no longer names it.
        QVERIFY(QDir(stale).removeRecursively());
        const QString spacer = makeDir(QStringLiteral("spacer"));  // keeps the inode from being reused at once
        QVERIFY(QDir().mkpath(stale));
        Preferences::shared().setBytesList(PrefsKeys::kBookmarksKey,
                                           {keepRec, goneRec, QByteArrayLiteral("junk"), staleRec, keepRec});

        KQTrustedPathViewCtl ctl;
        ctl.loadBookmarks();
        QStringList expected{keep};
        if (Bookmarks::resolve(staleRec) && !Bookmarks::resolve(staleRec)->stale)
            expected << stale;  // the file system handed out the same inode again
        QCOMPARE(listed(ctl), expected);
        QVERIFY(ctl.commitEditing());
        QCOMPARE(storedPaths(), expected);
        QCOMPARE(stored().size(), expected.size());
        Q_UNUSED(spacer);
    }

    void missingOrForeignValueGivesEmptyList_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("missing") << QVariant();
        QTest::newRow("text") << QVariant(QStringLiteral("not an array"));
        QTest::newRow("number") << QVariant(42);
    }
    void missingOrForeignValueGivesEmptyList()
    {
        QFETCH(QVariant, value);
        TempPreferences prefs;
        if (value.isValid())
            Preferences::shared().setValue(PrefsKeys::kBookmarksKey, value);
        KQTrustedPathViewCtl ctl;
        ctl.loadBookmarks();
        QCOMPARE(ctl.numberOfRowsInTableView(), 0);
    }

    void removalIsStoredAtCommit()
    {
        TempPreferences prefs;
        const QString a = makeDir(QStringLiteral("ra"));
        const QString b = makeDir(QStringLiteral("rb"));
        KQTrustedPathViewCtl ctl;
        ctl.addToBookmarkWithURL(QUrl::fromLocalFile(a));
        ctl.addToBookmarkWithURL(QUrl::fromLocalFile(b));
        ctl.removeRows({0});
        QCOMPARE(listed(ctl), QStringList{b});
        QCOMPARE(storedPaths(), (QStringList{a, b}));  // not yet committed
        QVERIFY(ctl.commitEditing());
        QCOMPARE(storedPaths(), QStringList{b});
    }

    void additionsFromSeveralThreads()
    {
        TempPreferences prefs;
        KQTrustedPathViewCtl ctl;
        QStringList folders;
        for (int i = 0; i < 8; ++i)
            folders << makeDir(QStringLiteral("t%1").arg(i));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (const QString &f : std::as_const(folders))
                    ctl.addToBookmarkWithURL(QUrl::fromLocalFile(f));
            });
        for (auto &t : threads)
            t.join();
        QCOMPARE(ctl.numberOfRowsInTableView(), 8);
        QStringList got = storedPaths();
        got.sort();
        QCOMPARE(got, folders);
    }
};

QTEST_MAIN(TstPrefs)
#include "tst_prefs.moc"
