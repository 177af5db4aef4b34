/*
 * Shows the tags of one audio file in a form and writes edits back to its file object while the
 * user types. flushWithAudioItem fills the fields. A typed change or a list pick then marks the
 * file modified and passes the whole form to serializeToAudioItem, which does nothing for a file
 * not so marked. The tick boxes hold choices for many files, which getApplyAllItems turns into
 * entries. Track and disc share a record of the tag as loaded and the two texts it was split into,
 * so an untouched number can keep its original wording. Filling fields from code raises none of
 * the edit signals connected here, so loading a file does not count as editing it.
 */
#include "editing/KQEditorViewController.h"

#include <QCheckBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "editing/EditorRules.h"
#include "library/KQLibraryViewController.h"
#include "library/KQMainWndHub.h"
#include "platform/L10n.h"
#include "support/GlobalFun.h"

void KQComboBox::hidePopup()
{
    // Emitted before the base call, so the popup is still open when a listener runs; a listener
    // that needs it closed has to wait, as comboBoxWillDismiss does.
    emit popupWillDismiss();
    QComboBox::hidePopup();
}

KQEditorViewController::KQEditorViewController(QWidget *parent) : KQBaseTabItemViewCtl(parent)
{
    setObjectName(QStringLiteral("KQEditorViewController"));
    // Has to come first: the calls after it dereference the widgets it creates.
    buildUi();
    refreshUseFlnChkState();
    clearEdittingFields();
    setFieldsEnabled(false);
}

KQEditorViewController::~KQEditorViewController()
{
    // The base class hides the combo boxes as it closes, which dismisses an
    // open popup; by then this object is gone and must not hear of it.
    for (KQComboBox *c : findChildren<KQComboBox *>())
        disconnect(c, nullptr, this, nullptr);
}

void KQEditorViewController::buildUi()
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);

    auto lineEdit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        // textEdited fires for typing but not for setText, which keeps flushWithAudioItem from
        // marking a file modified just by showing it.
        connect(e, &QLineEdit::textEdited, this, [this, e] { controlTextDidChange(e); });
        return e;
    };
    auto combo = [this](const char *name) {
        auto *c = new KQComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        // The combo box itself is passed on, not its inner line edit, because controlTextDidChange
        // compares the sender with cmbTrackNum.
        connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c] { controlTextDidChange(c); });
        // activated reports a user's pick, even of the entry already current, and stays quiet when
        // code fills the list or sets the text.
        connect(c, &QComboBox::activated, this, [this, c] {
            // The flag first: the pick is written at once, with its numbering.
            if (c == cmbTrackNum)
                increaseTrackDown();
            comboBoxSelectionDidChange(c);
        });
        connect(c, &KQComboBox::popupWillDismiss, this, [this, c] { comboBoxWillDismiss(c); });
        return c;
    };
    const QString applyAll = L10n::text("Apply to all");
    const QString applyAllTip = L10n::text("edit_apply_all_tip");
    auto applyBox = [this, &applyAll, &applyAllTip](const char *name) {
        auto *b = new QCheckBox(applyAll, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(applyAllTip);
        // clicked, unlike toggled, ignores setChecked, so unticking the boxes from code does not
        // run saveAllChkDown.
        connect(b, &QCheckBox::clicked, this, &KQBaseTabItemViewCtl::saveAllChkDown);
        return b;
    };

    lblTitle = lineEdit("lblTitle");
    lblArtist = lineEdit("lblArtist");
    lblAlbum = lineEdit("lblAlbum");
    lblAlbumArtist = lineEdit("lblAlbumArtist");
    lblComposer = lineEdit("lblComposer");
    cmbGenre = combo("cmbGenre");
    lblDate = lineEdit("lblDate");
    cmbTrackNum = combo("cmbTrackNum");
    lblTotalTrack = lineEdit("lblTotalTrack");
    lblDiscNum = lineEdit("lblDiscNum");
    lblDiscTotal = lineEdit("lblDiscTotal");
    lblGrouping = lineEdit("lblGrouping");
    lblPublisher = lineEdit("lblPublisher");
    lblCopyright = lineEdit("lblCopyright");
    lblDescription = lineEdit("lblDescription");

    chkTitle = applyBox("chkTitle");
    chkArtist = applyBox("chkArtist");
    chkAlbum = applyBox("chkAlbum");
    chkAlbumArtist = applyBox("chkAlbumArtist");
    chkComposer = applyBox("chkComposer");
    chkGenre = applyBox("chkGenre");
    chkDate = applyBox("chkDate");
    chkTotalTracks = applyBox("chkTotalTracks");
    chkDiscNumber = applyBox("chkDiscNumber");
    chkGrouping = applyBox("chkGrouping");
    chkPublisher = applyBox("chkPublisher");
    chkCopyright = applyBox("chkCopyright");
    chkDescription = applyBox("chkDescription");
    // These two boxes replace the shared tip because they cover different things: the track box
    // hands on the total alone, the disc box number and total together.
    chkTotalTracks->setToolTip(L10n::text("edit_apply_total_tip"));
    chkDiscNumber->setToolTip(L10n::text("edit_apply_disc_tip"));

    chkUserFilename = new QCheckBox(L10n::text("edit_use_filename"), this);
    chkUserFilename->setObjectName(QStringLiteral("chkUserFilename"));
    chkUserFilename->setToolTip(L10n::text("Use file name for all Titles in library"));
    connect(chkUserFilename, &QCheckBox::clicked, this, &KQEditorViewController::useFileNameDown);

    // Lists of the two combo boxes.
    cmbGenre->addItems(EditorRules::id3v1Genres());
    cmbGenre->setMaxVisibleItems(15);
    // The default inline completion would put letters the user did not type into the field; a
    // popup leaves the text alone until a suggestion is picked. The completer exists because
    // combo() made the box editable.
    cmbGenre->completer()->setCompletionMode(QCompleter::PopupCompletion);
    cmbGenre->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    // increaseTrackDown recognises automatic numbering by this same localized text, so both places
    // must use the same key.
    cmbTrackNum->addItem(L10n::text("IncreaseTrackNum"));
    cmbTrackNum->addItems({QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")});
    // With the default completer, typing "0" would be completed to "01" from the list.
    cmbTrackNum->setCompleter(nullptr);
    cmbTrackNum->setMinimumContentsLength(6);
    cmbTrackNum->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    // Number and total of track and disc line up under each other.
    const int numberWidth = std::max(cmbTrackNum->sizeHint().width(), 96);
    // The width was measured after the entries were added, since the size hint depends on them. A
    // hint of 80 gives 96, a hint of 130 stays 130.
    cmbTrackNum->setFixedWidth(numberWidth);
    lblDiscNum->setFixedWidth(numberWidth);
    lblDate->setFixedWidth(numberWidth);
    lblTotalTrack->setFixedWidth(64);
    lblDiscTotal->setFixedWidth(64);
    lblTotalTrack->setToolTip(L10n::text("edit_track_total_tip"));
    lblDiscTotal->setToolTip(L10n::text("edit_disc_total_tip"));

    // The title box changes its caption with chkUserFilename: reserve room for
    // the longer one so the fields do not jump.
    int boxWidth = 0;
    for (const char *key : {"Apply to all", "Use file name for all Titles"}) {
        chkTitle->setText(L10n::text(key));
        boxWidth = std::max(boxWidth, chkTitle->sizeHint().width());
    }
    // The measuring loop leaves its last caption on the box; the constructor's call to
    // refreshUseFlnChkState puts the right one back.
    chkTitle->setMinimumWidth(boxWidth);

    int row = 0;
    auto addLabel = [this, grid](const char *key, int r) {
        auto *l = new QLabel(L10n::text(key), this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        mRowLabels.append(l);
        grid->addWidget(l, r, 0);
        return l;
    };
    // Uses and advances the shared row counter, so the order of the calls is the order on screen.
    // Rows built by hand further down must advance it themselves.
    auto addRow = [&](const char *key, QWidget *field, QCheckBox *box) {
        addLabel(key, row)->setBuddy(field);
        grid->addWidget(field, row, 1);
        grid->addWidget(box, row, 2);
        ++row;
    };
    // The returned layout has no parent yet; grid->addLayout takes ownership of it. The closing
    // stretch keeps both fields at the left edge.
    auto pair = [this](QWidget *first, QLineEdit *second) {
        auto *h = new QHBoxLayout;
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        h->addWidget(first);
        auto *slash = new QLabel(QStringLiteral("/"), this);
        h->addWidget(slash);
        h->addWidget(second);
        h->addStretch(1);
        return h;
    };

    addRow("edit_title", lblTitle, chkTitle);
    // Spans the field and tick box columns and takes a row of its own: title is row 0, this is row
    // 1, artist starts at row 2.
    grid->addWidget(chkUserFilename, row++, 1, 1, 2);
    addRow("edit_artist", lblArtist, chkArtist);
    addRow("edit_album", lblAlbum, chkAlbum);
    addRow("edit_album_artist", lblAlbumArtist, chkAlbumArtist);
    addRow("edit_composer", lblComposer, chkComposer);
    addRow("edit_genre", cmbGenre, chkGenre);
    {
        auto *h = new QHBoxLayout;
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(lblDate);
        h->addStretch(1);
        addLabel("edit_year", row)->setBuddy(lblDate);
        grid->addLayout(h, row, 1);
        grid->addWidget(chkDate, row++, 2);
    }
    addLabel("edit_track", row)->setBuddy(cmbTrackNum);
    grid->addLayout(pair(cmbTrackNum, lblTotalTrack), row, 1);
    grid->addWidget(chkTotalTracks, row++, 2);
    addLabel("edit_disc", row)->setBuddy(lblDiscNum);
    grid->addLayout(pair(lblDiscNum, lblDiscTotal), row, 1);
    grid->addWidget(chkDiscNumber, row++, 2);
    addRow("edit_grouping", lblGrouping, chkGrouping);
    addRow("edit_publisher", lblPublisher, chkPublisher);
    addRow("edit_copyright", lblCopyright, chkCopyright);
    addRow("edit_comment", lblDescription, chkDescription);
    // row is now one past the last used row (14, after rows 0 to 13), so this empty row takes the
    // spare height and the fields stay together at the top.
    grid->setRowStretch(row, 1);
}

// chkUserFilename is included, so unticking the whole list can change what the caption of chkTitle
// should say; unCheckAllButtons refreshes it for that reason.
QList<QCheckBox *> KQEditorViewController::allCheckButtons() const
{
    return {chkTitle, chkArtist,      chkAlbum,      chkGenre,    chkPublisher,   chkCopyright, chkDescription,
            chkDate,  chkTotalTracks, chkDiscNumber, chkGrouping, chkAlbumArtist, chkComposer,  chkUserFilename};
}

// Line edits only. The genre and track combo boxes are of another type, and callers that clear or
// enable the form handle them separately.
QList<QLineEdit *> KQEditorViewController::allTextFields() const
{
    return {lblTitle,      lblArtist,  lblAlbum,     lblPublisher, lblCopyright,   lblDescription, lblDate,
            lblTotalTrack, lblDiscNum, lblDiscTotal, lblGrouping,  lblAlbumArtist, lblComposer};
}

void KQEditorViewController::setFieldsEnabled(bool enabled)
{
    // Without a file there is nothing the typing could go into.
    for (QLineEdit *e : allTextFields())
        e->setEnabled(enabled);
    cmbGenre->setEnabled(enabled);
    cmbTrackNum->setEnabled(enabled);
}

// The result is more than display text: serializeToAudioItem takes the fields as they stand, so
// after an edit the converted text is what goes into the file object.
QString KQEditorViewController::reencoded(const QString &text) const
{
    return GlobalFun::convertStringToGEncoding(text);
}

// When there is a library its selection counts, even if that is null; the file shown here is used
// only when no library can be reached.
OrvaAudioFilePtr KQEditorViewController::selectedItem() const
{
    KQLibraryViewController *lib = mainCtl() ? mainCtl()->libViewCtl() : nullptr;
    return lib ? lib->selectedItem() : audioFile();
}

void KQEditorViewController::flushWithAudioItem(const OrvaAudioFilePtr &file)
{
    KQBaseTabItemViewCtl::flushWithAudioItem(file);
    if (!file) {
        clearEdittingFields();
        setFieldsEnabled(false);
        return;
    }
    setFieldsEnabled(true);
    lblTitle->setText(reencoded(file->title()));
    lblArtist->setText(reencoded(file->artist()));
    lblAlbum->setText(reencoded(file->album()));
    cmbGenre->setEditText(reencoded(file->genre()));
    lblPublisher->setText(reencoded(file->publisher()));
    lblCopyright->setText(reencoded(file->copyright()));
    lblDescription->setText(reencoded(file->comment()));
    lblDate->setText(reencoded(file->date()));
    lblGrouping->setText(file->grouping());
    lblAlbumArtist->setText(reencoded(file->albumArtist()));
    lblComposer->setText(reencoded(file->composer()));
    // setText leaves the cursor at the end, which would scroll a long text so that its beginning
    // is hidden.
    for (QLineEdit *e : allTextFields())
        e->setCursorPosition(0);
    flushTrackNumber(file);
    flushDiscNumber(file);
    // Ticks belong to the file they were set on; carried over, they would offer this file's values
    // for all the others.
    unCheckAllButtons();
    flushInterfaceChkButtons();
}

// Keeps the raw tag and its split halves from one single read, so keepsStoredNumber can later tell
// whether the fields were touched. A null file leaves all of them empty.
void KQEditorViewController::flushTrackNumber(const OrvaAudioFilePtr &file)
{
    mShownTrack.tag = file ? file->track() : QString();
    mShownTrack.fields = EditorRules::splitNumberPair(mShownTrack.tag);
    cmbTrackNum->setEditText(mShownTrack.fields.number);
    lblTotalTrack->setText(mShownTrack.fields.total);
}

void KQEditorViewController::flushDiscNumber(const OrvaAudioFilePtr &file)
{
    mShownDisc.tag = file ? file->discNumber() : QString();
    mShownDisc.fields = EditorRules::splitNumberPair(mShownDisc.tag);
    lblDiscNum->setText(mShownDisc.fields.number);
    lblDiscTotal->setText(mShownDisc.fields.total);
}

// The file must be the one on show, as the remembered texts say nothing about another. Changing
// either field gives up the stored text for both halves: with "A1" loaded, typing a total of 12
// makes the caller compose the whole number anew.
bool KQEditorViewController::keepsStoredNumber(const OrvaAudioFilePtr &file, const ShownNumber &shown,
                                               const QString &number, const QString &total) const
{
    // Editing the title must not turn a track "A1" into "00" or drop "1/2/3":
    // while both fields still show what the tag gave them, the tag stays.
    return file == audioFile() && number == shown.fields.number && total == shown.fields.total &&
           !EditorRules::numberTextSurvives(shown.tag);
}

// Writes the whole form, not just the edited field. Callers set StatusModified first, otherwise
// the call returns without writing.
void KQEditorViewController::serializeToAudioItem()
{
    const OrvaAudioFilePtr file = audioFile();
    if (!file || file->status() != OrvaAudioFile::StatusModified)
        return;
    file->setTitle(lblTitle->text());
    file->setArtist(lblArtist->text());
    file->setAlbum(lblAlbum->text());
    file->setGenre(cmbGenre->currentText());
    file->setPublisher(lblPublisher->text());
    file->setCopyright(lblCopyright->text());
    file->setComment(lblDescription->text());
    file->setDate(lblDate->text());
    file->setGrouping(lblGrouping->text());
    saveTrackNumber(file);
    saveDiscNumber(file);
    file->setAlbumArtist(lblAlbumArtist->text());
    file->setComposer(lblComposer->text());
}

// With automatic numbering the file's place in the shown list supplies the number, while the total
// still comes from its field. The number therefore depends on the current filter and order: the
// same file can get another one after either changes.
void KQEditorViewController::saveTrackNumber(const OrvaAudioFilePtr &file)
{
    if (!file)
        return;
    std::optional<int> position;
    if (file->bTrackNumAuto()) {
        KQLibraryViewController *lib = mainCtl() ? mainCtl()->libViewCtl() : nullptr;
        const OrvaAudioFileList *items = lib ? lib->filteredItems() : nullptr;
        // Without a library or a list this is -1 too, so that case ends in the same early return
        // as a file that is not shown.
        const qsizetype at = items ? items->indexOf(file) : -1;
        // Not among the shown files (hidden by the keyword): no position to
        // number by, and the choice's text is no number, so the track stays
        // as it is, as the save run leaves it.
        if (at < 0)
            return;
        // List indexes start at 0 and tracks at 1: the file at index 2 becomes track 3.
        position = int(at) + 1;
    }
    const QString number = cmbTrackNum->currentText();
    const QString total = lblTotalTrack->text();
    // Automatic numbering skips this test, since it has to write the position whatever the tag
    // held before.
    if (!file->bTrackNumAuto() && keepsStoredNumber(file, mShownTrack, number, total))
        return;
    file->setTrack(EditorRules::composeNumber(number, total, position));
}

void KQEditorViewController::saveDiscNumber(const OrvaAudioFilePtr &file)
{
    if (!file)
        return;
    if (keepsStoredNumber(file, mShownDisc, lblDiscNum->text(), lblDiscTotal->text()))
        return;
    file->setDiscNumber(EditorRules::composeNumber(lblDiscNum->text(), lblDiscTotal->text()));
}

// Returns one entry for each ticked box, pairing the key under "MapKey" with the field's text
// under "String". A ticked box over an empty field still yields an entry, with an empty text. The
// order is that of the calls below, not that of the ticking.
QList<ApplyAllEntry> KQEditorViewController::getApplyAllItems()
{
    QList<ApplyAllEntry> items;
    auto add = [&items](QCheckBox *box, const char *key, const QString &value) {
        if (box->isChecked())
            items.append(
                ApplyAllEntry{{QStringLiteral("MapKey"), QLatin1String(key)}, {QStringLiteral("String"), value}});
    };
    add(chkArtist, "Artist", lblArtist->text());
    add(chkAlbum, "Album", lblAlbum->text());
    add(chkDate, "Date", lblDate->text());
    add(chkGenre, "Genre", cmbGenre->currentText());
    add(chkPublisher, "Publisher", lblPublisher->text());
    add(chkCopyright, "Copyright", lblCopyright->text());
    add(chkDescription, "Comment", lblDescription->text());
    add(chkAlbumArtist, "AlbumArtist", lblAlbumArtist->text());
    add(chkComposer, "Composer", lblComposer->text());
    if (chkTitle->isChecked()) {
        // Title carries an extra flag, because the text here is the title of the shown file alone,
        // whereas a file name differs from file to file.
        items.append(ApplyAllEntry{{QStringLiteral("MapKey"), QStringLiteral("Title")},
                                   {QStringLiteral("String"), lblTitle->text()},
                                   {QStringLiteral("UseFilename"), chkUserFilename->isChecked()}});
    }
    // Just the total is handed on; the track number belongs to the single file.
    add(chkTotalTracks, "TotalTrack", lblTotalTrack->text());
    if (chkDiscNumber->isChecked()) {
        const OrvaAudioFilePtr file = audioFile();
        QString disc;
        if (file) {
            // Saved first and then read back, so the entry carries exactly what the shown file
            // holds, including a stored text that keepsStoredNumber preserved. This writes to the
            // file object even if it is not marked modified.
            saveDiscNumber(file);
            disc = file->discNumber();
        } else {
            disc = EditorRules::composeNumber(lblDiscNum->text(), lblDiscTotal->text());
        }
        add(chkDiscNumber, "DiscNumber", disc);
    }
    add(chkGrouping, "Grouping", lblGrouping->text());
    return items;
}

// After this getApplyAllItems returns an empty list until the user ticks again, so the same values
// are not handed out a second time. The fields keep their text.
void KQEditorViewController::somethingAfterSave() { unCheckAllButtons(); }

void KQEditorViewController::unCheckAllButtons()
{
    for (QCheckBox *b : allCheckButtons())
        b->setChecked(false);
    // setChecked does not emit clicked, so useFileNameDown does not run and the title box's
    // caption has to be renewed here.
    refreshUseFlnChkState();
}

void KQEditorViewController::clearEdittingFields()
{
    unCheckAllButtons();
    for (QLineEdit *e : allTextFields())
        e->clear();
    cmbGenre->setEditText(QString());
    cmbTrackNum->setEditText(QString());
    // The remembered numbers go together with the fields, so nothing of the previous file is left
    // to compare with.
    mShownTrack = {};
    mShownDisc = {};
    flushInterfaceChkButtons();
}

// Changes only whether the boxes can be clicked; a ticked box that gets disabled stays ticked and
// still counts in getApplyAllItems.
void KQEditorViewController::setChkBtnEnabled(bool enabled)
{
    for (QCheckBox *b : allCheckButtons())
        b->setEnabled(enabled);
}

// The boxes act on the files now shown, so they need a list with at least one entry; a missing
// hub, library or list counts as empty.
void KQEditorViewController::flushInterfaceChkButtons()
{
    KQLibraryViewController *lib = mainCtl() ? mainCtl()->libViewCtl() : nullptr;
    const OrvaAudioFileList *items = lib ? lib->filteredItems() : nullptr;
    setChkBtnEnabled(items && !items->isEmpty());
}

// Derives caption and tip from the box's present state, so it can be called at any time and must
// be called after code changes that state.
void KQEditorViewController::refreshUseFlnChkState()
{
    if (chkUserFilename->isChecked()) {
        chkTitle->setText(L10n::text("Use file name for all Titles"));
        chkTitle->setToolTip(L10n::text("Use file name for all Titles in library"));
    } else {
        chkTitle->setText(L10n::text("Apply to all"));
        chkTitle->setToolTip(L10n::text("Apply current Title to all files in library"));
    }
}

void KQEditorViewController::useFileNameDown()
{
    const OrvaAudioFilePtr item = selectedItem();
    if (!item)
        return;
    refreshUseFlnChkState();
    // Unticking goes back to the title as it is shown, i.e. re-encoded like
    // every other field, so merely toggling the box does not look like an edit.
    const QString text = chkUserFilename->isChecked() ? EditorRules::fileNameWithoutExtension(item->fileName())
                                                      : reencoded(item->title());
    // If the title already reads the same, the file's status is left alone. Otherwise setText
    // raises no textEdited, so the status has to be set here by hand.
    if (text != lblTitle->text()) {
        lblTitle->setText(text);
        lblTitle->setCursorPosition(0);
        // Marked only: the write-back takes the title, and unticking before it
        // brings the file's own title back.
        item->setStatus(OrvaAudioFile::StatusModified);
    }
}

void KQEditorViewController::increaseTrackDown()
{
    const OrvaAudioFilePtr file = audioFile();
    if (!file)
        return;
    // Recomputed from the text each time, so picking the entry turns numbering on and typing "5"
    // turns it off again.
    file->setBTrackNumAuto(cmbTrackNum->currentText().contains(L10n::text("IncreaseTrackNum"), Qt::CaseInsensitive));
}

void KQEditorViewController::controlTextDidChange(QObject *control)
{
    // The tick means that the title equals the file name. Once typing makes them differ it is
    // removed; an edit that ends in the same text keeps it.
    if (control == lblTitle && chkUserFilename->isChecked()) {
        const OrvaAudioFilePtr item = selectedItem();
        if (!item || lblTitle->text() != EditorRules::fileNameWithoutExtension(item->fileName())) {
            chkUserFilename->setChecked(false);
            refreshUseFlnChkState();
        }
    }
    flushInterfaceChkButtons();
    // Must run before serializeToAudioItem, because saveTrackNumber reads the flag set here to
    // choose between position and typed number.
    if (control == cmbTrackNum)
        increaseTrackDown();
    const OrvaAudioFilePtr file = audioFile();
    if (!file)
        return;
    // Set before the write, which returns at once for a file that is not marked modified.
    file->setStatus(OrvaAudioFile::StatusModified);
    serializeToAudioItem();
}

// The argument is unused because the whole form is written, whichever combo box changed.
void KQEditorViewController::comboBoxSelectionDidChange(QObject *)
{
    const OrvaAudioFilePtr file = audioFile();
    if (!file)
        return;
    file->setStatus(OrvaAudioFile::StatusModified);
    // Written now rather than at the next write-back, as typed text is.
    serializeToAudioItem();
}

void KQEditorViewController::comboBoxWillDismiss(QObject *)
{
    // The signal arrives before the popup closes, so the refresh waits 200 ms. With this object as
    // context, the pending call is dropped if the object is destroyed first.
    QTimer::singleShot(200, this, [this] { flushInterfaceChkButtons(); });
}
