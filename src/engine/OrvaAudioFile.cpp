// OrvaAudioFile: the tags of one file held as plain values, and the verified
// crash-safe save that writes them back.
#include "OrvaAudioFile.h"

#include "EngineFaults.h"
#include "EngineTypes.h"
#include "FileAccess.h"
#include "OverlayStream.h"
#include "SaveSteps.h"
#include "UndoJournal.h"
#include "platform/KQLog.h"
#include "platform/KQNotificationCenter.h"
#include "platform/TextEncodings.h"

#include <QFileInfo>
#include <QMutex>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Engine;

namespace {
std::atomic<quint64> gTextRevision{1};
void textsChanged() { gTextRevision.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

struct OrvaAudioFile::Private {
    QString path;
    Kind kind = Kind::Mpeg;
    QVariantMap info;
    Values readValues;        // as the file holds them (8-bit text as Latin-1)
    Values baseline;          // as the engine last set them (read or re-decoded)
    unsigned eightBit = 0;
    unsigned tags = 0;
    int id3v2Version = 0;
    // What the file is, as last read. The main thread reads these while a
    // save may be refreshing them: under textLock.
    AudioProps props;
    QString fileKind;
    QString tagVersion;
    int picturesOnDisk = 0;
    qint64 fileSize = 0;
    bool picturesLoaded = false;  // info's pictures entry is the truth
    // Digest of the pictures as they were read into info, so that a save can
    // tell the user's edit from a change someone else made on disk since.
    QByteArray picturesAsRead;
    // While a save writes the file, albumImg() answers these (the pictures
    // the save writes) instead of reading a file that is being written.
    bool saving = false;
    QList<OrvaPicture> picturesDuringSave;
    std::atomic<int> status{StatusSaved};
    bool encodingChanged = false;
    bool trackAuto = false;
    QString renameToken;
    QString dateFmt = QStringLiteral("yyyy-MM-dd");
    QString encodingId;
    bool stripApe = false;
    bool stripId3v1 = false;

    // The getters are hot (search, sort and the table read them for every
    // file), so the texts of `info` are mirrored in a flat array. The mirror
    // remembers the map it was built from by sharing its data: a caller still
    // holding dicReadInfo() who writes into it detaches the two, and the next
    // read rebuilds. The lock keeps a reader on the main thread safe from a
    // worker writing the same file.
    mutable QMutex textLock;
    mutable Values texts;
    mutable QVariantMap textsOf;
    mutable bool textsValid = false;

    void syncLocked() const
    {
        if (textsValid && info.isSharedWith(textsOf))
            return;
        bool differs = !textsValid;
        for (int i = 0; i < FieldCount; ++i) {
            QString v = info.value(fieldKey(i)).toString();
            if (v != texts[i]) {
                differs = true;
                texts[i] = std::move(v);
            }
        }
        textsOf = info;
        textsValid = true;
        if (differs)
            textsChanged();
    }
    QString value(int f) const
    {
        QMutexLocker guard(&textLock);
        syncLocked();
        return texts[f];
    }
    void setValue(int f, const QString &v)
    {
        QMutexLocker guard(&textLock);
        syncLocked();
        setValueLocked(f, v);
    }
    void setValueLocked(int f, const QString &v)
    {
        // Writing the same text again is no change: searches keep what they read.
        const QString old = textsValid ? texts[f] : info.value(fieldKey(f)).toString();
        if (old == v && (v.isEmpty() == !info.contains(fieldKey(f))))
            return;
        textsChanged();
        if (v.isEmpty())
            info.remove(fieldKey(f));
        else
            info.insert(fieldKey(f), v);
        if (textsValid) {
            texts[f] = v.isEmpty() ? QString() : v;
            textsOf = info;
        }
    }
    void invalidateTexts()
    {
        QMutexLocker guard(&textLock);
        textsValid = false;
        textsChanged();
    }
    Values current() const
    {
        Values v;
        for (int f = 0; f < FieldCount; ++f)
            v[f] = value(f);
        return v;
    }
    void adopt(const ReadState &st)
    {
        kind = st.kind;
        readValues = st.values;
        baseline = st.values;
        eightBit = st.eightBit;
        tags = st.tags;
        id3v2Version = st.id3v2Version;
        QMutexLocker guard(&textLock);
        props = st.props;
        fileKind = st.fileKind;
        tagVersion = st.tagVersion;
        picturesOnDisk = st.pictureCount;
        fileSize = st.fileSize;
        picturesLoaded = false;
        picturesAsRead.clear();
        info.clear();
        textsOf.clear();
        textsValid = false;
        for (int f = 0; f < FieldCount; ++f)
            setValueLocked(f, st.values[f]);
    }
    template <typename T>
    T locked(const T &field) const
    {
        QMutexLocker guard(&textLock);
        return field;
    }
    bool loadPictures()
    {
        if (picturesLoaded)
            return true;
        QList<OrvaPicture> pics;
        if (locked(picturesOnDisk) > 0) {
            QString error;
            if (!readPictures(path, pics, &error)) {
                KQLog(QStringLiteral("cannot read the pictures of %1: %2").arg(path, error));
                return false;
            }
        }
        {
            // A reader of the texts may be walking the map on another thread.
            QMutexLocker guard(&textLock);
            info.insert(picturesKey(), QVariant::fromValue(pics));
            picturesLoaded = true;
        }
        picturesAsRead = pictureDigest(pics, kind);
        return true;
    }
    PlanInput planInput() const
    {
        PlanInput in;
        in.now = current();
        in.readValues = readValues;
        {
            QMutexLocker guard(&textLock);
            in.picturesHeld = picturesLoaded;
            if (picturesLoaded)
                in.pictures = info.value(picturesKey()).value<QList<OrvaPicture>>();
        }
        in.picturesAsRead = picturesAsRead;
        in.stripApe = stripApe;
        in.stripId3v1 = stripId3v1;
        in.encodingId = encodingId;
        return in;
    }
    // The file now holds what was shown; start again from it. Fields not
    // edited show what the file holds, which another object of the same file
    // may have changed since this one read it; keeping the old text would
    // write it back at the next save.
    void adoptSaved(const WritePlan &plan, const Values &now, const ReadState &after)
    {
        Values shown = now;
        QMutexLocker guard(&textLock);
        syncLocked();
        for (int f = 0; f < FieldCount; ++f) {
            if (!(plan.changed >> f & 1u) && now[f] != after.values[f]) {
                setValueLocked(f, after.values[f]);
                shown[f] = after.values[f];
            }
        }
        readValues = after.values;
        baseline = shown;
        eightBit = after.eightBit;
        tags = after.tags;
        id3v2Version = after.id3v2Version;
        props = after.props;
        fileKind = after.fileKind;
        tagVersion = after.tagVersion;
        picturesOnDisk = after.pictureCount;
        fileSize = after.fileSize;
        if (picturesLoaded) {
            info.remove(picturesKey());
            picturesLoaded = false;
            picturesAsRead.clear();
        }
    }
};

OrvaAudioFile::OrvaAudioFile() : d(std::make_unique<Private>()) {}
OrvaAudioFile::~OrvaAudioFile() = default;
OrvaMpegAudioFile::OrvaMpegAudioFile() = default;

QString OrvaAudioFile::filePath() const { return d->path; }
void OrvaAudioFile::setFilePath(const QString &path)
{
    d->path = path;
    textsChanged();
}

quint64 OrvaAudioFile::textRevision() { return gTextRevision.load(std::memory_order_relaxed); }
QString OrvaAudioFile::fileName() const
{
    // Called for every row the table paints; QFileInfo would allocate each time.
    return d->path.mid(d->path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString OrvaAudioFile::title() const { return d->value(Title); }
void OrvaAudioFile::setTitle(const QString &v) { d->setValue(Title, v); }
QString OrvaAudioFile::artist() const { return d->value(Artist); }
void OrvaAudioFile::setArtist(const QString &v) { d->setValue(Artist, v); }
QString OrvaAudioFile::album() const { return d->value(Album); }
void OrvaAudioFile::setAlbum(const QString &v) { d->setValue(Album, v); }
QString OrvaAudioFile::albumArtist() const { return d->value(AlbumArtist); }
void OrvaAudioFile::setAlbumArtist(const QString &v) { d->setValue(AlbumArtist, v); }
QString OrvaAudioFile::composer() const { return d->value(Composer); }
void OrvaAudioFile::setComposer(const QString &v) { d->setValue(Composer, v); }
QString OrvaAudioFile::genre() const { return d->value(Genre); }
void OrvaAudioFile::setGenre(const QString &v) { d->setValue(Genre, v); }
QString OrvaAudioFile::date() const { return d->value(Date); }
void OrvaAudioFile::setDate(const QString &v) { d->setValue(Date, v); }
QString OrvaAudioFile::comment() const { return d->value(Comment); }
void OrvaAudioFile::setComment(const QString &v) { d->setValue(Comment, v); }
QString OrvaAudioFile::grouping() const { return d->value(Grouping); }
void OrvaAudioFile::setGrouping(const QString &v) { d->setValue(Grouping, v); }
QString OrvaAudioFile::publisher() const { return d->value(Publisher); }
void OrvaAudioFile::setPublisher(const QString &v) { d->setValue(Publisher, v); }
QString OrvaAudioFile::copyright() const { return d->value(Copyright); }
void OrvaAudioFile::setCopyright(const QString &v) { d->setValue(Copyright, v); }
QString OrvaAudioFile::lyric() const { return d->value(Lyric); }
void OrvaAudioFile::setLyric(const QString &v) { d->setValue(Lyric, v); }
QString OrvaAudioFile::track() const { return d->value(Track); }
void OrvaAudioFile::setTrack(const QString &v) { d->setValue(Track, v); }
QString OrvaAudioFile::discNumber() const { return d->value(DiscNumber); }
void OrvaAudioFile::setDiscNumber(const QString &v) { d->setValue(DiscNumber, v); }

QList<OrvaPicture> OrvaAudioFile::albumImg()
{
    {
        QMutexLocker guard(&d->textLock);
        if (d->picturesLoaded)
            return d->info.value(picturesKey()).value<QList<OrvaPicture>>();
        if (d->saving)
            return d->picturesDuringSave;
        if (d->picturesOnDisk == 0)
            return {};
    }
    // Not edited: read them from the file each time rather than keep every
    // file's artwork in memory.
    QList<OrvaPicture> pics;
    QString error;
    if (!readPictures(d->path, pics, &error))
        KQLog(QStringLiteral("cannot read the pictures of %1: %2").arg(d->path, error));
    return pics;
}

void OrvaAudioFile::setAlbumImg(const QList<OrvaPicture> &images)
{
    // Pictures given whole are an edit, compared with what the file holds
    // when it is saved: reading the file's own first (a megabyte a cover,
    // for every file an artwork is given to) would tell nothing more.
    QMutexLocker guard(&d->textLock);
    if (!d->picturesLoaded)
        d->picturesAsRead.clear();
    d->info.insert(picturesKey(), QVariant::fromValue(images));
    d->picturesLoaded = true;
}

double OrvaAudioFile::duration() const { return d->locked(d->props).lengthMs / 1000.0; }
int OrvaAudioFile::bitrate() const { return d->locked(d->props).bitrate; }
int OrvaAudioFile::sampleRate() const { return d->locked(d->props).sampleRate; }
int OrvaAudioFile::channels() const { return d->locked(d->props).channels; }
QString OrvaAudioFile::fileKind() const { return d->locked(d->fileKind); }
QString OrvaAudioFile::strTagVersion() const { return d->locked(d->tagVersion); }
qint64 OrvaAudioFile::fileSize() const { return d->locked(d->fileSize); }

int OrvaAudioFile::status() const { return d->status.load(); }
void OrvaAudioFile::setStatus(int status)
{
    d->status.store(status);
    KQNotificationCenter::defaultCenter()->postAudioItemStatusChange(this);
}
bool OrvaAudioFile::encodingChanged() const { return d->encodingChanged; }
void OrvaAudioFile::setEncodingChanged(bool v) { d->encodingChanged = v; }
bool OrvaAudioFile::bTrackNumAuto() const { return d->trackAuto; }
void OrvaAudioFile::setBTrackNumAuto(bool v) { d->trackAuto = v; }
QString OrvaAudioFile::renameTokenStr() const { return d->renameToken; }
void OrvaAudioFile::setRenameTokenStr(const QString &v) { d->renameToken = v; }
QString OrvaAudioFile::dateFmt() const { return d->dateFmt; }
void OrvaAudioFile::setDateFmt(const QString &v) { d->dateFmt = v; }

const QMap<QString, QString> &OrvaAudioFile::dicMap() const
{
    static const QMap<QString, QString> map = [] {
        QMap<QString, QString> m;
        for (int f = 0; f < FieldCount; ++f)
            m.insert(fieldName(f), fieldKey(f));
        m.insert(QStringLiteral("AlbumImg"), picturesKey());
        return m;
    }();
    return map;
}

QVariantMap &OrvaAudioFile::dicReadInfo()
{
    // A caller may change or remove the pictures entry in place, so it has to
    // hold the file's pictures from here on.
    d->loadPictures();
    d->invalidateTexts();
    return d->info;
}

const QVariantMap &OrvaAudioFile::dicReadInfo() const { return d->info; }

void OrvaAudioFile::setInfoValue(const QString &key, const QVariant &value)
{
    if (key == picturesKey()) {
        setAlbumImg(value.value<QList<OrvaPicture>>());
        return;
    }
    for (int f = 0; f < FieldCount; ++f) {
        if (key == fieldKey(f)) {
            d->setValue(f, value.toString());
            return;
        }
    }
    QMutexLocker guard(&d->textLock);
    d->info.insert(key, value);
}

void OrvaAudioFile::removeInfoValue(const QString &key)
{
    if (key == picturesKey()) {
        // As a removal from dicReadInfo(): no entry, and the file's pictures go.
        QMutexLocker guard(&d->textLock);
        if (!d->picturesLoaded)
            d->picturesAsRead.clear();
        d->info.remove(key);
        d->picturesLoaded = true;
        return;
    }
    for (int f = 0; f < FieldCount; ++f) {
        if (key == fieldKey(f)) {
            d->setValue(f, QString());
            return;
        }
    }
    QMutexLocker guard(&d->textLock);
    d->info.remove(key);
}

bool OrvaAudioFile::restoreFromLocal()
{
    ReadState st;
    QString error;
    if (!readFile(d->path, st, &error)) {
        KQLog(QStringLiteral("cannot read %1 again: %2").arg(d->path, error));
        return false;
    }
    d->adopt(st);
    d->encodingId.clear();
    return true;
}

QStringList OrvaAudioFile::convertToEncoding(const QString &encodingId, const QStringList &fields)
{
    QStringList invalid;
    if (encodingId.isEmpty())
        return invalid;
    d->encodingId = encodingId;
    for (int f = 0; f < FieldCount; ++f) {
        if (!fields.isEmpty() && !fields.contains(fieldName(f)))
            continue;
        const QString now = d->value(f);
        if (now != d->baseline[f])
            continue;  // edited since it was read: the user's text wins
        bool bad = false;
        const QString reread = TextEncodings::rereadLatin1(now, encodingId, &bad);
        if (bad) {
            invalid << fieldName(f);
            continue;  // not valid text in that encoding: keep what is shown
        }
        if (reread == now)
            continue;
        d->setValue(f, reread);
        d->baseline[f] = reread;
    }
    return invalid;
}

bool OrvaAudioFile::hasUnsavedEdits() const
{
    for (int f = 0; f < FieldCount; ++f)
        if (d->value(f) != d->readValues[f])
            return true;
    QMutexLocker guard(&d->textLock);
    if (!d->picturesLoaded)
        return false;
    const QList<OrvaPicture> held = d->info.value(picturesKey()).value<QList<OrvaPicture>>();
    return d->picturesAsRead.isEmpty() || pictureDigest(held, d->kind) != d->picturesAsRead;
}

bool OrvaAudioFile::hasChangesToWrite() const
{
    if (hasUnsavedEdits())
        return true;
    return d->kind == Kind::Mpeg && ((d->stripApe && (d->tags & TagApe)) || (d->stripId3v1 && (d->tags & TagId3v1)));
}

// ---------------------------------------------------------------- saving ----

struct OrvaSaveBatch::Private {
    struct Pending {
        OrvaAudioFile *file;
        QString path;
        FileIdentity before;
        QList<OverlayStream::Region> regions;
        WritePlan plan;
        Values now;
        ReadState after;
        QList<OrvaPicture> pictures;  // what albumImg() answers while the file is written
    };
    int capacity = 16;
    // The new bytes held: the journal keeps them and the old ones, in
    // memory while it is written, so covers that move with an edited title
    // (10 MiB each for some albums) end a batch early.
    static constexpr qint64 kMaxBytes = 32LL << 20;
    qint64 bytes = 0;
    QList<Pending> pending;
    QList<Result> done;  // written early (a file came again), handed out by the next commit()
    bool holdsPath(const QString &path) const
    {
        for (const auto &p : pending)
            if (p.path == path)
                return true;
        return false;
    }
    bool holdsInode(const FileIdentity &id) const
    {
        for (const auto &p : pending)
            if (p.before.sameInode(id))
                return true;
        return false;
    }
};

OrvaSaveBatch::OrvaSaveBatch(int capacity) : d(std::make_unique<Private>()) { d->capacity = qMax(1, capacity); }
OrvaSaveBatch::~OrvaSaveBatch() = default;
bool OrvaSaveBatch::isEmpty() const { return d->pending.isEmpty(); }
bool OrvaSaveBatch::isFull() const { return d->pending.size() >= d->capacity || d->bytes >= Private::kMaxBytes; }
bool OrvaSaveBatch::holds(const OrvaAudioFile *file) const
{
    for (const auto &p : d->pending)
        if (p.file == file)
            return true;
    return false;
}

QList<OrvaSaveBatch::Result> OrvaSaveBatch::commit()
{
    QList<Private::Pending> pending;
    pending.swap(d->pending);
    d->bytes = 0;
    QList<Result> results;
    results.swap(d->done);
    if (pending.isEmpty())
        return results;
    QList<Journal::FileWrite> writes;
    for (const auto &p : pending) {
        writes << Journal::FileWrite{p.path, p.before, p.regions};
        QMutexLocker guard(&p.file->d->textLock);
        p.file->d->saving = true;
        p.file->d->picturesDuringSave = p.pictures;
    }
    QList<Journal::Outcome> outcomes;
    QStringList errors;
    try {
        Journal::writeInPlaceBatch(writes, &outcomes, &errors);
    } catch (const std::exception &e) {
        outcomes = QList<Journal::Outcome>(pending.size(), Journal::Outcome::Failed);
        errors = QStringList(pending.size(), QStringLiteral("saving failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const auto &p = pending[i];
        {
            QMutexLocker guard(&p.file->d->textLock);
            p.file->d->saving = false;
            p.file->d->picturesDuringSave.clear();
        }
        Result r;
        r.file = p.file;
        if (outcomes[i] == Journal::Outcome::Written) {
            p.file->d->adoptSaved(p.plan, p.now, p.after);
            r.saved = true;
        } else if (outcomes[i] == Journal::Outcome::NoJournal) {
            // No journal to be had: saved on its own, which writes a new copy.
            KQLog(QStringLiteral("%1; %2 is saved on its own").arg(errors[i], p.path));
            r.saved = p.file->saveNew(p.path, &r.error);
        } else {
            r.error = errors[i];
        }
        results << r;
    }
    return results;
}

bool OrvaAudioFile::saveNew(const QString &target, QString *error, SaveMode mode, OrvaSaveBatch *batch)
{
    QString dummy;
    QString &err = error ? *error : dummy;
    err.clear();
    try {
        // A file the batch holds a save of already has that save written
        // first: this one reads what it wrote.
        if (batch) {
            const QFileInfo info(target);
            if (batch->holds(this) || batch->d->holdsPath(info.absoluteFilePath())
                || batch->d->holdsPath(info.canonicalFilePath()))
                batch->d->done += batch->commit();
        }
        // A save of this file that a crash cut short is undone first.
        Journal::recoverLeftovers();
        const QString src = d->path;
        QString why;
        struct stat srcStat {};
        const int srcFd = openRegular(src, O_RDONLY, &why, &srcStat);
        if (srcFd < 0) {
            err = why == QLatin1String("no such file") ? QStringLiteral("the file %1 no longer exists").arg(src)
                                                       : QStringLiteral("cannot read %1 before saving: %2").arg(src, why);
            return false;
        }
        struct Closer {
            int fd;
            ~Closer() { closeReplaced(fd); }
        } closer{srcFd};
        FileIdentity source = FileIdentity::of(srcStat);
        // The batch holds a save of this very file (another path, a hard
        // link): that one is written first, and this save reads what it wrote.
        if (batch && batch->d->holdsInode(source)) {
            batch->d->done += batch->commit();
            if (::fstat(srcFd, &srcStat) == 0)
                source = FileIdentity::of(srcStat);
        }

        // A link is followed: the file it points to is written, the link stays.
        const QFileInfo linkInfo(target);
        const QString dst = QFileInfo(linkInfo.isSymLink() && linkInfo.exists() ? linkInfo.canonicalFilePath() : target)
                                .absoluteFilePath();
        struct stat dstStat {};
        const bool dstExists = ::lstat(QFile::encodeName(dst).constData(), &dstStat) == 0;
        if (dstExists && !S_ISREG(dstStat.st_mode)) {
            err = QStringLiteral("%1 is not a regular file").arg(dst);
            return false;
        }
        const bool sameFile = dstExists && FileIdentity::of(dstStat).sameInode(source);
        if (mode == SaveMode::NewFileOnly && dstExists) {
            err = QStringLiteral("cannot put the new file at %1: something else is there now").arg(dst);
            return false;
        }

        // What the file holds now, including what the engine does not edit,
        // read through the descriptor the save writes from. TagLib then saves
        // into memory with what it read (not reading the file a second
        // time), and the result is read back from there and checked before
        // anything on disk changes.
        OverlayStream edited(srcFd, source.size, src);
        ReadState base;
        ReadOptions full;
        full.withOthers = true;
        full.withPictures = true;
        const PlanInput input = d->planInput();
        WritePlan plan;
        bool nothingToDo = false;
        QString stopped;  // why the save ends before anything is written
        unsigned written = 0;
        QByteArray baseTail;
        // While the file is written, the main thread shows the pictures
        // being written rather than read a file half-way through a write.
        struct SaveEnd {
            Private *d;
            ~SaveEnd()
            {
                QMutexLocker guard(&d->textLock);
                d->saving = false;
                d->picturesDuringSave.clear();
            }
        } saveEnd{d.get()};
        const auto edit = [&](TagLib::File &file, const ReadState &read) {
            QString refusal;
            if (!makeWritePlan(input, read, &plan, &refusal)) {
                stopped = QStringLiteral("%1 was left untouched: %2").arg(src, refusal);
                return;
            }
            const bool anythingToWrite = planWritesAnything(plan);
            if (!anythingToWrite && sameFile) {
                nothingToDo = true;  // the file already holds every value
                return;
            }
            if (anythingToWrite) {
                const QString unsafe = unsafeToRewrite(edited, read.kind, read);
                if (!unsafe.isEmpty()) {
                    stopped = QStringLiteral("%1 was left untouched: %2").arg(src, unsafe);
                    return;
                }
            }
            baseTail = audioTail(edited, read.kind);  // before the save changes what the stream answers
            {
                QMutexLocker guard(&d->textLock);
                d->saving = true;
                d->picturesDuringSave = plan.picturesChanged ? plan.pictures : read.pictures;
            }
            if (ENGINE_FAULT(Write)) {
                stopped = QStringLiteral("TagLib could not write the tags");
                return;
            }
            if (anythingToWrite && !writeFile(file, edited, plan, &written, &stopped) && stopped.isEmpty())
                stopped = QStringLiteral("TagLib could not write the tags");
        };
        if (!readStream(edited, src, base, &why, full, edit)) {
            err = QStringLiteral("cannot read %1 before saving: %2").arg(src, why);
            return false;
        }
        if (nothingToDo)
            return true;
        if (!stopped.isEmpty()) {
            err = stopped;
            return false;
        }
        ReadState after;
        if (!readStream(edited, src, after, &why, full)) {
            err = QStringLiteral("the saved tags cannot be read back (%1); %2 was left untouched").arg(why, src);
            return false;
        }
        const QStringList problems =
            verifyWritten(base, plan, written, after, baseTail, audioTail(edited, base.kind));
        if (!problems.isEmpty()) {
            err = QStringLiteral("%1 was left untouched, because %2").arg(src, problems.join(QStringLiteral(", ")));
            return false;
        }

        if (batch && sameFile && edited.sameShape()) {
            // Written later with the batch's other files, behind one journal.
            ENGINE_STEP(BeforeWrite, dst);
            OrvaSaveBatch::Private::Pending p{this, dst, source, edited.changedRegions(), plan, input.now, after,
                                              plan.picturesChanged ? plan.pictures : base.pictures};
            if (p.regions.isEmpty()) {
                d->adoptSaved(plan, input.now, after);  // every byte is as it should be already
                return true;
            }
            for (const auto &g : std::as_const(p.regions))
                batch->d->bytes += g.bytes.size();
            batch->d->pending << p;
            return true;
        }
        WriteTarget where;
        where.path = dst;
        where.isSource = sameFile;
        where.placement = mode == SaveMode::NewFileOnly ? Placement::NoReplace : Placement::Replace;
        if (!writeResult(where, srcFd, source, edited, &err))
            return false;
        if (sameFile)
            d->adoptSaved(plan, input.now, after);
        return true;
    } catch (const std::exception &e) {
        err = QStringLiteral("saving %1 failed: %2").arg(d->path, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        err = QStringLiteral("saving %1 failed").arg(d->path);
    }
    return false;
}

void OrvaMpegAudioFile::setStripAPE(bool strip) { d->stripApe = strip; }
void OrvaMpegAudioFile::setStripID3V1(bool strip) { d->stripId3v1 = strip; }
bool OrvaMpegAudioFile::stripAPE() const { return d->stripApe; }
bool OrvaMpegAudioFile::stripID3V1() const { return d->stripId3v1; }

void OrvaAudioFileMgr::recoverInterruptedSaves() { Journal::recoverLeftovers(); }

OrvaAudioFilePtr OrvaAudioFileMgr::createAudioFileWithPath(const QString &path, bool dumpImmediately, QString *error)
{
    Q_UNUSED(dumpImmediately);
    QString reason;
    try {
        ReadState st;
        if (readFile(path, st, &reason)) {
            OrvaAudioFilePtr file(st.kind == Kind::Mpeg ? new OrvaMpegAudioFile : new OrvaAudioFile);
            file->d->path = path;
            file->d->adopt(st);
            return file;
        }
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason.clear();
    }
    if (reason.isEmpty())
        reason = QStringLiteral("the file could not be read");
    KQLog(QStringLiteral("cannot open %1: %2").arg(path, reason));
    if (error)
        *error = reason;
    return nullptr;
}

const QStringList &OrvaAudioFileMgr::audioExtensions() { return Engine::audioExtensions(); }
