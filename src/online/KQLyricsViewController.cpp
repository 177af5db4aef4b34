#include "online/KQLyricsViewController.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

#include "online/OnlineKeys.h"
#include "online/OnlineRules.h"
#include "platform/Desktop.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"

KQLyricsViewController::KQLyricsViewController(QWidget *parent) : KQBaseTabItemViewCtl(parent)
{
    setObjectName(QStringLiteral("KQLyricsViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    auto *bar = new QHBoxLayout;
    auto *alignBox = new QWidget(this);
    alignBox->setObjectName(QStringLiteral("ctlAligen"));
    auto *alignLayout = new QHBoxLayout(alignBox);
    alignLayout->setContentsMargins(0, 0, 0, 0);
    alignLayout->setSpacing(0);
    mCtlAligen = new QButtonGroup(this);
    mCtlAligen->setExclusive(true);
    const struct {
        const char *icon;
        const char *tip;
    } segments[] = {{"format-justify-left", "lyrics_align_left"},
                    {"format-justify-center", "lyrics_align_center"},
                    {"format-justify-right", "lyrics_align_right"}};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QToolButton(alignBox);
        b->setObjectName(QStringLiteral("ctlAligen%1").arg(i));
        b->setCheckable(true);
        b->setToolTip(L10n::text(segments[i].tip));
        const QIcon icon = QIcon::fromTheme(QLatin1String(segments[i].icon));
        if (icon.isNull())
            b->setText(L10n::text(segments[i].tip));
        else
            b->setIcon(icon);
        mCtlAligen->addButton(b, i);
        mAligenButtons.append(b);
        alignLayout->addWidget(b);
    }
    connect(mCtlAligen, &QButtonGroup::idClicked, this, &KQLyricsViewController::aligenDown);
    bar->addWidget(alignBox);
    bar->addStretch(1);

    auto *searchLabel = new QLabel(L10n::text("lyrics_search_on"), this);
    bar->addWidget(searchLabel);
    mPBtnSites = new QComboBox(this);
    mPBtnSites->setObjectName(QStringLiteral("pBtnSites"));
    for (const OnlineRules::LyricSite &site : OnlineRules::lyricSites())
        mPBtnSites->addItem(QLatin1String(site.title));
    searchLabel->setBuddy(mPBtnSites);
    bar->addWidget(mPBtnSites);
    mBtnSearchLyric = new QPushButton(L10n::text("lyrics_search"), this);
    mBtnSearchLyric->setObjectName(QStringLiteral("btnSearchLyric"));
    mBtnSearchLyric->setToolTip(L10n::text("lyrics_search_tip"));
    connect(mBtnSearchLyric, &QPushButton::clicked, this, &KQLyricsViewController::searchLyricDown);
    bar->addWidget(mBtnSearchLyric);
    layout->addLayout(bar);

    mTxtContent = new QPlainTextEdit(this);
    mTxtContent->setObjectName(QStringLiteral("txtContent"));
    mTxtContent->setPlaceholderText(L10n::text("lyrics_placeholder"));
    connect(mTxtContent, &QPlainTextEdit::textChanged, this, &KQLyricsViewController::textDidChange);
    layout->addWidget(mTxtContent, 1);

    // The alignment last used, else centred; stored at once either way.
    Preferences &prefs = Preferences::shared();
    const int stored = prefs.isStored(OnlineKeys::kLyricAligenKey) ? prefs.intValue(OnlineKeys::kLyricAligenKey) : 1;
    setCtlAligenSelectedSegment(stored >= 0 && stored < 3 ? stored : 1);
    aligenDown();
    QFont font = QApplication::font();
    font.setPointSize(13);
    mTxtContent->setFont(font);
}

int KQLyricsViewController::ctlAligenSelectedSegment() const { return mCtlAligen->checkedId(); }

void KQLyricsViewController::setCtlAligenSelectedSegment(int segment)
{
    if (QAbstractButton *b = mCtlAligen->button(segment))
        b->setChecked(true);
}

void KQLyricsViewController::flushWithAudioItem(const OrvaAudioFilePtr &file)
{
    KQBaseTabItemViewCtl::flushWithAudioItem(file);
    setLyricText(file ? file->lyric() : QString());
}

void KQLyricsViewController::serializeToAudioItem()
{
    if (OrvaAudioFilePtr file = audioFile())
        file->setLyric(mTxtContent->toPlainText());
}

void KQLyricsViewController::setLyricText(const QString &text)
{
    mSettingText = true;
    mTxtContent->setPlainText(text);
    mSettingText = false;
}

void KQLyricsViewController::textDidChange()
{
    if (mSettingText)
        return;
    if (OrvaAudioFilePtr file = audioFile())
        file->setStatus(OrvaAudioFile::StatusModified);
}

void KQLyricsViewController::aligenDown()
{
    KQLog(QStringLiteral("aligen down..."));
    const int segment = ctlAligenSelectedSegment();
    Qt::Alignment alignment = Qt::AlignHCenter;
    if (segment == 0)
        alignment = Qt::AlignLeft;
    else if (segment == 2)
        alignment = Qt::AlignRight;
    QTextOption option = mTxtContent->document()->defaultTextOption();
    option.setAlignment(alignment);
    mTxtContent->document()->setDefaultTextOption(option);
    Preferences::shared().setValue(OnlineKeys::kLyricAligenKey, segment);
}

void KQLyricsViewController::searchLyricDown()
{
    KQLog(QStringLiteral("search lyric down..."));
    const OrvaAudioFilePtr file = audioFile();
    if (!file)
        return;
    QString title = file->title();
    if (title.isEmpty())
        title = QFileInfo(file->filePath()).completeBaseName();
    const QUrl url = OnlineRules::lyricSiteUrl(mPBtnSites->currentIndex(), file->artist(), title);
    if (url.isEmpty())
        return;
    Desktop::openUrl(url);
}
