#pragma once
// What the layers below the application know of the main window controller
// (MainWndController in src/app implements it). Panels, windows and workers
// hold the hub as this interface, so nothing below src/app includes src/app.
// Every operation has a harmless default so tests can stand in a small fake.
#include "engine/OrvaAudioFile.h"

class QWidget;
class KQLibraryViewController;
class KQLoadingWndCtl;
class KQEditorViewController;
class KQConfirmExportWndCtl;
class KQSummaryWndCtl;

class KQMainWndHub {
public:
    virtual ~KQMainWndHub() = default;

    virtual QWidget *window() const { return nullptr; }  // the main window: parent of sheets and tips
    virtual KQLibraryViewController *libViewCtl() const { return nullptr; }
    virtual KQLoadingWndCtl *loadWndCtl() const { return nullptr; }  // the hub's own progress sheet
    virtual KQEditorViewController *editViewCtl() const { return nullptr; }
    virtual KQConfirmExportWndCtl *confirmWndCtl() const { return nullptr; }
    virtual KQSummaryWndCtl *summaryWndCtl() const { return nullptr; }

    virtual void serializeEditPanelToItem() {}
    virtual void flushEditPanelWithItem(const OrvaAudioFilePtr &) {}
    virtual void flushMainButtonState(const OrvaAudioFilePtr &) {}
    virtual void textDidChange() {}
    virtual bool appShouldTerminate() { return true; }
    virtual void saveToFileDown() {}
    virtual void previousDown() {}
    virtual void nextDown() {}
    // Select the previous / next file and search the catalogue for it.
    virtual void amazonPrevDown() {}
    virtual void amazonNextDown() {}
    virtual void showFileInfo() {}

    // Called by the save and export controller.
    virtual void flushApplyAllAttrib() {}
    virtual void doSomethingAfterSave(bool /*clear*/) {}
};

// The single hub of the process; nullptr until the hub registered itself
// (first step of its start-up). Tests register a fake.
KQMainWndHub *sharedMainWndController();
void registerSharedMainWndController(KQMainWndHub *hub);
