#pragma once
// Base of every tab panel of the main window (tag editor, summary, artwork,
// lyrics, rename). A panel shows one file (flushWithAudioItem), writes its
// edits back into it (serializeToAudioItem) and hands the hub its ticked
// apply-to-all values (getApplyAllItems).
#include <QList>
#include <QMutex>
#include <QVariantMap>
#include <QWidget>

#include "engine/OrvaAudioFile.h"

class QCheckBox;
class KQMainWndHub;

// One apply-to-all value: "MapKey" (field name), "String" (the value; absent
// to remove the field) and, for the title only, "UseFilename" (bool). The
// artwork entry ("MapKey" "AlbumImg") carries a QList<OrvaPicture> in "String".
using ApplyAllEntry = QVariantMap;

class KQBaseTabItemViewCtl : public QWidget {
    Q_OBJECT
public:
    explicit KQBaseTabItemViewCtl(QWidget *parent = nullptr);
    ~KQBaseTabItemViewCtl() override;

    OrvaAudioFilePtr audioFile() const;

    virtual void flushWithAudioItem(const OrvaAudioFilePtr &file);  // base: stores it
    virtual void serializeToAudioItem() {}
    virtual QList<ApplyAllEntry> getApplyAllItems() { return {}; }
    virtual void somethingAfterSave() {}

    KQMainWndHub *mainCtl() const { return mMainCtl; }
    void setMainCtl(KQMainWndHub *hub) { mMainCtl = hub; }

public slots:
    // Action of each apply-to-all box: the one-time tip with "Do not show next time".
    virtual void saveAllChkDown();

protected:
    QCheckBox *btnShowSaveAllTipChk = nullptr;

private:
    mutable QMutex mFileMutex;
    OrvaAudioFilePtr mAudioFile;
    KQMainWndHub *mMainCtl = nullptr;
};
