#pragma once
// Looks up, for one song (title, artist, album), the address of an album
// cover and the text of its lyric, and reports each to its delegate. It knows
// nothing of audio files: the batch download drives it once per file on its
// own thread. Every request blocks the calling thread; the delegate is
// called on that thread. Only the lyric choice window runs on the main
// thread, while the calling thread waits for the answer.
//
// Services (base addresses from Services; an empty one is never asked):
//   cover: Last.fm album.getinfo when the caller handed in an API key; when
//     there is none, or Last.fm finds nothing, a MusicBrainz release search
//     and that release's front image at the Cover Art Archive (one address
//     is reported either way);
//   lyric, by "ServerType": 0 QianQian, 1 Baidu, 3 LRCLIB, anything else none.
// MusicBrainz is asked at most once a second, process-wide; MusicBrainz and
// LRCLIB get a User-Agent with a contact, as they ask.
#include <QPointer>
#include <QString>
#include <optional>

#include "online/LrcSelWndCtl.h"

// All optional. "None" is a null QString; an empty text counts as nothing
// found as well.
class OnlineAlbumImgLRCFetcherDelegate {
public:
    virtual ~OnlineAlbumImgLRCFetcherDelegate() = default;
    virtual void onlineFetherDidGetImageURLString(const QString & /*url*/) { }
    virtual void onlineFetherDidGetLRC(const QString & /*lrc*/) { }
    // A lyric search could not be read at all (the album lookup reports a
    // failed request as no cover).
    virtual void onlineFetherDidRecieveNetError(const QString & /*error*/) { }
};

class OnlineAlbumImgLRCFetcher {
public:
    OnlineAlbumImgLRCFetcher();
    ~OnlineAlbumImgLRCFetcher();
    OnlineAlbumImgLRCFetcher(const OnlineAlbumImgLRCFetcher &) = delete;
    OnlineAlbumImgLRCFetcher &operator=(const OnlineAlbumImgLRCFetcher &) = delete;

    OnlineAlbumImgLRCFetcherDelegate *delegate() const { return mDelegate; }
    void setDelegate(OnlineAlbumImgLRCFetcherDelegate *delegate) { mDelegate = delegate; }

    // The Last.fm API key. The caller reads it on the main thread (the
    // keychain answers there) before the lookups start; empty: no album
    // request is sent and no cover is reported.
    void setLastfmApiKey(const QString &key);
    QString lastfmApiKey() const { return mLastfmApiKey; }

    // The album lookup when artist and album are given, then the lyric
    // lookup when artist and title are given; returns when both are done.
    // `durationSeconds` (0: unknown) helps LRCLIB tell releases apart.
    void beginDownloadWithTitle(const QString &title, const QString &artist, const QString &album,
                                double durationSeconds = 0);

    // The cover lookup: Last.fm, then the Cover Art Archive; reports once.
    void fetchAlbumImgWithArtist(const QString &artist, const QString &album);
    void fetchLRCWithTitle(const QString &title, const QString &artist);
    void fetchLRCBaiduWithTitle(const QString &title, const QString &artist);
    // LRCLIB: /api/get with all four values (when album and duration are
    // known), /api/search when that finds nothing. Failures are "nothing found".
    void fetchLRCLrclibWithTitle(const QString &title, const QString &artist, const QString &album,
                                 double durationSeconds);

    // Whether a cover can be asked for at all: a Last.fm key with its
    // service, or MusicBrainz with the Cover Art Archive.
    static bool canAskLastfm(const QString &apiKey);
    static bool canAskCoverArtArchive();

    static QString utf16string(const QString &text);
    static QString CreateQianQianCode(const QString &artist, const QString &title, qint32 lrcID);

    // Created on the first choice (on the main thread) and kept.
    LrcSelWndCtl *lrcSelWncCtl() const { return mLrcSelWncCtl; }

    // Upper bound of a search reply or a lyric file (a larger one is an error).
    static constexpr qint64 kMaxTextReplyBytes = 2 * 1024 * 1024;

private:
    // Each: none when the service was not asked, else what it found (empty: nothing).
    std::optional<QString> lastfmAlbumImage(const QString &artist, const QString &album);
    std::optional<QString> coverArtArchiveImage(const QString &artist, const QString &album);
    void reportImage(const QString &url);
    void reportLyric(const QString &lrc);
    void reportNetError(const QString &error);
    // Asks the user on the main thread; the chosen row, or -1 when none was confirmed.
    int askChoice(const QList<LRCSelectItem> &items, const QString &title, const QString &artist);

    OnlineAlbumImgLRCFetcherDelegate *mDelegate = nullptr;
    QString mLastfmApiKey;
    QPointer<LrcSelWndCtl> mLrcSelWncCtl;
};
