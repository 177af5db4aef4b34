#pragma once
// The filename-to-tag sheet over the main window: the user's rules (a
// pattern and a target tag each) with a live preview of what each takes from
// the selected file's name, and "Apply to all", which runs every rule over
// every listed file of the library and then opens the save sheet for them.
//
// The rules are loaded from the preferences store when the window is first
// built, then stay in memory; every close that leaves rules stores them.
//
// Apply to all matches on worker threads (patterns compiled once for the
// run, one matcher per worker) and hands the results to the main thread in
// small blocks, written in list order, so the window keeps answering over a
// large library; the hub's progress sheet shows how far it got and can stop
// it. Files are only changed on the main thread.
#include <QAbstractTableModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <memory>

#include "editing/NameToTagRules.h"
#include "engine/OrvaAudioFile.h"

class QDialog;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;
class KQMainWndHub;
class KQFilenameToTagWndCtl;
class Popover;

// The rule table's model: one row per rule, the columns the window's
// ("expression", "arrow", "tag", "preview"). Reads and edits go to the
// window controller, which owns the rules.
class KQNameToTagTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColExpression, ColArrow, ColTag, ColPreview, ColumnCount };
    static QString columnIdentifier(int column);

    explicit KQNameToTagTableModel(KQFilenameToTagWndCtl *ctl);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void reload();
    void cellChanged(int row, int column);
    // The preview cell of the row, alone.
    void rowChanged(int row);

private:
    KQFilenameToTagWndCtl *mCtl;
};

// Editors of the table: the pattern (a line edit whose typing previews at
// once) and the tag (a pop-up of the menu entries).
class KQNameToTagDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KQNameToTagDelegate(KQFilenameToTagWndCtl *ctl);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;

private:
    KQFilenameToTagWndCtl *mCtl;
};

class KQFilenameToTagWndCtl : public QObject {
    Q_OBJECT
public:
    explicit KQFilenameToTagWndCtl(QObject *parent = nullptr);
    ~KQFilenameToTagWndCtl() override;

    KQMainWndHub *mainCtl() const { return mMainCtl; }
    void setMainCtl(KQMainWndHub *hub) { mMainCtl = hub; }

    // The sheet, built (and the rules loaded) on first use.
    QDialog *window();
    // Opens it as a sheet over the main window.
    void showWindow();
    bool isShown() const;

    QString strFileName() const { return mStrFileName; }
    // Also shown in the title label; the previews follow the new name.
    void setStrFileName(const QString &name);

    const QList<KQNameToTagItem> &aryItems() const { return mAryItems; }
    void reloadData();

    // The table (what the model asks and hands on).
    int numberOfRowsInTableView() const { return int(mAryItems.size()); }
    QVariant tableViewObjectValue(int column, int row) const;
    void tableViewSetObjectValue(const QVariant &object, int column, int row);

    static QString firstMatchStringWithSrc(const QString &src, const QString &expression, bool caseInsensitive,
                                           NameToTag::RegexError *error = nullptr);
    // Computes the rule's first match in strFileName, with error reporting,
    // keeps it as the rule's preview and redraws the row.
    void refreshPreview(KQNameToTagItem &item, int row);
    void refreshDelBtn();

    // While a pattern cell is being typed in: its preview follows the text.
    void previewWhileEditing(int row, const QString &pattern);
    void endEditingPreview(int row);

    bool isRunning() const { return mRunning; }

    // Controls (built on first use).
    QLabel *titleLabel()
    {
        window();
        return mTitleLabel;
    }
    QTableView *tableView()
    {
        window();
        return mTableView;
    }
    KQNameToTagTableModel *tableModel()
    {
        window();
        return mModel;
    }
    QWidget *segmentCtl()
    {
        window();
        return mSegmentCtl;
    }
    QToolButton *segmentButton(int segment);
    QPushButton *btnApplyAll()
    {
        window();
        return mBtnApplyAll;
    }
    QToolButton *btnHelp()
    {
        window();
        return mBtnHelp;
    }
    QPushButton *btnClose()
    {
        window();
        return mBtnClose;
    }
    Popover *popover()
    {
        window();
        return mPopover;
    }
    QWidget *tipView()
    {
        window();
        return mTipView;
    }
    QLabel *lblLightTip()
    {
        window();
        return mLblLightTip;
    }
    QPushButton *btnLearnMore()
    {
        window();
        return mBtnLearnMore;
    }

    // Where "Learn more" leads.
    static QString learnMoreAddress();

public slots:
    // Segment 0 adds a rule, any other deletes the selected one.
    void segmentDown(int segment);
    void addExpressionDown();
    void deleteDown();
    void applyToAllDown();
    void cancelDown();
    void helpDown();
    void learnMoreDown();

signals:
    // After an apply-to-all run: completed (the save sheet was opened), or
    // stopped from the progress sheet (the sheet stays).
    void applyToAllFinished(bool completed);

private:
    struct Run;
    struct Batch;
    void windowDidLoad();
    void loadRules();
    void storeRules();
    // Ends the editing of a pattern cell, keeping its text.
    void commitOpenEditor();
    int selectedRow() const;
    void selectRow(int row);
    QString computePreview(int row) const;
    void recomputeShownPreviews();
    // The run: a worker's loop, and the main thread's share.
    static void runBody(const std::shared_ptr<Run> &run, NameToTag::RuleSet rules);
    void applyBatch(const std::shared_ptr<Run> &run, Batch &&batch);
    void writeArrived(const std::shared_ptr<Run> &run);
    static void joinWorkers(Run &run);
    void finishRun(const std::shared_ptr<Run> &run);
    void stopRun();

    KQMainWndHub *mMainCtl = nullptr;
    QList<KQNameToTagItem> mAryItems;
    QStringList mShownPreviews;  // the preview column: first matches computed for strFileName
    QString mStrFileName;
    int mLiveRow = -1;
    QString mLivePattern;

    // The run going on (main thread); it owns its workers.
    bool mRunning = false;
    std::shared_ptr<Run> mRun;

    QPointer<QDialog> mWindow;
    QLabel *mTitleLabel = nullptr;
    QTableView *mTableView = nullptr;
    KQNameToTagTableModel *mModel = nullptr;
    QWidget *mSegmentCtl = nullptr;
    QToolButton *mSegAdd = nullptr;
    QToolButton *mSegDelete = nullptr;
    QPushButton *mBtnApplyAll = nullptr;
    QToolButton *mBtnHelp = nullptr;
    QPushButton *mBtnClose = nullptr;
    Popover *mPopover = nullptr;
    QWidget *mTipView = nullptr;
    QLabel *mLblLightTip = nullptr;
    QPushButton *mBtnLearnMore = nullptr;
};
