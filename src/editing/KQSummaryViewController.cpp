#include "editing/KQSummaryViewController.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "editing/EditorRules.h"
#include "platform/Desktop.h"
#include "platform/L10n.h"
#include "support/GlobalFun.h"

namespace {
constexpr int kImageSide = 112;

QString dateText(const QDateTime &when)
{
    return when.isValid() ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}
}  // namespace

KQSummaryViewController::KQSummaryViewController(QWidget *parent) : KQBaseTabItemViewCtl(parent)
{
    setObjectName(QStringLiteral("KQSummaryViewController"));
    buildUi();
    flushWithAudioItem(nullptr);
}

KQSummaryViewController::~KQSummaryViewController() = default;

void KQSummaryViewController::buildUi()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 12);
    outer->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    _imgView = new QLabel(this);
    _imgView->setObjectName(QStringLiteral("_imgView"));
    _imgView->setFixedSize(kImageSide, kImageSide);
    _imgView->setAlignment(Qt::AlignCenter);
    _imgView->setFrameShape(QFrame::StyledPanel);
    top->addWidget(_imgView, 0, Qt::AlignTop);
    _lblSummary = new QLabel(this);
    _lblSummary->setObjectName(QStringLiteral("_lblSummary"));
    _lblSummary->setWordWrap(true);
    _lblSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont headingFont = _lblSummary->font();
    headingFont.setBold(true);
    _lblSummary->setFont(headingFont);
    top->addWidget(_lblSummary, 1);
    outer->addLayout(top);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(6);
    auto field = [this, form](QLabel *&label, const char *name, const char *key) {
        label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(L10n::text(key), label);
    };
    field(_lblTagVer, "_lblTagVer", "sum_tag_version");
    field(_lblKind, "_lblKind", "sum_kind");
    field(_lblSize, "_lblSize", "sum_size");
    field(_lblChannels, "_lblChannels", "sum_channels");
    field(_lblBitrate, "_lblBitrate", "sum_bitrate");
    field(_lblSamplerate, "_lblSamplerate", "sum_samplerate");
    field(_lblDateCreated, "_lblDateCreated", "sum_created");
    field(_lblDateModifield, "_lblDateModifield", "sum_modified");
    field(_lblFilePath, "_lblFilePath", "sum_path");
    _lblFilePath->setWordWrap(true);
    outer->addLayout(form);

    btnReveal = new QPushButton(L10n::text("sum_reveal"), this);
    btnReveal->setObjectName(QStringLiteral("btnReveal"));
    connect(btnReveal, &QPushButton::clicked, this, &KQSummaryViewController::revealFinderDown);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnReveal);
    outer->addStretch(1);
    outer->addLayout(buttons);
}

QList<QLabel *> KQSummaryViewController::textFields() const
{
    return {_lblSummary, _lblTagVer,     _lblKind,        _lblSize,          _lblChannels,
            _lblBitrate, _lblSamplerate, _lblDateCreated, _lblDateModifield, _lblFilePath};
}

void KQSummaryViewController::flushWithAudioItem(const OrvaAudioFilePtr &file)
{
    KQBaseTabItemViewCtl::flushWithAudioItem(file);
    btnReveal->setEnabled(bool(file));
    if (!file) {
        for (QLabel *l : textFields())
            l->clear();
        _imgView->clear();
        return;
    }
    _lblSummary->setText(EditorRules::summaryHeading(
        GlobalFun::convertStringToGEncoding(file->title()), GlobalFun::getTimeStringBySecond(file->duration()),
        GlobalFun::convertStringToGEncoding(file->album()), GlobalFun::convertStringToGEncoding(file->artist())));
    _lblTagVer->setText(file->strTagVersion());
    _lblKind->setText(file->fileKind());

    // The file as it is on disk now (a save may have changed it since it was opened).
    const QFileInfo info(file->filePath());
    _lblSize->setText(EditorRules::sizeText(info.exists() ? info.size() : 0));
    _lblBitrate->setText(QString::asprintf("%d Kbps", file->bitrate()));
    _lblSamplerate->setText(QString::asprintf("%d Hz", file->sampleRate()));
    _lblDateCreated->setText(info.exists() ? dateText(info.birthTime()) : QString());
    _lblDateModifield->setText(info.exists() ? dateText(info.lastModified()) : QString());
    _lblChannels->setText(L10n::text(EditorRules::channelsKey(file->channels())));

    const QList<OrvaPicture> images = file->albumImg();
    QPixmap pixmap;
    if (!images.isEmpty() && pixmap.loadFromData(images.first().data)) {
        _imgView->setPixmap(
            pixmap.scaled(_imgView->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        _imgView->clear();
    }
    _lblFilePath->setText(file->filePath());
}

void KQSummaryViewController::revealFinderDown()
{
    const OrvaAudioFilePtr file = audioFile();
    if (!file || file->filePath().isEmpty())
        return;
    Desktop::revealFile(file->filePath());
}
