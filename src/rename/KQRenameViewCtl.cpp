#include "rename/KQRenameViewCtl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "platform/Alert.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "rename/RenameKeys.h"
#include "rename/RenameNaming.h"
#include "rename/RenameTokenEngine.h"

KQRenameViewCtl::KQRenameViewCtl(QWidget *parent) : KQBaseTabItemViewCtl(parent)
{
    setObjectName(QStringLiteral("KQRenameViewCtl"));
    loadView();
}

KQRenameViewCtl::~KQRenameViewCtl()
{
    // The fields outlive this part of the panel while its children go.
    _tokenField->setDelegate(nullptr);
    _preTokenField->setDelegate(nullptr);
}

QString KQRenameViewCtl::getDestNameWithTokenString(const QString &pattern, const OrvaAudioFilePtr &file)
{
    return RenameTokenEngine::getDestNameWithTokenString(pattern, file);
}

int KQRenameViewCtl::getRenameTypeByStr(const QString &text) { return RenameTokenEngine::getRenameTypeByStr(text); }

bool KQRenameViewCtl::isTagTokenField(const QString &text) const { return RenameTokenEngine::isTagTokenField(text); }

void KQRenameViewCtl::loadView()
{
    _tokenField = new TokenField(this);
    _tokenField->setObjectName(QStringLiteral("tokenField"));
    _tokenField->setDelegate(this);
    _tokenField->setToolTip(L10n::text("rename_pattern_tip"));
    _preTokenField = new TokenField(this);
    _preTokenField->setObjectName(QStringLiteral("preTokenField"));
    _preTokenField->setEditable(false);
    _preTokenField->setDelegate(this);
    _preTokenField->setPieces(RenameTokenEngine::tokenTexts());
    _preTokenField->setToolTip(L10n::text("rename_palette_tip"));

    _lblPreview = new QLabel(this);
    _lblPreview->setObjectName(QStringLiteral("lblPreview"));
    _lblPreview->setTextFormat(Qt::PlainText);
    _lblPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _lblPreview->setWordWrap(true);
    QFont bold = _lblPreview->font();
    bold.setBold(true);
    _lblPreview->setFont(bold);
    _lblWarning = new QLabel(this);
    _lblWarning->setObjectName(QStringLiteral("lblWarning"));
    _lblWarning->setTextFormat(Qt::PlainText);
    _lblWarning->setWordWrap(true);
    QPalette warn = _lblWarning->palette();
    warn.setColor(QPalette::WindowText, QColor(0xb0, 0x4a, 0x00));
    _lblWarning->setPalette(warn);
    _lblWarning->clear();

    _chkEnabled = new QCheckBox(L10n::text("rename_enable"), this);
    _chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    _chkEnabled->setChecked(true);
    _chkApplyall = new QCheckBox(L10n::text("Apply to all"), this);
    _chkApplyall->setObjectName(QStringLiteral("chkApplyall"));

    auto *patternLabel = new QLabel(L10n::text("rename_pattern_label"), this);
    patternLabel->setBuddy(_tokenField);
    auto *paletteLabel = new QLabel(L10n::text("rename_palette_label"), this);
    paletteLabel->setContentsMargins(0, 5, 0, 0);  // level with the first line of tokens
    auto *previewLabel = new QLabel(L10n::text("rename_preview_label"), this);

    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->addWidget(patternLabel, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(_tokenField, 0, 1);
    grid->addWidget(paletteLabel, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(_preTokenField, 1, 1);
    grid->addWidget(previewLabel, 2, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(_lblPreview, 2, 1);
    grid->addWidget(_lblWarning, 3, 1);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(_chkEnabled);
    boxes->addWidget(_chkApplyall);
    boxes->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(grid);
    layout->addLayout(boxes);
    layout->addStretch(1);

    // The date menu of the two date tokens.
    mDateMenu = new QMenu(QStringLiteral("set Menu"), this);
    mDateMenu->setObjectName(QStringLiteral("dateMenu"));
    QFont menuFont = QApplication::font();
    menuFont.setPointSize(12);
    mDateMenu->setFont(menuFont);
    for (const QString &pattern : RenameTokenEngine::datePatterns()) {
        QAction *a = mDateMenu->addAction(pattern);
        a->setCheckable(true);
        a->setData(pattern);  // the title may gain a shortcut mark on some desktops
    }

    connect(_tokenField, &TokenField::editingBegan, this, &KQRenameViewCtl::tokenFieldBeganEditing);
    connect(_tokenField, &TokenField::textChanged, this, &KQRenameViewCtl::tokenFieldChanged);
    connect(_preTokenField, &TokenField::pieceDoubleClicked, this, &KQRenameViewCtl::paletteDoubleClicked);
    connect(_chkEnabled, &QCheckBox::clicked, this, &KQRenameViewCtl::chkEnableDown);
    connect(mDateMenu, &QMenu::triggered, this, &KQRenameViewCtl::dateMenuClicked);
}

QMenu *KQRenameViewCtl::dateMenu()
{
    const QString stored = Preferences::shared().stringValue(RenameKeys::kLastRenameDateStyle);
    for (QAction *a : mDateMenu->actions())
        a->setChecked(!stored.isEmpty() && a->data().toString() == stored);
    return mDateMenu;
}

QString KQRenameViewCtl::patternForFile(const OrvaAudioFilePtr &file) const
{
    QString pattern = file ? file->renameTokenStr() : QString();
    if (pattern.isEmpty()) {
        const QVariant stored = Preferences::shared().value(RenameKeys::kLastRenameToken);
        if (stored.typeId() == QMetaType::QString || stored.typeId() == QMetaType::QByteArray)
            pattern = stored.toString();
    }
    if (pattern.isEmpty())
        pattern = RenameTokenEngine::defaultPattern();
    return RenameTokenEngine::patternInRunningLanguage(pattern);
}

void KQRenameViewCtl::flushWithAudioItem(const OrvaAudioFilePtr &file)
{
    KQBaseTabItemViewCtl::flushWithAudioItem(file);
    _lblPreview->setText(file ? file->fileName() : QString());
    _tokenField->setStringValue(patternForFile(file));
    flushPreview();
}

void KQRenameViewCtl::setDestinationFolder(const QString &folder)
{
    mDestinationFolder = folder;
    flushPreview();
}

void KQRenameViewCtl::flushPreview()
{
    const OrvaAudioFilePtr file = audioFile();
    if (!file) {
        _lblPreview->clear();
        _lblWarning->clear();
        return;
    }
    const QString built = RenameTokenEngine::getDestNameWithTokenString(_tokenField->stringValue(), file);
    const RenameNaming::Plan plan = RenameNaming::planRename(built, file->filePath(), mDestinationFolder);
    _lblPreview->setText(plan.name);
    switch (plan.outcome) {
    case RenameNaming::Plan::SkipEmpty: _lblWarning->setText(L10n::text("rename_warning_empty")); break;
    case RenameNaming::Plan::SkipUnusable:
        _lblPreview->setText(built);
        _lblWarning->setText(L10n::text("rename_warning_unusable"));
        break;
    case RenameNaming::Plan::SkipSame: _lblWarning->setText(L10n::text("rename_warning_same")); break;
    case RenameNaming::Plan::Rename:
        _lblWarning->setText(plan.shortened ? L10n::text("rename_warning_shortened") : QString());
        break;
    }
}

void KQRenameViewCtl::serializeToAudioItem()
{
    if (const OrvaAudioFilePtr file = audioFile())
        file->setRenameTokenStr(_tokenField->stringValue());
}

QList<ApplyAllEntry> KQRenameViewCtl::getApplyAllItems()
{
    serializeToAudioItem();
    const OrvaAudioFilePtr file = audioFile();
    if (!file || !_chkEnabled->isChecked() || !_chkApplyall->isChecked() || file->renameTokenStr().isEmpty())
        return {};
    return {ApplyAllEntry{{QStringLiteral("MapKey"), QStringLiteral("RenameToken")},
                          {QStringLiteral("String"), file->renameTokenStr()}}};
}

void KQRenameViewCtl::somethingAfterSave()
{
    _chkEnabled->setChecked(false);
    _chkApplyall->setChecked(false);
    flushPreview();
}

void KQRenameViewCtl::setAllControlState(bool enabled)
{
    setEditorControlState(enabled);
    _chkEnabled->setEnabled(enabled);
}

void KQRenameViewCtl::setEditorControlState(bool enabled)
{
    _tokenField->setEnabled(enabled);
    _preTokenField->setEnabled(enabled);
    _chkApplyall->setEnabled(enabled);
}

void KQRenameViewCtl::chkEnableDown() { flushPreview(); }

void KQRenameViewCtl::dateMenuClicked(QAction *item)
{
    if (!item)
        return;
    const QString pattern = item->data().isValid() ? item->data().toString() : item->text();
    if (const OrvaAudioFilePtr file = audioFile())
        file->setDateFmt(pattern);
    flushPreview();
    Preferences::shared().setValue(RenameKeys::kLastRenameDateStyle, pattern);
}

void KQRenameViewCtl::tokenFieldBeganEditing()
{
    KQLog(QStringLiteral("token will change : %1").arg(_tokenField->stringValue()));
}

void KQRenameViewCtl::tokenFieldChanged()
{
    KQLog(QStringLiteral("token changed : %1").arg(_tokenField->stringValue()));
    if (!audioFile())
        return;
    if (_tokenField->stringValue().isEmpty()) {
        AlertRequest request;
        request.title = QStringLiteral("Alert");
        request.message = L10n::text("alert_rename_format_empty");
        request.buttons = {L10n::text("OK")};
        request.parent = window();
        Alert::run(request);
        _tokenField->setStringValue(RenameTokenEngine::tokenText(RenameTokenEngine::Filename));
    }
    flushPreview();
    Preferences::shared().setValue(RenameKeys::kLastRenameToken, _tokenField->stringValue());
}

void KQRenameViewCtl::paletteDoubleClicked(int index)
{
    const QStringList tokens = _preTokenField->pieces();
    if (index < 0 || index >= tokens.size() || !_tokenField->isEnabled())
        return;
    const int gap = _tokenField->cursorPosition() + (_tokenField->editingText().isEmpty() ? 0 : 1);
    _tokenField->insertPieces({tokens.at(index)}, gap);
}

// --- token field delegate -------------------------------------------------------

QStringList KQRenameViewCtl::tokenFieldShouldAddObjects(TokenField *, const QStringList &pieces, int) { return pieces; }

TokenFieldDelegate::TokenStyle KQRenameViewCtl::tokenFieldStyleForRepresentedObject(TokenField *, const QString &piece)
{
    return isTagTokenField(piece) ? RoundedStyle : PlainTextStyle;
}

bool KQRenameViewCtl::tokenFieldHasMenuForRepresentedObject(TokenField *field, const QString &piece)
{
    if (field != _tokenField)
        return false;  // the palette only hands out tokens
    const int type = getRenameTypeByStr(piece);
    return type == RenameTokenEngine::DateCreated || type == RenameTokenEngine::DateModified;
}

QMenu *KQRenameViewCtl::tokenFieldMenuForRepresentedObject(TokenField *field, const QString &piece)
{
    return tokenFieldHasMenuForRepresentedObject(field, piece) ? dateMenu() : nullptr;
}
