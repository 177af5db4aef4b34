#pragma once
// One audio file and its tags, as the rest of Velmora sees it. The engine
// (OrvaAudioFileMgr) makes these; nothing outside src/engine/ includes TagLib.
//
// Text tags live in dicReadInfo(), keyed by the engine keys that dicMap()
// gives for each field name ("Title" ... "Copyright", "Track", "DiscNumber",
// "Lyric", "AlbumImg"). A setter equals storing under dicMap()[field];
// removing the entry drops the tag at the next save.
//
// Threads: an object is made on the loading thread and then changed by one
// thread at a time (main, save, rename, download). While saveNew() runs on
// one thread, any other thread may call the getters (the text tags,
// albumImg(), the audio properties, fileKind(), strTagVersion(), fileSize(),
// status(), filePath(), fileName() and the const dicReadInfo() through the
// getters) and sees the file as it was before the save or as it is after it;
// albumImg() then answers the pictures being written and does not read the
// file. Setters (setInfoValue() and removeInfoValue() among them), the
// non-const dicReadInfo(), setFilePath(), restoreFromLocal(),
// convertToEncoding() and saveNew() itself must not run on another thread
// during a save of the same object. No TagLib object or file handle stays
// open between calls.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

// One embedded picture, kept as the bytes stored in the file.
struct OrvaPicture {
    QByteArray data;        // encoded image (JPEG, PNG ...)
    QString mimeType;       // "image/jpeg", "image/png" ...
    int pictureType = 3;    // ID3/FLAC picture type; 3 = front cover
    QString description;
    bool operator==(const OrvaPicture &o) const
    {
        return data == o.data && mimeType == o.mimeType && pictureType == o.pictureType && description == o.description;
    }
};
Q_DECLARE_METATYPE(OrvaPicture)
Q_DECLARE_METATYPE(QList<OrvaPicture>)

class OrvaAudioFile {
public:
    enum Status { StatusSaved = 0, StatusModified = 1, StatusMissing = 2, StatusNone = 3 };

    virtual ~OrvaAudioFile();

    QString filePath() const;
    void setFilePath(const QString &path);  // after a rename moved the file
    QString fileName() const;               // last component, with extension

    // Text tags. An absent tag reads as the empty text.
    QString title() const;        void setTitle(const QString &v);
    QString artist() const;       void setArtist(const QString &v);
    QString album() const;        void setAlbum(const QString &v);
    QString albumArtist() const;  void setAlbumArtist(const QString &v);
    QString composer() const;     void setComposer(const QString &v);
    QString genre() const;        void setGenre(const QString &v);
    QString date() const;         void setDate(const QString &v);
    QString comment() const;      void setComment(const QString &v);
    QString grouping() const;     void setGrouping(const QString &v);
    QString publisher() const;    void setPublisher(const QString &v);
    QString copyright() const;    void setCopyright(const QString &v);
    QString lyric() const;        void setLyric(const QString &v);
    QString track() const;        void setTrack(const QString &v);       // "5" or "5/12"
    QString discNumber() const;   void setDiscNumber(const QString &v);  // "1/2"

    // Pictures in file order, read from the file while they are not edited.
    QList<OrvaPicture> albumImg();
    // Held from here on and written at the next save (unless the file holds
    // them already). The file's own pictures are not read for it.
    void setAlbumImg(const QList<OrvaPicture> &images);

    // Audio properties, read when the file was opened.
    double duration() const;     // seconds
    int bitrate() const;         // kbit/s
    int sampleRate() const;      // Hz
    int channels() const;
    QString fileKind() const;        // "MPEG-1 Layer 3", "FLAC", "MPEG-4 AAC" ...
    QString strTagVersion() const;   // "ID3v2.4, ID3v1", "Xiph Comment" ...
    qint64 fileSize() const;         // bytes on disk when opened

    // Kept for the application.
    int status() const;
    void setStatus(int status);  // posts KQAudioItemStatusChangeNotification with this file
    bool encodingChanged() const;  void setEncodingChanged(bool v);
    bool bTrackNumAuto() const;    void setBTrackNumAuto(bool v);
    QString renameTokenStr() const; void setRenameTokenStr(const QString &v);
    QString dateFmt() const;       void setDateFmt(const QString &v);

    // Grows whenever the text of any file changes (a setter, a write into
    // dicReadInfo(), a re-read, a new path): callers that keep texts of many
    // files, such as the library's search, know when to read them again.
    static quint64 textRevision();

    // Field name -> engine key (the same for every file of a kind).
    const QMap<QString, QString> &dicMap() const;
    // Engine key -> value (QString, or QList<OrvaPicture> under the AlbumImg key).
    // The non-const form reads the file's pictures into the map first (so that
    // they can be changed or removed in place); prefer the getters for reading.
    // Getting it counts as a text change; later writes into a map still held
    // are seen by the getters, and count again when a getter first sees them.
    QVariantMap &dicReadInfo();
    const QVariantMap &dicReadInfo() const;
    // One entry of dicReadInfo() set or removed without reading the file's
    // pictures first, so that giving a text to many files costs no picture
    // reads: a text under a field's key (empty removes it), a
    // QList<OrvaPicture> under the pictures key (shared, not copied).
    void setInfoValue(const QString &key, const QVariant &value);
    void removeInfoValue(const QString &key);

    // Drops every edit and reads the tags from disk again. False when the file
    // cannot be read any more (the object then keeps what it holds).
    bool restoreFromLocal();

    // Text read as if it were ISO Latin-1 is read again in this legacy
    // encoding (an identifier of TextEncodings), by the same rule as the
    // display (TextEncodings::rereadLatin1), so that a save writes what the
    // editor shows. Only the named fields ("Title", "Artist" ...; none named:
    // every text field); values edited since reading are kept. 8-bit text
    // written later (ID3v1) is encoded in it. Returns the names of the fields
    // whose text is not valid in the encoding: they stay as they are.
    QStringList convertToEncoding(const QString &encodingId, const QStringList &fields = {});

    // Text or pictures differ from what the file held when last read: the
    // user's edits, whatever the status says.
    bool hasUnsavedEdits() const;
    // A save at filePath() would write something: edits, or a tag that the
    // strip settings drop. Without, such a save leaves the file as it is.
    bool hasChangesToWrite() const;

    enum class SaveMode {
        Replace,      // write at `path` whatever is there (the file itself, or a file to replace)
        NewFileOnly,  // `path` is a new file; fails if anything is (or appears) there
    };
    // Writes the file with all its tags at `path`: filePath, an existing file
    // to replace by this one, or a new file (an exported copy) built from this
    // file in one pass. The result is read back and checked in memory before
    // anything on disk changes. Crash-safe: on failure the file at `path` is
    // byte-identical to before (after a crash, once Velmora next reads it),
    // `error` says what failed, and the object keeps its edits.
    // When the new tags fit where the old ones are, only the changed bytes are
    // written over the file, behind an undo journal: every hard link sees the
    // new tags, permissions and extended attributes are untouched. Otherwise
    // a new copy is written beside it and renamed over it (keeping owner,
    // permissions and extended attributes): a symbolic link is followed and
    // kept, other hard links keep the contents from before the save.
    // With a batch, a save whose new tags fit is checked as always but its
    // bytes wait in the batch, to be written with the other files' behind
    // one journal by OrvaSaveBatch::commit(); saveNew() then answers true
    // and batch->holds(this) tells that the save is still to be written.
    bool saveNew(const QString &path, QString *error, SaveMode mode = SaveMode::Replace,
                 class OrvaSaveBatch *batch = nullptr);

protected:
    OrvaAudioFile();
    friend class OrvaAudioFileMgr;
    friend class OrvaSaveBatch;
    struct Private;
    std::unique_ptr<Private> d;
};

// MP3 files: which extra tags to drop when writing (set just before a save).
class OrvaMpegAudioFile : public OrvaAudioFile {
public:
    void setStripAPE(bool strip);
    void setStripID3V1(bool strip);
    bool stripAPE() const;
    bool stripID3V1() const;

private:
    friend class OrvaAudioFileMgr;
    OrvaMpegAudioFile();
};

using OrvaAudioFilePtr = std::shared_ptr<OrvaAudioFile>;

// In-place saves of several files that share one undo journal and its flush
// (one flush to disk fewer per file): a crash or a failure leaves every file
// with its old tags or all its new ones. Files are written only by commit();
// the objects must outlive it. One thread at a time uses a batch.
class OrvaSaveBatch {
public:
    explicit OrvaSaveBatch(int capacity = 16);
    ~OrvaSaveBatch();  // saves not committed are dropped: their files keep their old tags
    OrvaSaveBatch(const OrvaSaveBatch &) = delete;
    OrvaSaveBatch &operator=(const OrvaSaveBatch &) = delete;

    bool holds(const OrvaAudioFile *file) const;
    bool isEmpty() const;
    // At its capacity of files, or holding 32 MiB of new bytes (its journal
    // holds them twice, old and new, in memory while it is written).
    bool isFull() const;

    struct Result {
        OrvaAudioFile *file = nullptr;
        bool saved = false;
        QString error;  // when not saved: what failed (the file is as it was, the edits kept)
    };
    // Writes every save held, in the order they came; one result each.
    QList<Result> commit();

private:
    friend class OrvaAudioFile;
    struct Private;
    std::unique_ptr<Private> d;
};

class OrvaAudioFileMgr {
public:
    // Opens the file and reads all its tags; nullptr (and a log line with the
    // reason, also put in `error` when given) when it is not readable audio.
    // Only regular files are opened (read-only, never waiting on a pipe or
    // device); a save of the file that a crash cut short is undone first.
    // `dumpImmediately` is accepted for callers; tags are always read at once.
    static OrvaAudioFilePtr createAudioFileWithPath(const QString &path, bool dumpImmediately = true,
                                                    QString *error = nullptr);
    // The file name extensions (without the dot, lower case) of the files the
    // engine reads: what folder scans gather and open dialogs offer.
    static const QStringList &audioExtensions();
    // Undoes every in-place write that a crash (of this or another Velmora
    // process) left half-done. Reading any file does this as well; the
    // application and velmora-tags also do it when they start.
    static void recoverInterruptedSaves();
};
