#pragma once
// The "Edit Lyrics" panel: the selected file's lyric as plain editable text,
// the alignment of the view (left, centre, right; remembered under
// "LyricAligenKey", centred when nothing is stored) and a search for the song
// on one of six lyric web sites, opened in the browser.
#include <QList>

#include "editing/KQBaseTabItemViewCtl.h"

class QButtonGroup;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class KQLyricsViewController : public KQBaseTabItemViewCtl {
    Q_OBJECT
public:
    explicit KQLyricsViewController(QWidget *parent = nullptr);

    void flushWithAudioItem(const OrvaAudioFilePtr &file) override;
    // Writes the whole text into the shown file, whatever its status.
    void serializeToAudioItem() override;

    QPlainTextEdit *txtContent() const { return mTxtContent; }
    // The alignment segments 0 left, 1 centre, 2 right.
    int ctlAligenSelectedSegment() const;
    void setCtlAligenSelectedSegment(int segment);
    QToolButton *ctlAligenSegment(int segment) const { return mAligenButtons.value(segment); }
    QComboBox *pBtnSites() const { return mPBtnSites; }
    QPushButton *btnSearchLyric() const { return mBtnSearchLyric; }

    // Puts a text into the view as the program's own (a downloaded lyric):
    // the file is not marked as edited for it.
    void setLyricText(const QString &text);

public slots:
    void aligenDown();
    void searchLyricDown();
    // The user typed: the shown file is modified.
    void textDidChange();

private:
    QPlainTextEdit *mTxtContent = nullptr;
    QButtonGroup *mCtlAligen = nullptr;
    QList<QToolButton *> mAligenButtons;
    QComboBox *mPBtnSites = nullptr;
    QPushButton *mBtnSearchLyric = nullptr;
    bool mSettingText = false;
};
