#pragma once
// The rename pattern panel: the pattern field (tokens and literal text), the
// palette of the 13 tokens to drag from, the new name of the shown file and a
// warning line, plus the enable and apply-to-all boxes every tab panel has.
// The rename window embeds it and reads the pattern from tokenField().
//
// Every change of the pattern is stored under "KQ_LAST_RENAME_TOKEN"; a file
// without a pattern of its own is shown with that one (else the default).
// An emptied pattern is refused with an alert and becomes the file-name token.
// The two date tokens carry the date menu, which sets the shown file's date
// pattern and remembers the pick under "KQ_LAST_RENAME_DATE_STYLE".
#include <QString>

#include "editing/KQBaseTabItemViewCtl.h"
#include "platform/TokenField.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;

class KQRenameViewCtl : public KQBaseTabItemViewCtl, public TokenFieldDelegate {
    Q_OBJECT
public:
    explicit KQRenameViewCtl(QWidget *parent = nullptr);
    ~KQRenameViewCtl() override;

    // The name rules (RenameTokenEngine), under the panel's names.
    static QString getDestNameWithTokenString(const QString &pattern, const OrvaAudioFilePtr &file);
    static int getRenameTypeByStr(const QString &text);
    bool isTagTokenField(const QString &text) const;

    void flushWithAudioItem(const OrvaAudioFilePtr &file) override;
    void serializeToAudioItem() override;
    QList<ApplyAllEntry> getApplyAllItems() override;
    void somethingAfterSave() override;
    void setAllControlState(bool enabled);
    void setEditorControlState(bool enabled);
    // Recomputes the new name of the shown file (and the warning line).
    void flushPreview();

    // Where the files will go: a folder, or empty for their own folders. The
    // preview then says what the run will do with the shown file.
    void setDestinationFolder(const QString &folder);

    TokenField *tokenField() const { return _tokenField; }
    TokenField *preTokenField() const { return _preTokenField; }
    QLabel *lblPreview() const { return _lblPreview; }
    QLabel *lblWarning() const { return _lblWarning; }
    QCheckBox *chkEnabled() const { return _chkEnabled; }
    QCheckBox *chkApplyall() const { return _chkApplyall; }
    // The date menu (built with the panel), its entries ticked as stored.
    QMenu *dateMenu();

    // --- token field delegate ---------------------------------------------
    QStringList tokenFieldShouldAddObjects(TokenField *field, const QStringList &pieces, int index) override;
    TokenStyle tokenFieldStyleForRepresentedObject(TokenField *field, const QString &piece) override;
    bool tokenFieldHasMenuForRepresentedObject(TokenField *field, const QString &piece) override;
    QMenu *tokenFieldMenuForRepresentedObject(TokenField *field, const QString &piece) override;

public slots:
    void chkEnableDown();
    void dateMenuClicked(QAction *item);
    void saveAllChkDown() override { }

private slots:
    void tokenFieldBeganEditing();
    void tokenFieldChanged();
    void paletteDoubleClicked(int index);

private:
    void loadView();
    QString patternForFile(const OrvaAudioFilePtr &file) const;

    TokenField *_tokenField = nullptr;
    TokenField *_preTokenField = nullptr;
    QLabel *_lblPreview = nullptr;
    QLabel *_lblWarning = nullptr;
    QCheckBox *_chkEnabled = nullptr;
    QCheckBox *_chkApplyall = nullptr;
    QMenu *mDateMenu = nullptr;
    QString mDestinationFolder;
};
