#pragma once
// Private to src/engine: the stream TagLib reads and saves through. It never
// writes the file: every write, insert and removal is recorded in memory as a
// list of pieces (ranges of the file, or new bytes), and reads answer the
// recorded bytes laid over the file. A save is then read back through it
// before anything on disk changes, and written out as few bytes in place
// (when nothing moved) or as one pass into a new copy.
#include <QByteArray>
#include <QList>
#include <QString>

#include <taglib/tiostream.h>

#include <vector>

namespace Engine {

class OverlayStream : public TagLib::IOStream {
public:
    // Over the open file `fd` (not owned), `size` bytes long. `name` is what
    // TagLib shows in its messages.
    OverlayStream(int fd, qint64 size, const QString &name, bool readOnly = false);

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector &data) override;
    void insert(const TagLib::ByteVector &data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return m_readOnly; }
    bool isOpen() const override { return m_fd >= 0; }
    void seek(long offset, Position p = Beginning) override;
    void clear() override {}
    long tell() const override { return long(m_pos); }
    long length() override { return long(m_total); }
    void truncate(long length) override;

    qint64 size() const { return m_total; }
    qint64 originalSize() const { return m_fileSize; }
    // A read of the file failed; what TagLib saw may be incomplete.
    bool readFailed() const { return m_readFailed; }
    bool modified() const { return m_modified; }
    // The length is the same and every byte of the file is still where it
    // was: the new content differs from the file only in overwritten bytes.
    bool sameShape() const;

    struct Region {
        qint64 offset = 0;
        QByteArray bytes;  // the new bytes
    };
    // For sameShape(): the ranges whose bytes differ from the file, in order;
    // ranges less than `mergeGap` apart are joined.
    QList<Region> changedRegions(qint64 mergeGap = 64) const;

    // `len` bytes of the new content at `pos` (fewer at the end).
    QByteArray read(qint64 pos, qint64 len) const;

    // Writes the new content from `from` up to `to` (-1: its end) into `out`
    // at the same offsets. Bytes kept from the file are read from `source` at
    // `sourceBase` + their offset in the file: the file itself, or a copy of
    // it (when `out` is the file).
    bool writeTo(int out, int source, qint64 sourceBase, const QString &what, QString *error, qint64 from = 0,
                 qint64 to = -1) const;

private:
    struct Piece {
        qint64 len = 0;
        qint64 from = 0;  // offset in the file, or in the blob
        int blob = -1;    // -1: bytes of the file
    };
    size_t splitAt(qint64 pos);
    void replace(qint64 start, qint64 removeLen, const QByteArray &data);
    void readFile(qint64 pos, qint64 len, char *out) const;
    // `len` bytes of the new content at `pos`, all within it.
    void readInto(qint64 pos, qint64 len, char *out) const;

    int m_fd;
    qint64 m_fileSize;
    QByteArray m_name;
    bool m_readOnly;
    std::vector<Piece> m_pieces;
    std::vector<QByteArray> m_blobs;
    // The piece the last write made and where that write ended, so that a
    // write going on from there grows it (-1: none).
    size_t m_lastPiece = 0;
    qint64 m_lastEnd = -1;
    qint64 m_total = 0;
    qint64 m_pos = 0;
    bool m_modified = false;
    mutable bool m_readFailed = false;
    // Read-ahead: TagLib reads small blocks one after the other.
    mutable QByteArray m_cache;
    mutable qint64 m_cacheStart = -1;
};

}  // namespace Engine
