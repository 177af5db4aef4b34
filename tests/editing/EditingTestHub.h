#pragma once
// A small stand-in for the main window controller, for the editing tests: it
// owns a real library controller and hands out the panels a test gives it.
#include <QDir>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include "editing/KQEditorViewController.h"
#include "editing/KQSummaryWndCtl.h"
#include "library/KQLibraryViewController.h"
#include "library/KQMainWndHub.h"
#include "library/LibraryKeys.h"
#include "platform/Preferences.h"

class EditingTestHub : public KQMainWndHub {
public:
    EditingTestHub() : mLib((registerHubDefaults(), new KQLibraryViewController))
    {
        registerSharedMainWndController(this);
        mLib->setDelegate(&mDelegate);
    }
    ~EditingTestHub() override
    {
        delete mLib;
        registerSharedMainWndController(nullptr);
    }

    KQLibraryViewController *libViewCtl() const override { return mLib; }
    KQEditorViewController *editViewCtl() const override { return editor; }
    KQSummaryWndCtl *summaryWndCtl() const override { return summary; }
    void serializeEditPanelToItem() override
    {
        ++serializeCalls;
        if (editor)
            editor->serializeToAudioItem();
    }

    // Appends the files to the library and waits for the import to end.
    bool load(const QStringList &paths)
    {
        QSignalSpy done(mLib, &KQLibraryViewController::importFinished);
        const qsizetype before = mLib->aryItems().size();
        mLib->loadMediasWithPaths(paths, -1);
        if (done.isEmpty() && !done.wait(20000))
            return false;
        return mLib->aryItems().size() == before + paths.size();
    }

    KQEditorViewController *editor = nullptr;
    KQSummaryWndCtl *summary = nullptr;
    int serializeCalls = 0;

private:
    // The one default of the hub's start-up that the library reads: search by title.
    static void registerHubDefaults() { Preferences::shared().registerDefaults({{LibraryKeys::kSearchType, 1}}); }

    KQLibraryViewController *mLib;
    KQLibraryViewCtlDelegate mDelegate;
};
