#pragma once
// The shared preview window: the cover, the main tags and the audio
// properties of one file, and a button that plays it. One panel per process
// (sharedPreviewPanel), created on first use; whoever shows it keeps it fed
// with the current file while it is open.
//
// The player (Qt Multimedia) is created only when Play is first pressed, and
// never when playback is disabled: tests disable it (setPlaybackEnabled or
// VELMORA_NO_PLAYBACK=1), since a media backend may be missing there.
#include <QByteArray>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QMediaPlayer;
class QAudioOutput;

// What the panel shows; the caller fills it from its own file objects.
struct PreviewItem {
    QString path;            // absolute path of the file; empty: nothing to show
    QString title;
    QString artist;
    QString album;
    QByteArray cover;        // encoded image; empty: no cover
    QString durationText;    // "3:25"
    QString propertiesText;  // kind, bit rate, sample rate, channels ...
    bool operator==(const PreviewItem &o) const
    {
        return path == o.path && title == o.title && artist == o.artist && album == o.album && cover == o.cover
            && durationText == o.durationText && propertiesText == o.propertiesText;
    }
};

class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    // The panel of the process, created on first call.
    static PreviewPanel *sharedPreviewPanel();
    // The panel if it was created, else nullptr.
    static PreviewPanel *existingPreviewPanel();

    static void setPlaybackEnabled(bool enabled);
    static bool playbackEnabled();

    // Shows the panel without taking the keyboard. It opens beside `anchor`
    // (the main window) the first time, and again when where it was is no
    // longer on the anchor's screen.
    void showBeside(QWidget *anchor);

    // Shows another file (stopping the playback of the previous one).
    void setItem(const PreviewItem &item);
    const PreviewItem &item() const { return mItem; }

    bool isPlaying() const;
    bool hasPlayer() const { return mPlayer != nullptr; }

    QLabel *lblCover() const { return mLblCover; }
    QLabel *lblTitle() const { return mLblTitle; }
    QLabel *lblArtist() const { return mLblArtist; }
    QLabel *lblAlbum() const { return mLblAlbum; }
    QLabel *lblDuration() const { return mLblDuration; }
    QLabel *lblProperties() const { return mLblProperties; }
    QPushButton *btnPlay() const { return mBtnPlay; }

public slots:
    // Starts or stops playing the shown file.
    void playDown();
    void stop();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    explicit PreviewPanel(QWidget *parent = nullptr);
    void refreshPlayButton();

    PreviewItem mItem;
    QLabel *mLblCover = nullptr;
    QLabel *mLblTitle = nullptr;
    QLabel *mLblArtist = nullptr;
    QLabel *mLblAlbum = nullptr;
    QLabel *mLblDuration = nullptr;
    QLabel *mLblProperties = nullptr;
    QPushButton *mBtnPlay = nullptr;
    QMediaPlayer *mPlayer = nullptr;
    QAudioOutput *mAudioOutput = nullptr;
    bool mPlaced = false;
};
