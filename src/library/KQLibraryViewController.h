#pragma once
// The library: the ordered list of loaded files, the shown (filtered) list,
// the import on a loading thread, search, sort and the table's commands.
//
// The implementation is split by concern:
//   KQLibraryViewController.cpp        list, import, selection, clear, prev/next
//   KQLibraryViewController_search.cpp search categories, filtering, sorting
//   KQLibraryViewController_table.cpp  segments, removal, reveal, move, drag and drop, preview
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "engine/OrvaAudioFile.h"
#include "library/KQLibraryImport.h"
#include "library/LibrarySearch.h"
#include "library/MyTableView.h"  // MyTableViewDelegate

class QMenu;
class QAction;
class QLineEdit;
class QToolButton;
class KQLibraryTableModel;
class KQLoadingWndCtl;
class KQLibraryViewController;
class KQSegmentBar;

// Both operations optional: the defaults do nothing.
class KQLibraryViewCtlDelegate {
public:
    virtual ~KQLibraryViewCtlDelegate() = default;
    virtual void libraryDidSelectObj(KQLibraryViewController *, const OrvaAudioFilePtr &) {}
    virtual void libraryContentDidChanged(KQLibraryViewController *) {}
};

using OrvaAudioFileList = QList<OrvaAudioFilePtr>;

// The table's key delegate is the controller itself: deleteFileDown() and
// spaceKeyDown() below implement MyTableViewDelegate.
class KQLibraryViewController : public QWidget, public MyTableViewDelegate {
    Q_OBJECT
public:
    explicit KQLibraryViewController(QWidget *parent = nullptr);
    ~KQLibraryViewController() override;

    // --- item list -------------------------------------------------------
    const OrvaAudioFileList &aryItems() const { return mAryItems; }
    // The shown list: &aryItems() without a keyword, a separate list of the
    // matches with one, nullptr when the keyword matches nothing.
    const OrvaAudioFileList *filteredItems() const { return mFilteredItems; }
    // Positions in aryItems of the matches; nullopt when no keyword is set.
    const std::optional<QList<int>> &filteredIndexset() const { return mFilteredIndexset; }
    OrvaAudioFilePtr selectedItem() const;
    MyTableView *tableView() const { return mTableView; }
    KQLibraryTableModel *tableModel() const { return mModel; }
    bool bLoadCanceled() const { return mLoadCanceled.load(); }
    void setBLoadCanceled(bool v) { mLoadCanceled.store(v); }
    KQLibraryViewCtlDelegate *delegate() const { return mDelegate; }
    void setDelegate(KQLibraryViewCtlDelegate *d) { mDelegate = d; }
    KQLoadingWndCtl *loadWndCtl() const { return mLoadWndCtl; }

    // Import (returns at once; the work runs on a loading thread). index < 0 appends.
    void loadMediasWithPaths(const QStringList &paths, int index);
    bool isLoading() const { return mRunningImports.load() > 0; }

    void reloadData();
    void notifySelectionChanged();
    void notifyContentChange();
    void selectPrevFile();
    void selectNextFile();
    void selectRow(int row);  // makes `row` the only selected row and scrolls to it
    int selectedRow() const;  // the table's current selected row; -1 without one

    // --- search and sort ---------------------------------------------------
    int eumSearchType() const { return mSearchType; }
    int lastSortType() const { return mLastSortType; }
    int lastADType() const { return mLastADType; }
    QLineEdit *searchField() const { return mSearchField; }
    QMenu *searchMenu() const { return mSearchMenu; }
    QMenu *sortMenu() const { return mSortMenu; }
    QToolButton *btnSort() const { return mBtnSort; }
    void configureSearchMenu();
    void configureSortMenu();
    QMenu *createSortSubMenuWithTag(int sortCode);
    void sortLibrary(int field, bool descending);

    // --- table interactions -------------------------------------------------
    KQSegmentBar *segmentCtl() const { return mSegmentCtl; }
    // Keeps the bar and sends its clicks to bottomSegmentDown (library controller .cpp).
    void setSegmentCtl(KQSegmentBar *bar);
    void removeIndexset(const QList<int> &rows);

    // --- unsaved work ------------------------------------------------------
    // Whether a file holds work that removing it or quitting would lose: it
    // is modified, it waits for a change of text encoding, or its disk went
    // away after it was edited (Missing then hides the edits, which remain).
    static bool holdsUnsavedWork(const OrvaAudioFile &file);
    static bool anyUnsavedWork(const OrvaAudioFileList &files);
    // Before files leave the library by the user's command: when one of them
    // holds unsaved work, asks as the quit guard does. True to go on.
    bool confirmRemoving(const OrvaAudioFileList &files);
    // Clear Library without the question, for the clear after a save.
    void clearLibrary();
    // Internal drag and drop: moves the shown-list rows to drop position `row`.
    bool moveRows(const QList<int> &rows, int row);

public slots:
    void importDown();
    void clearLibraryDown();
    void audioStatusChanged(OrvaAudioFile *file);

    void setSearchCategoryFrom(QAction *item);
    void searchKeywordChanged();
    void sortBtnDown();
    void sortStyleChanged(QAction *item);
    void sortByColumn(int column, Qt::SortOrder order);

    void bottomSegmentDown(int segment);
    void removeDown();
    void revealFinderDown();
    void quicklookDown();
    void showInfoDown();
    void goUpDown();
    void goDownDown();
    void deleteFileDown() override;
    void spaceKeyDown() override;
    void tableViewDoubleClicked();
    void popupQuickLookPanel();
    void refreshQuickLookContent();

signals:
    void importFinished();  // after the end block of an import ran (tests wait on it)

private:
    // buildUi creates the search field, the sort button and the table, and
    // connects the field's textChanged to searchKeywordChanged, the button to
    // sortBtnDown and the table's double-click to tableViewDoubleClicked.
    void buildUi();
    void refreshSegmentStates();
    // The import hands its results to these on the main thread.
    friend class KQLibraryImport;
    void insertImported(quint64 runId, const OrvaAudioFileList &files, double fraction, const QString &text);
    void endImport(quint64 runId, int duplicates, const KQLibraryImport::Refusals &refusals);
    void tellRefusals(const KQLibraryImport::Refusals &refusals);
    void focusTableAfterImport();
    QWidget *sheetParent() const;
    QWidget *tipView() const;
    std::vector<std::unique_ptr<KQLibraryImport>> mImports;
    quint64 mNextImportId = 1;
    // reloadData restores the rows without reporting a selection change.
    bool mReloading = false;

    OrvaAudioFileList mAryItems;
    OrvaAudioFileList mMatches;
    const OrvaAudioFileList *mFilteredItems = &mAryItems;
    std::optional<QList<int>> mFilteredIndexset;
    std::atomic<bool> mLoadCanceled{false};
    std::atomic<int> mRunningImports{0};
    KQLibraryViewCtlDelegate *mDelegate = nullptr;

    MyTableView *mTableView = nullptr;
    KQLibraryTableModel *mModel = nullptr;
    KQLoadingWndCtl *mLoadWndCtl = nullptr;

    int mSearchType = 1;
    int mLastSortType = -1;
    int mLastADType = -1;
    QLineEdit *mSearchField = nullptr;
    QMenu *mSearchMenu = nullptr;
    QMenu *mSortMenu = nullptr;
    QToolButton *mBtnSort = nullptr;

    KQSegmentBar *mSegmentCtl = nullptr;

    // The searched field's texts of every file, in library order, kept while
    // neither the list nor any file's text changed: typing a keyword then
    // scans one array instead of asking every file again.
    struct SearchColumn {
        int field = -1;
        quint64 textRevision = 0;
        std::vector<const OrvaAudioFile *> files;
        std::vector<LibrarySearch::Text> texts;
    };
    std::unique_ptr<SearchColumn> mSearchColumn;
    const SearchColumn &searchColumn(int field);
};
