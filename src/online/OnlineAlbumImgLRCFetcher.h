#pragma once
// Looks up, for one song (title, artist, album), the address of an album
// cover and the text of its lyric, and reports each to its delegate. It knows
// nothing of audio files: the batch download drives it once per file on its
// own thread. Every request blocks the calling thread; the delegate is
// called on that thread. Only the lyric choice window runs on the main
// thread, while the calling thread waits for the answer.
//
// Services (base addresses from Services; an empty one is never asked):
//   cover: Last.fm album.getinfo, with the API key the caller hands in;
//   lyric, by "ServerType": 0 QianQian, 1 Baidu, anything else none.
#include <QPointer>
#include <QString>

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
    void beginDownloadWithTitle(const QString &title, const QString &artist, const QString &album);

    void fetchAlbumImgWithArtist(const QString &artist, const QString &album);
    void fetchLRCWithTitle(const QString &title, const QString &artist);
    void fetchLRCBaiduWithTitle(const QString &title, const QString &artist);

    static QString utf16string(const QString &text);
    static QString CreateQianQianCode(const QString &artist, const QString &title, qint32 lrcID);

    // Created on the first choice (on the main thread) and kept.
    LrcSelWndCtl *lrcSelWncCtl() const { return mLrcSelWncCtl; }

    // Upper bound of a search reply or a lyric file (a larger one is an error).
    static constexpr qint64 kMaxTextReplyBytes = 2 * 1024 * 1024;

private:
    void reportImage(const QString &url);
    void reportLyric(const QString &lrc);
    void reportNetError(const QString &error);
    // Asks the user on the main thread; the chosen row, or -1 when none was confirmed.
    int askChoice(const QList<LRCSelectItem> &items, const QString &title, const QString &artist);

    OnlineAlbumImgLRCFetcherDelegate *mDelegate = nullptr;
    QString mLastfmApiKey;
    QPointer<LrcSelWndCtl> mLrcSelWncCtl;
};
