#pragma once
// The tag editor panel: the text tags of the selected file in editable
// fields, one apply-to-all box per field, plus "use the file name as title".
// Edits go into the shown file in memory (status 1); saving is elsewhere.
#include <QComboBox>
#include <QList>

#include "editing/EditorRules.h"
#include "editing/KQBaseTabItemViewCtl.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// A combo box that reports when its list closes.
class KQComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void hidePopup() override;
signals:
    void popupWillDismiss();
};

class KQEditorViewController : public KQBaseTabItemViewCtl {
    Q_OBJECT
public:
    explicit KQEditorViewController(QWidget *parent = nullptr);
    ~KQEditorViewController() override;

    void flushWithAudioItem(const OrvaAudioFilePtr &file) override;
    void serializeToAudioItem() override;
    QList<ApplyAllEntry> getApplyAllItems() override;
    void somethingAfterSave() override;

    // Internal steps, public so the hub and tests can point at them.
    void flushTrackNumber(const OrvaAudioFilePtr &file);
    void flushDiscNumber(const OrvaAudioFilePtr &file);
    void saveTrackNumber(const OrvaAudioFilePtr &file);
    void saveDiscNumber(const OrvaAudioFilePtr &file);
    void unCheckAllButtons();
    void clearEdittingFields();
    void setChkBtnEnabled(bool enabled);
    void flushInterfaceChkButtons();
    void refreshUseFlnChkState();

    // The thirteen apply-to-all boxes and chkUserFilename.
    QList<QCheckBox *> allCheckButtons() const;

    // Fields (text fields are QLineEdit, as their lbl names come from the design).
    QLineEdit *lblTitle = nullptr;
    QLineEdit *lblArtist = nullptr;
    QLineEdit *lblAlbum = nullptr;
    KQComboBox *cmbGenre = nullptr;
    QLineEdit *lblPublisher = nullptr;
    QLineEdit *lblCopyright = nullptr;
    QLineEdit *lblDescription = nullptr;
    QLineEdit *lblDate = nullptr;
    KQComboBox *cmbTrackNum = nullptr;
    QLineEdit *lblTotalTrack = nullptr;
    QLineEdit *lblDiscNum = nullptr;
    QLineEdit *lblDiscTotal = nullptr;
    QLineEdit *lblGrouping = nullptr;
    QLineEdit *lblAlbumArtist = nullptr;
    QLineEdit *lblComposer = nullptr;

    // Apply-to-all boxes.
    QCheckBox *chkTitle = nullptr;
    QCheckBox *chkArtist = nullptr;
    QCheckBox *chkAlbum = nullptr;
    QCheckBox *chkGenre = nullptr;
    QCheckBox *chkPublisher = nullptr;
    QCheckBox *chkCopyright = nullptr;
    QCheckBox *chkDescription = nullptr;
    QCheckBox *chkDate = nullptr;
    QCheckBox *chkTotalTracks = nullptr;
    QCheckBox *chkDiscNumber = nullptr;
    QCheckBox *chkGrouping = nullptr;
    QCheckBox *chkAlbumArtist = nullptr;
    QCheckBox *chkComposer = nullptr;
    QCheckBox *chkUserFilename = nullptr;

public slots:
    void useFileNameDown();
    void increaseTrackDown();
    // Typing in any field or combo box of the panel.
    void controlTextDidChange(QObject *control);
    void comboBoxSelectionDidChange(QObject *combo);
    void comboBoxWillDismiss(QObject *combo);

private:
    void buildUi();
    OrvaAudioFilePtr selectedItem() const;
    QList<QLineEdit *> allTextFields() const;
    void setFieldsEnabled(bool enabled);
    QString reencoded(const QString &text) const;

    // What flushTrackNumber / flushDiscNumber put into the fields, and the tag
    // they came from: fields left as shown keep a tag that composing would
    // spoil (see EditorRules::numberTextSurvives).
    struct ShownNumber {
        QString tag;
        EditorRules::NumberPair fields;
    };
    bool keepsStoredNumber(const OrvaAudioFilePtr &file, const ShownNumber &shown, const QString &number,
                           const QString &total) const;
    ShownNumber mShownTrack;
    ShownNumber mShownDisc;

    QList<QLabel *> mRowLabels;
};
