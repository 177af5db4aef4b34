#pragma once
// Filling tags from parts of file names: the rule (KQNameToTagItem), its
// stored form, and the matching with ICU regular expressions. No widgets here,
// so the rules can be checked from tables; the filename-to-tag window and its
// run call them.
//
// Patterns are ICU syntax, compiled with "dot matches line ends" and
// "^ and $ at line boundaries" always on, case-insensitive when the rule asks.
// A rule's value is the whole text of the first match (not a capture group).
// A user's pattern may backtrack without end, so every match runs under ICU's
// time and stack limits; one that hits a limit counts as no match.
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

class OrvaAudioFile;
class QJsonObject;

// One rule: the text of `regularExpression`'s first match in a file name
// becomes the tag `toTagType` (an index of the tag menu, NameToTag::TagType).
class KQNameToTagItem {
public:
    int toTagType = 0;
    QString regularExpression;
    QString preview;  // what the pattern last matched in the shown file name
    bool caseInsensitive = false;

    // The stored object: "toTagType", "expression", "preview", "caseInsensitive".
    QJsonObject toJson() const;
    // Missing or mistyped members take the defaults; a tag outside the menu
    // becomes TagUnknown, so a damaged entry can never write a tag of its own.
    static KQNameToTagItem fromJson(const QJsonObject &object);

    bool operator==(const KQNameToTagItem &other) const = default;
};

namespace NameToTag {

// The tag menu, in its order.
enum TagType {
    TagTitle = 0,
    TagTrackNumber,
    TagTotalTracks,
    TagArtist,
    TagAlbum,
    TagAlbumArtist,
    TagYear,
    TagGenre,
    TagPublisher,
    TagComposer,
    TagCopyright,
    TagDiscNumber,
    TagTotalDiscs,
    TagGrouping,
    TagComments,
    TagUnknown,  // the last entry: a match marks the file modified but sets nothing
    TagTypeCount
};
// Localisation key of a menu entry ("Title" ... "unkown"); nullptr outside the menu.
const char *menuKey(int tagType);

// The pattern of a new rule: two digits.
inline const QString kDefaultExpression = QStringLiteral("\\d{2}");

// --- stored rules ---------------------------------------------------------
// The preferences store holds the rules as a JSON array of rule objects.
// A value that does not parse, is not an array, is empty, or holds anything
// but objects gives an empty list.
QList<KQNameToTagItem> rulesFromStored(const QVariant &stored);
QString storedValue(const QList<KQNameToTagItem> &rules);  // compact JSON text

// --- matching ---------------------------------------------------------------
// Limits set on every match: engine steps (about a fifth of a millisecond
// each on a current desktop; ordinary patterns on a file name need well under
// one) and bytes of backtracking stack.
inline constexpr int kMatchTimeLimit = 20;
inline constexpr int kMatchStackLimit = 1 << 20;

// Why a pattern did not compile, as ICU tells it.
struct RegexError {
    int code = 0;      // UErrorCode; 0 when there is no error
    QString codeName;  // "U_REGEX_MISMATCHED_PAREN" ...
    int line = 0;      // from ICU's parse error: line (from 1) and the
    int offset = 0;    // position just past the offending character
    bool isSet() const { return code != 0; }
    // What is wrong and where, in the running language.
    QString description() const;
    // How to put it right; empty when there is no specific advice.
    QString recoverySuggestion() const;
    // For the log: the ICU name, the place and the pattern.
    QString logText(const QString &pattern) const;
};

enum class MatchOutcome { Matched, NoMatch, LimitHit };

// One pattern, compiled once and matched against many texts. An object holds
// one ICU matcher and serves one thread at a time; a copy is another matcher
// over the same compiled pattern (ICU patterns may be shared between
// threads), for another thread, without compiling again.
class CompiledRegex {
public:
    CompiledRegex(const QString &pattern, bool caseInsensitive);
    ~CompiledRegex();
    CompiledRegex(const CompiledRegex &other);
    CompiledRegex(CompiledRegex &&) noexcept;
    CompiledRegex &operator=(CompiledRegex &&) noexcept;
    CompiledRegex &operator=(const CompiledRegex &) = delete;

    const QString &pattern() const;
    bool isEmptyPattern() const;
    bool isValid() const;  // an empty pattern is valid and never matches
    const RegexError &error() const;

    // The whole first match in `src`; empty for no match, an empty source, an
    // empty or invalid pattern, or a match stopped by a limit (logged the
    // first time it happens to this pattern, whichever copy met it).
    QString firstMatch(QStringView src, MatchOutcome *outcome = nullptr);
    int limitHits() const;  // of this pattern and all its copies

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A pattern used once (the preview): compiled, matched, dropped. An invalid
// pattern fills `error` when given and gives the empty text.
QString firstMatchStringWithSrc(const QString &src, const QString &expression, bool caseInsensitive,
                                RegexError *error = nullptr);

// --- one file -----------------------------------------------------------------
// What the rules take from one file name.
struct FileTags {
    bool matched = false;  // some rule matched: the file is marked modified
    // Text tags in rule order (a later rule for the same tag wins).
    QList<std::pair<int, QString>> texts;
    // Leading integers of the number matches; -1 when no rule gave one.
    int track = -1;
    int totalTracks = -1;
    int disc = -1;
    int totalDiscs = -1;
};

// The part of a path the rules look at: the last component without its
// extension ("/a/07 Song.mp3" -> "07 Song"; a name that starts with its only
// dot, ".mp3", is kept whole), as a view into `path`.
QStringView ruleNameOfPath(QStringView path);

// "%02d/%d" with a total above 0, else "%02d"; empty for a negative number.
QString composeNumber(int number, int total);

// The rules of one run, each compiled once; a copy matches on another
// thread with the same compiled patterns.
class RuleSet {
public:
    explicit RuleSet(const QList<KQNameToTagItem> &rules);
    ~RuleSet();
    RuleSet(const RuleSet &);
    RuleSet(RuleSet &&) noexcept;

    // Every rule in order over `name` (a file name without its extension).
    FileTags match(QStringView name);
    int size() const;

private:
    std::vector<std::pair<int, CompiledRegex>> mRules;
};

// Writes what the rules found into the file: the text tags, then the track
// and disc composed from their numbers (a total alone sets nothing), and
// status modified when anything matched. False when nothing matched (the
// file is left as it was).
bool applyToFile(OrvaAudioFile &file, const FileTags &tags);

}  // namespace NameToTag
