#pragma once
// The summary panel: read-only facts of one file (heading, tag version, kind,
// size, channels, bit and sample rate, dates, first artwork, path) and a
// button that reveals the file in the file manager.
#include "editing/KQBaseTabItemViewCtl.h"

class QLabel;
class QPushButton;

class KQSummaryViewController : public KQBaseTabItemViewCtl {
    Q_OBJECT
public:
    explicit KQSummaryViewController(QWidget *parent = nullptr);
    ~KQSummaryViewController() override;

    void flushWithAudioItem(const OrvaAudioFilePtr &file) override;

    QLabel *_lblSummary = nullptr;
    QLabel *_lblTagVer = nullptr;
    QLabel *_lblKind = nullptr;
    QLabel *_lblSize = nullptr;
    QLabel *_lblChannels = nullptr;
    QLabel *_lblBitrate = nullptr;
    QLabel *_lblSamplerate = nullptr;
    QLabel *_lblDateCreated = nullptr;
    QLabel *_lblDateModifield = nullptr;
    QLabel *_imgView = nullptr;
    QLabel *_lblFilePath = nullptr;
    QPushButton *btnReveal = nullptr;

public slots:
    void revealFinderDown();

private:
    void buildUi();
    QList<QLabel *> textFields() const;
};
