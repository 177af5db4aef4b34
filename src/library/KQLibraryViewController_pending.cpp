// Minimal stand-ins for the search and table-interaction parts of the library
// controller, compiled only while their own sources are not in the tree (see
// CMakeLists.txt). They keep the layer linkable; they are not the behaviour.
#include <QMenu>

#include "library/KQLibraryTableModel.h"
#include "library/KQLibraryViewController.h"

#ifdef VELMORA_LIBRARY_PENDING_SEARCH
void KQLibraryViewController::configureSearchMenu() {}
void KQLibraryViewController::configureSortMenu() {}
QMenu *KQLibraryViewController::createSortSubMenuWithTag(int) { return nullptr; }
void KQLibraryViewController::sortLibrary(int, bool) {}
void KQLibraryViewController::setSearchCategoryFrom(QAction *) {}
void KQLibraryViewController::searchKeywordChanged()
{
    mFilteredIndexset.reset();
    mFilteredItems = &mAryItems;
    reloadData();
    notifySelectionChanged();
}
void KQLibraryViewController::sortBtnDown() {}
void KQLibraryViewController::sortStyleChanged(QAction *) {}
void KQLibraryViewController::sortByColumn(int, Qt::SortOrder) {}
#endif

#ifdef VELMORA_LIBRARY_PENDING_TABLE
void KQLibraryViewController::removeIndexset(const QList<int> &) {}
bool KQLibraryViewController::moveRows(const QList<int> &, int) { return false; }
void KQLibraryViewController::bottomSegmentDown(int) {}
void KQLibraryViewController::removeDown() {}
void KQLibraryViewController::revealFinderDown() {}
void KQLibraryViewController::quicklookDown() {}
void KQLibraryViewController::showInfoDown() {}
void KQLibraryViewController::goUpDown() {}
void KQLibraryViewController::goDownDown() {}
void KQLibraryViewController::deleteFileDown() {}
void KQLibraryViewController::spaceKeyDown() {}
void KQLibraryViewController::tableViewDoubleClicked() {}
void KQLibraryViewController::popupQuickLookPanel() {}
void KQLibraryViewController::refreshQuickLookContent() {}
#endif
