#pragma once
// The folders the user granted to Velmora, kept across launches as bookmark
// records under "BookmarksKey" in the preferences store. One object is both
// the "Trusted Paths" preferences pane and the store; the rest of the program
// reaches it through sharedInstance().
//
// The store side is safe to call from any thread: the library's loading
// thread registers every folder it scans while the pane may use the list.
// The pane's table shows the list on the main thread, from a copy taken
// whenever the list changes.
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

#include "platform/PreferencesWindow.h"

class QPushButton;
class QTableView;
class TrustedPathsModel;

class KQTrustedPathViewCtl : public PreferencesPane {
    Q_OBJECT
public:
    // The most recently created instance. Called on the main thread before
    // one exists, it creates one that lives as long as the process.
    static KQTrustedPathViewCtl *sharedInstance();

    explicit KQTrustedPathViewCtl(QWidget *parent = nullptr);
    ~KQTrustedPathViewCtl() override;

    // Pane identity for the preferences window.
    QString identifier() const override { return QStringLiteral("TrustedViewController"); }
    QString toolbarImageName() const { return QStringLiteral("prefs_paths"); }
    QIcon toolbarImage() const override;
    QString toolbarLabel() const override;

    // Adds an existing folder that is not listed yet to the list and, at once,
    // its record to the store. Reads the store into the list first, when
    // that has not happened yet, so a folder stored before is not stored again.
    void addToBookmarkWithURL(const QUrl &url);
    // Rewrites the store from the list (folders still on disk, fresh records).
    bool commitEditing() override;
    // Reads the store into the list (first call only): unreadable and stale
    // records and folders listed already are skipped.
    void loadBookmarks();
    bool isLoaded() const;
    // Drops rows from the list; the store keeps them until the next commit.
    void removeRows(const QList<int> &rows);

    QList<QUrl> aryItems() const;
    int numberOfRowsInTableView() const;
    QString objectValueForRow(int row) const;  // the entry's path

    QTableView *_tableView = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnRemove = nullptr;

public slots:
    // Folder chooser as a sheet on the preferences window, several at once;
    // each chosen folder goes through addToBookmarkWithURL.
    void addFolderDown();
    // Drops the table's selected rows (stored at the next commit).
    void removeFolderDown();

signals:
    // The list changed; may be sent from the loading thread (connect with a
    // context object to receive it on the main thread).
    void itemsChanged();

protected:
    void viewDidLoad() override;  // loads the stored folders
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void updateButtons();
    void refreshTable();                           // main thread
    bool containsPath(const QString &path) const;  // caller holds mMutex
    void loadLocked();                             // caller holds mMutex
    QMutex mStoreMutex;                            // taken before mMutex: one writer of "BookmarksKey" at a time
    mutable QMutex mMutex;                         // the list
    QList<QUrl> _aryItems;
    bool mLoaded = false;
    TrustedPathsModel *mModel = nullptr;
    bool mRefreshPending = false;
    bool mTableStale = false;
};
