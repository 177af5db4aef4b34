#pragma once
// The rename pattern and the new name it gives a file. No widgets: the
// pattern panel, the rename run and the tests call these.
//
// A pattern is pieces joined with ",": a piece that equals a token text is
// that token (its type 0-12, below), any other piece is literal text (type
// 99). Token texts are the localised texts of the keys "token_Filename" ...
// "token_DateModified" in the running language. So that a pattern stored
// while Velmora ran in another language keeps its meaning, the token texts
// of every language Velmora ships are recognised too; the pattern panel shows
// such a pattern in the running language (patternInRunningLanguage).
//
// Safe on any thread: the tables are built once per language, under a lock.
#include <QString>
#include <QStringList>

#include "engine/OrvaAudioFile.h"

class RenameTokenEngine {
public:
    RenameTokenEngine() = delete;

    enum TokenType {
        Filename = 0,
        Title = 1,
        TrackNumber = 2,
        Artist = 3,
        Album = 4,
        AlbumArtist = 5,
        Year = 6,
        Genre = 7,
        Publisher = 8,
        Composer = 9,
        Copyright = 10,
        DateCreated = 11,
        DateModified = 12,
        TokenCount = 13,
        Literal = 99,
    };

    // The localisation keys of the token texts, by type.
    static QStringList tokenKeys();
    // The 13 token texts of the running language, by type.
    static QStringList tokenTexts();
    static QString tokenText(int type);
    // The type of the token a text is (running language first, then the
    // others Velmora ships), or 99.
    static int getRenameTypeByStr(const QString &text);
    static bool isTagTokenField(const QString &text);
    // Track, "_", Artist, "_", Filename.
    static QString defaultPattern();
    // The date patterns offered by the date menu, in order (UTS #35 syntax).
    static const QStringList &datePatterns();
    // The pattern with token texts of another language replaced by the
    // running language's; every other piece as it was.
    static QString patternInRunningLanguage(const QString &pattern);

    // The new name of `file` for `pattern`: every piece's value in turn, then
    // "." and the current extension (when there is one and the name is not
    // empty). A tag value, a literal piece or a date never makes the name
    // point into another folder: "/" becomes "_", and so does NUL, which no
    // file name can hold. May be empty; may be "." or ".." (the caller skips
    // those). The file's tag text is first read in the current legacy
    // encoding (GlobalFun::gEncoding).
    static QString getDestNameWithTokenString(const QString &pattern, const OrvaAudioFilePtr &file);
    // "/" and NUL become "_".
    static QString fileNameComponent(const QString &name);
};
