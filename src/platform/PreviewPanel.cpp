#include "platform/PreviewPanel.h"

#include <QCoreApplication>
#include <QAudioOutput>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/WindowPlacement.h"

using namespace Qt::StringLiterals;

namespace {
QPointer<PreviewPanel> gPanel;
bool gPlaybackEnabled = qEnvironmentVariableIntValue("VELMORA_NO_PLAYBACK") == 0;
constexpr int kCoverSide = 240;
}  // namespace

PreviewPanel *PreviewPanel::sharedPreviewPanel()
{
    if (!gPanel) {
        gPanel = new PreviewPanel;
        // Lives as long as the application; no window owns it.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, gPanel.data(),
                         [] { delete gPanel.data(); });
    }
    return gPanel;
}

PreviewPanel *PreviewPanel::existingPreviewPanel() { return gPanel; }

void PreviewPanel::setPlaybackEnabled(bool enabled) { gPlaybackEnabled = enabled; }
bool PreviewPanel::playbackEnabled() { return gPlaybackEnabled; }

PreviewPanel::PreviewPanel(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(u"PreviewPanel"_s);
    // The library keeps the keyboard: Space there toggles the panel, arrows
    // move the selection that the panel follows.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(L10n::text("preview_title"));

    mLblCover = new QLabel(this);
    mLblCover->setObjectName(u"lblCover"_s);
    mLblCover->setFixedSize(kCoverSide, kCoverSide);
    mLblCover->setAlignment(Qt::AlignCenter);
    mLblCover->setFrameShape(QFrame::StyledPanel);

    auto makeLabel = [this](const QString &name) {
        auto *l = new QLabel(this);
        l->setObjectName(name);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setWordWrap(true);
        return l;
    };
    mLblTitle = makeLabel(u"lblTitle"_s);
    QFont big = mLblTitle->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    mLblTitle->setFont(big);
    mLblArtist = makeLabel(u"lblArtist"_s);
    mLblAlbum = makeLabel(u"lblAlbum"_s);
    mLblDuration = makeLabel(u"lblDuration"_s);
    mLblProperties = makeLabel(u"lblProperties"_s);

    mBtnPlay = new QPushButton(this);
    mBtnPlay->setObjectName(u"btnPlay"_s);
    mBtnPlay->setFocusPolicy(Qt::NoFocus);  // Space must never start playing by accident
    connect(mBtnPlay, &QPushButton::clicked, this, &PreviewPanel::playDown);

    auto *info = new QGridLayout;
    int row = 0;
    for (auto [key, label] : {std::pair{"preview_artist", mLblArtist}, std::pair{"preview_album", mLblAlbum},
                              std::pair{"preview_duration", mLblDuration},
                              std::pair{"preview_properties", mLblProperties}}) {
        auto *caption = new QLabel(L10n::text(key), this);
        caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
        info->addWidget(caption, row, 0);
        info->addWidget(label, row, 1);
        ++row;
    }
    info->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mLblCover, 0, Qt::AlignHCenter);
    layout->addWidget(mLblTitle);
    layout->addLayout(info);
    layout->addStretch(1);
    layout->addWidget(mBtnPlay, 0, Qt::AlignHCenter);
    setMinimumWidth(kCoverSide + 80);

    setItem({});
}

void PreviewPanel::showBeside(QWidget *anchor)
{
    if (!isVisible() && anchor && (!mPlaced || !WindowPlacement::onAnchorScreen(this, anchor))) {
        WindowPlacement::placeBeside(this, anchor);
        mPlaced = true;
    }
    show();
    raise();
}

void PreviewPanel::setItem(const PreviewItem &item)
{
    if (mPlayer && item.path != mItem.path)
        stop();
    mItem = item;
    QPixmap cover;
    if (!item.cover.isEmpty() && cover.loadFromData(item.cover)) {
        mLblCover->setPixmap(cover.scaled(kCoverSide, kCoverSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        mLblCover->setPixmap({});
        mLblCover->setText(item.path.isEmpty() ? QString() : L10n::text("preview_no_cover"));
    }
    // Without a title the file name stands for it.
    mLblTitle->setText(item.title.isEmpty() ? QFileInfo(item.path).fileName() : item.title);
    mLblArtist->setText(item.artist);
    mLblAlbum->setText(item.album);
    mLblDuration->setText(item.durationText);
    mLblProperties->setText(item.propertiesText);
    setWindowTitle(item.path.isEmpty() ? L10n::text("preview_title") : QFileInfo(item.path).fileName());
    refreshPlayButton();
}

bool PreviewPanel::isPlaying() const
{
    return mPlayer && mPlayer->playbackState() == QMediaPlayer::PlayingState;
}

void PreviewPanel::playDown()
{
    if (isPlaying()) {
        stop();
        return;
    }
    if (mItem.path.isEmpty())
        return;
    if (!gPlaybackEnabled) {
        KQLog(u"preview playback is disabled"_s);
        return;
    }
    if (!mPlayer) {
        mPlayer = new QMediaPlayer(this);
        mAudioOutput = new QAudioOutput(this);
        mPlayer->setAudioOutput(mAudioOutput);
        connect(mPlayer, &QMediaPlayer::playbackStateChanged, this, &PreviewPanel::refreshPlayButton);
        connect(mPlayer, &QMediaPlayer::errorOccurred, this, [](QMediaPlayer::Error, const QString &text) {
            KQLog(u"preview playback failed: %1"_s.arg(text));
        });
    }
    mPlayer->setSource(QUrl::fromLocalFile(mItem.path));
    mPlayer->play();
    refreshPlayButton();
}

void PreviewPanel::stop()
{
    if (mPlayer) {
        mPlayer->stop();
        mPlayer->setSource({});
    }
    refreshPlayButton();
}

void PreviewPanel::keyPressEvent(QKeyEvent *event)
{
    // With the panel in front, Space and Escape close it, as Space does in the library.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewPanel::hideEvent(QHideEvent *event)
{
    stop();
    QWidget::hideEvent(event);
}

void PreviewPanel::refreshPlayButton()
{
    mBtnPlay->setText(L10n::text(isPlaying() ? "preview_stop" : "preview_play"));
    mBtnPlay->setEnabled(!mItem.path.isEmpty());
}
