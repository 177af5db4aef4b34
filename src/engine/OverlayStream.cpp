// The in-memory overlay TagLib saves into: a piece table over the file.
#include "OverlayStream.h"

#include "FileAccess.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace Engine {

namespace {
constexpr qint64 kCacheSize = 64 * 1024;
}

OverlayStream::OverlayStream(int fd, qint64 size, const QString &name, bool readOnly)
    : m_fd(fd), m_fileSize(size), m_name(name.toLocal8Bit()), m_readOnly(readOnly), m_total(size)
{
    if (size > 0)
        m_pieces.push_back(Piece{size, 0, -1});
}

TagLib::FileName OverlayStream::name() const { return m_name.constData(); }

void OverlayStream::readFile(qint64 pos, qint64 len, char *out) const
{
    if (len >= kCacheSize) {
        if (!readFully(m_fd, out, len, pos)) {
            m_readFailed = true;
            std::memset(out, 0, size_t(len));
        }
        return;
    }
    if (m_cacheStart < 0 || pos < m_cacheStart || pos + len > m_cacheStart + m_cache.size()) {
        const qint64 start = pos & ~qint64(4095);
        const qint64 want = qMin(kCacheSize, m_fileSize - start);
        m_cache.resize(qsizetype(want));
        if (!readFully(m_fd, m_cache.data(), want, start)) {
            m_readFailed = true;
            m_cacheStart = -1;
            std::memset(out, 0, size_t(len));
            return;
        }
        m_cacheStart = start;
    }
    std::memcpy(out, m_cache.constData() + (pos - m_cacheStart), size_t(len));
}

QByteArray OverlayStream::read(qint64 pos, qint64 len) const
{
    if (pos < 0 || pos >= m_total || len <= 0)
        return {};
    len = qMin(len, m_total - pos);
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    readInto(pos, len, out.data());
    return out;
}

void OverlayStream::readInto(qint64 pos, qint64 len, char *dst) const
{
    qint64 at = 0;  // start of the current piece in the new content
    for (const Piece &p : m_pieces) {
        if (len == 0)
            break;
        if (pos >= at + p.len) {
            at += p.len;
            continue;
        }
        const qint64 inPiece = pos - at;
        const qint64 n = qMin(len, p.len - inPiece);
        if (p.blob < 0)
            readFile(p.from + inPiece, n, dst);
        else
            std::memcpy(dst, m_blobs[size_t(p.blob)].constData() + p.from + inPiece, size_t(n));
        dst += n;
        pos += n;
        len -= n;
        at += p.len;
    }
}

TagLib::ByteVector OverlayStream::readBlock(unsigned long length)
{
    // Straight into TagLib's buffer: it reads many small blocks.
    if (m_pos < 0 || m_pos >= m_total || length == 0)
        return TagLib::ByteVector();
    const qint64 len = qMin(qint64(length), m_total - m_pos);
    TagLib::ByteVector bytes(unsigned(len), '\0');
    readInto(m_pos, len, bytes.data());
    m_pos += len;
    return bytes;
}

size_t OverlayStream::splitAt(qint64 pos)
{
    qint64 at = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        Piece &p = m_pieces[i];
        if (pos == at)
            return i;
        if (pos < at + p.len) {
            const qint64 head = pos - at;
            Piece tail{p.len - head, p.from + head, p.blob};
            p.len = head;
            m_pieces.insert(m_pieces.begin() + qsizetype(i) + 1, tail);
            return i + 1;
        }
        at += p.len;
    }
    return m_pieces.size();
}

void OverlayStream::replace(qint64 start, qint64 removeLen, const QByteArray &data)
{
    // TagLib rewrites tables entry by entry (an MP4 file's chunk offsets: a
    // 4-byte write each, 100,000 of them in a long audiobook). A write that
    // goes on where the last one ended grows that one's bytes instead of
    // adding a piece, so that such a save stays linear, not quadratic.
    if (start == m_lastEnd && removeLen == data.size() && !data.isEmpty() && m_lastPiece + 1 < m_pieces.size()
        && m_pieces[m_lastPiece].blob >= 0 && m_pieces[m_lastPiece + 1].len >= removeLen) {
        Piece &last = m_pieces[m_lastPiece];
        QByteArray &blob = m_blobs[size_t(last.blob)];
        if (last.from + last.len == blob.size()) {
            blob.append(data);
            last.len += data.size();
            Piece &next = m_pieces[m_lastPiece + 1];
            next.from += removeLen;
            next.len -= removeLen;
            if (next.len == 0)
                m_pieces.erase(m_pieces.begin() + qsizetype(m_lastPiece) + 1);
            m_lastEnd += data.size();
            m_modified = true;
            return;
        }
    }
    m_lastEnd = -1;
    if (start > m_total) {
        // Writing past the end leaves zeros in between, as a file would.
        m_blobs.push_back(QByteArray(qsizetype(start - m_total), '\0'));
        m_pieces.push_back(Piece{start - m_total, 0, int(m_blobs.size() - 1)});
        m_total = start;
    }
    removeLen = qBound<qint64>(0, removeLen, m_total - start);
    const size_t first = splitAt(start);
    const size_t last = splitAt(start + removeLen);
    m_pieces.erase(m_pieces.begin() + qsizetype(first), m_pieces.begin() + qsizetype(last));
    if (!data.isEmpty()) {
        m_blobs.push_back(data);
        m_pieces.insert(m_pieces.begin() + qsizetype(first), Piece{data.size(), 0, int(m_blobs.size() - 1)});
        m_lastPiece = first;
        m_lastEnd = start + data.size();
    }
    m_total += data.size() - removeLen;
    m_modified = true;
}

void OverlayStream::writeBlock(const TagLib::ByteVector &data)
{
    if (m_readOnly)
        return;
    const QByteArray bytes(data.data(), qsizetype(data.size()));
    replace(m_pos, bytes.size(), bytes);
    m_pos += bytes.size();
}

void OverlayStream::insert(const TagLib::ByteVector &data, unsigned long start, unsigned long replaceLen)
{
    if (m_readOnly)
        return;
    replace(qint64(start), qint64(replaceLen), QByteArray(data.data(), qsizetype(data.size())));
    m_pos = qint64(start) + data.size();
}

void OverlayStream::removeBlock(unsigned long start, unsigned long length)
{
    if (m_readOnly)
        return;
    replace(qint64(start), qint64(length), QByteArray());
    m_pos = m_total;
}

void OverlayStream::seek(long offset, Position p)
{
    // A seek before the start (or one that overflows) fails and leaves the
    // position where it was, as on a file. TagLib seeks to an atom's offset
    // plus its length; a 64-bit length near the maximum wraps that negative,
    // and going to the start instead had TagLib parse the same atoms again
    // and again until memory ran out.
    const qint64 base = p == Beginning ? 0 : p == Current ? m_pos : m_total;
    qint64 to = 0;
    if (__builtin_add_overflow(base, qint64(offset), &to) || to < 0)
        return;
    m_pos = to;
}

void OverlayStream::truncate(long length)
{
    if (m_readOnly || length < 0)
        return;
    if (length >= m_total)
        replace(length, 0, QByteArray());  // extends with zeros
    else
        replace(length, m_total - length, QByteArray());
}

bool OverlayStream::sameShape() const
{
    if (m_total != m_fileSize)
        return false;
    qint64 at = 0;
    for (const Piece &p : m_pieces) {
        if (p.blob < 0 && p.from != at)
            return false;
        at += p.len;
    }
    return true;
}

QList<OverlayStream::Region> OverlayStream::changedRegions(qint64 mergeGap) const
{
    // Ranges of new bytes that differ from the file, joined as they are found;
    // the bytes of each are read once at the end. (Reading a joined range
    // again at every join made a tag whose bytes mostly changed, as when a
    // cover is replaced, quadratic: 1.6 s for a 4 MB cover.)
    QList<QPair<qint64, qint64>> ranges;  // start, end
    QByteArray theirs;
    qint64 at = 0;
    for (const Piece &p : m_pieces) {
        if (p.blob >= 0) {
            const char *mine = m_blobs[size_t(p.blob)].constData() + p.from;
            theirs.resize(qsizetype(p.len));
            readFile(at, p.len, theirs.data());
            const char *file = theirs.constData();
            qint64 i = 0;
            while (i < p.len) {
                if (mine[i] == file[i]) {
                    ++i;
                    continue;
                }
                qint64 j = i + 1;
                while (j < p.len && mine[j] != file[j])
                    ++j;
                if (!ranges.isEmpty() && at + i - ranges.last().second <= mergeGap)
                    ranges.last().second = at + j;
                else
                    ranges.append({at + i, at + j});
                i = j;
            }
        }
        at += p.len;
    }
    QList<Region> out;
    out.reserve(ranges.size());
    for (const auto &r : ranges)
        out.append(Region{r.first, read(r.first, r.second - r.first)});
    return out;
}

bool OverlayStream::writeTo(int out, int source, qint64 sourceBase, const QString &what, QString *error, qint64 from,
                            qint64 to) const
{
    if (to < 0 || to > m_total)
        to = m_total;
    qint64 at = 0;
    for (const Piece &p : m_pieces) {
        const qint64 start = qMax(at, from), end = qMin(at + p.len, to);
        if (start < end) {
            const qint64 inPiece = start - at, n = end - start;
            if (p.blob < 0) {
                if (!copyRange(source, sourceBase + p.from + inPiece, out, start, n, what, error))
                    return false;
            } else if (!writeFully(out, m_blobs[size_t(p.blob)].constData() + p.from + inPiece, n, start)) {
                *error = QStringLiteral("writing %1 failed: %2").arg(what, sysError());
                return false;
            }
        }
        at += p.len;
    }
    return true;
}

}  // namespace Engine
