#include "editing/NameToTagRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <atomic>
#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/utypes.h>
#include <vector>

#include "editing/EditorRules.h"
#include "engine/OrvaAudioFile.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"

namespace {
const QString kToTagType = QStringLiteral("toTagType");
const QString kExpression = QStringLiteral("expression");
const QString kPreview = QStringLiteral("preview");
const QString kCaseInsensitive = QStringLiteral("caseInsensitive");

constexpr const char *kMenuKeys[NameToTag::TagTypeCount] = {
    "Title",     "TrackNumber", "TotalTracks", "Artist",     "Album",      "AlbumArtist", "Year",     "Genre",
    "Publisher", "Composer",    "Copyright",   "DiscNumber", "TotalDiscs", "Grouping",    "Comments", "unkown"};

// A read-only view of the text's UTF-16 for ICU, without copying.
icu::UnicodeString aliasOf(QStringView s)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

// Localisation keys of what a compile error means, and of how to fix it.
struct ErrorText {
    UErrorCode code;
    const char *descriptionKey;
    const char *recoveryKey;
};
constexpr ErrorText kErrorTexts[] = {
    {U_REGEX_MISMATCHED_PAREN, "fnt_err_paren", "fnt_fix_paren"},
    {U_REGEX_RULE_SYNTAX, "fnt_err_syntax", "fnt_fix_escape"},
    {U_REGEX_BAD_ESCAPE_SEQUENCE, "fnt_err_escape", "fnt_fix_backslash"},
    {U_REGEX_PROPERTY_SYNTAX, "fnt_err_property", nullptr},
    {U_REGEX_UNIMPLEMENTED, "fnt_err_unsupported", nullptr},
    {U_REGEX_NUMBER_TOO_BIG, "fnt_err_number", "fnt_fix_interval"},
    {U_REGEX_BAD_INTERVAL, "fnt_err_interval", "fnt_fix_interval"},
    {U_REGEX_MAX_LT_MIN, "fnt_err_max_lt_min", "fnt_fix_interval"},
    {U_REGEX_INVALID_BACK_REF, "fnt_err_backref", nullptr},
    {U_REGEX_INVALID_FLAG, "fnt_err_flag", nullptr},
    {U_REGEX_LOOK_BEHIND_LIMIT, "fnt_err_lookbehind", "fnt_fix_lookbehind"},
    {U_REGEX_MISSING_CLOSE_BRACKET, "fnt_err_bracket", "fnt_fix_bracket"},
    {U_REGEX_INVALID_RANGE, "fnt_err_range", "fnt_fix_bracket"},
    {U_REGEX_INVALID_CAPTURE_GROUP_NAME, "fnt_err_group_name", nullptr},
    {U_REGEX_PATTERN_TOO_BIG, "fnt_err_too_big", nullptr},
};

const ErrorText *errorText(int code)
{
    for (const ErrorText &t : kErrorTexts)
        if (t.code == code)
            return &t;
    return nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------
// KQNameToTagItem

QJsonObject KQNameToTagItem::toJson() const
{
    return QJsonObject{{kToTagType, toTagType},
                       {kExpression, regularExpression},
                       {kPreview, preview},
                       {kCaseInsensitive, caseInsensitive}};
}

KQNameToTagItem KQNameToTagItem::fromJson(const QJsonObject &object)
{
    KQNameToTagItem item;
    if (object.contains(kToTagType)) {
        const int type = object.value(kToTagType).toInt(-1);
        item.toTagType = (type >= 0 && type < NameToTag::TagTypeCount) ? type : NameToTag::TagUnknown;
    }  // else 0, as an absent integer of the archive reads
    item.regularExpression = object.value(kExpression).toString();
    item.preview = object.value(kPreview).toString();
    item.caseInsensitive = object.value(kCaseInsensitive).toBool(false);
    return item;
}

// ---------------------------------------------------------------------------
// Menu and stored rules

const char *NameToTag::menuKey(int tagType)
{
    return tagType >= 0 && tagType < TagTypeCount ? kMenuKeys[tagType] : nullptr;
}

QList<KQNameToTagItem> NameToTag::rulesFromStored(const QVariant &stored)
{
    QByteArray bytes;
    if (stored.typeId() == QMetaType::QString)
        bytes = stored.toString().toUtf8();
    else if (stored.typeId() == QMetaType::QByteArray)
        bytes = stored.toByteArray();
    else
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    const QJsonArray array = doc.array();
    QList<KQNameToTagItem> rules;
    rules.reserve(array.size());
    for (const QJsonValue &v : array) {
        if (!v.isObject())
            return {};  // not a list of rules: none of it is trusted
        rules.append(KQNameToTagItem::fromJson(v.toObject()));
    }
    return rules;
}

QString NameToTag::storedValue(const QList<KQNameToTagItem> &rules)
{
    QJsonArray array;
    for (const KQNameToTagItem &rule : rules)
        array.append(rule.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// ---------------------------------------------------------------------------
// Errors

QString NameToTag::RegexError::description() const
{
    if (!isSet())
        return {};
    const ErrorText *t = errorText(code);
    const QString what = t ? L10n::text(t->descriptionKey) : codeName;
    if (offset <= 0)
        return what;
    return line > 1 ? L10n::text("fnt_err_at_line").arg(what, QString::number(line), QString::number(offset))
                    : L10n::text("fnt_err_at").arg(what, QString::number(offset));
}

QString NameToTag::RegexError::recoverySuggestion() const
{
    const ErrorText *t = isSet() ? errorText(code) : nullptr;
    return t && t->recoveryKey ? L10n::text(t->recoveryKey) : QString();
}

QString NameToTag::RegexError::logText(const QString &pattern) const
{
    return QStringLiteral("%1 at line %2, offset %3 in \"%4\"").arg(codeName).arg(line).arg(offset).arg(pattern);
}

// ---------------------------------------------------------------------------
// CompiledRegex

// What the copies share: the compiled pattern (read-only once built) and the
// count of matches stopped by a limit.
struct CompiledShared {
    QString pattern;
    std::unique_ptr<icu::RegexPattern> compiled;
    NameToTag::RegexError error;
    std::atomic<int> limitHits{0};
};

struct NameToTag::CompiledRegex::Impl {
    std::shared_ptr<CompiledShared> shared;
    std::unique_ptr<icu::RegexMatcher> matcher;

    void makeMatcher()
    {
        if (!shared->compiled)
            return;
        UErrorCode status = U_ZERO_ERROR;
        matcher.reset(shared->compiled->matcher(status));
        if (U_FAILURE(status))
            matcher.reset();
    }
};

NameToTag::CompiledRegex::CompiledRegex(const QString &pattern, bool caseInsensitive) : d(std::make_unique<Impl>())
{
    d->shared = std::make_shared<CompiledShared>();
    CompiledShared &sh = *d->shared;
    sh.pattern = pattern;
    if (pattern.isEmpty())
        return;
    uint32_t flags = UREGEX_DOTALL | UREGEX_MULTILINE;
    if (caseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    UParseError parse{};
    UErrorCode status = U_ZERO_ERROR;
    sh.compiled.reset(icu::RegexPattern::compile(aliasOf(pattern), flags, parse, status));
    if (U_SUCCESS(status) && sh.compiled) {
        d->makeMatcher();
        if (d->matcher)
            return;
        status = U_MEMORY_ALLOCATION_ERROR;
    }
    sh.compiled.reset();
    sh.error.code = U_FAILURE(status) ? int(status) : int(U_REGEX_INTERNAL_ERROR);
    sh.error.codeName = QString::fromLatin1(u_errorName(UErrorCode(sh.error.code)));
    sh.error.line = parse.line;
    sh.error.offset = parse.offset;
}

NameToTag::CompiledRegex::CompiledRegex(const CompiledRegex &other) : d(std::make_unique<Impl>())
{
    d->shared = other.d->shared;
    d->makeMatcher();
}

NameToTag::CompiledRegex::~CompiledRegex() = default;
NameToTag::CompiledRegex::CompiledRegex(CompiledRegex &&) noexcept = default;
NameToTag::CompiledRegex &NameToTag::CompiledRegex::operator=(CompiledRegex &&) noexcept = default;

const QString &NameToTag::CompiledRegex::pattern() const { return d->shared->pattern; }
bool NameToTag::CompiledRegex::isEmptyPattern() const { return d->shared->pattern.isEmpty(); }
bool NameToTag::CompiledRegex::isValid() const { return !d->shared->error.isSet(); }
const NameToTag::RegexError &NameToTag::CompiledRegex::error() const { return d->shared->error; }
int NameToTag::CompiledRegex::limitHits() const { return d->shared->limitHits.load(); }

QString NameToTag::CompiledRegex::firstMatch(QStringView src, MatchOutcome *outcome)
{
    if (outcome)
        *outcome = MatchOutcome::NoMatch;
    if (!d->matcher || src.isEmpty())
        return {};
    const icu::UnicodeString input = aliasOf(src);  // must outlive the match
    UErrorCode status = U_ZERO_ERROR;
    d->matcher->reset(input);
    d->matcher->setTimeLimit(kMatchTimeLimit, status);
    d->matcher->setStackLimit(kMatchStackLimit, status);
    const bool found = U_SUCCESS(status) && d->matcher->find(status);
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
        if (outcome)
            *outcome = MatchOutcome::LimitHit;
        if (d->shared->limitHits.fetch_add(1) == 0)
            KQLog(QStringLiteral("regular expression stopped at its %1 limit, counted as no match: \"%2\" on \"%3\"")
                      .arg(status == U_REGEX_TIME_OUT ? QStringLiteral("time") : QStringLiteral("stack"),
                           d->shared->pattern, src.toString()));
        return {};
    }
    if (!found || U_FAILURE(status))
        return {};
    const int32_t start = d->matcher->start(status);
    const int32_t end = d->matcher->end(status);
    if (U_FAILURE(status) || start < 0 || end < start)
        return {};
    if (outcome)
        *outcome = MatchOutcome::Matched;
    return src.mid(start, end - start).toString();
}

QString NameToTag::firstMatchStringWithSrc(const QString &src, const QString &expression, bool caseInsensitive,
                                           RegexError *error)
{
    if (error)
        *error = {};
    if (expression.isEmpty())
        return {};
    CompiledRegex regex(expression, caseInsensitive);
    if (!regex.isValid()) {
        if (error)
            *error = regex.error();
        return {};
    }
    return regex.firstMatch(src);
}

// ---------------------------------------------------------------------------
// One file

QStringView NameToTag::ruleNameOfPath(QStringView path)
{
    const QStringView name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

QString NameToTag::composeNumber(int number, int total)
{
    if (number < 0)
        return {};
    return total > 0 ? QString::asprintf("%02d/%d", number, total) : QString::asprintf("%02d", number);
}

NameToTag::RuleSet::RuleSet(const QList<KQNameToTagItem> &rules)
{
    mRules.reserve(size_t(rules.size()));
    for (const KQNameToTagItem &rule : rules)
        mRules.emplace_back(rule.toTagType, CompiledRegex(rule.regularExpression, rule.caseInsensitive));
}

NameToTag::RuleSet::~RuleSet() = default;
NameToTag::RuleSet::RuleSet(const RuleSet &) = default;
NameToTag::RuleSet::RuleSet(RuleSet &&) noexcept = default;

int NameToTag::RuleSet::size() const { return int(mRules.size()); }

NameToTag::FileTags NameToTag::RuleSet::match(QStringView name)
{
    FileTags tags;
    for (auto &[type, regex] : mRules) {
        const QString found = regex.firstMatch(name);
        if (found.isEmpty())
            continue;
        tags.matched = true;
        switch (type) {
        case TagTrackNumber: tags.track = EditorRules::leadingInt(found); break;
        case TagTotalTracks: tags.totalTracks = EditorRules::leadingInt(found); break;
        case TagDiscNumber: tags.disc = EditorRules::leadingInt(found); break;
        case TagTotalDiscs: tags.totalDiscs = EditorRules::leadingInt(found); break;
        case TagUnknown: break;
        default:
            if (type >= 0 && type < TagTypeCount)
                tags.texts.append({type, found});
            break;
        }
    }
    return tags;
}

bool NameToTag::applyToFile(OrvaAudioFile &file, const FileTags &tags)
{
    if (!tags.matched)
        return false;
    for (const auto &[type, text] : tags.texts) {
        switch (type) {
        case TagTitle: file.setTitle(text); break;
        case TagArtist: file.setArtist(text); break;
        case TagAlbum: file.setAlbum(text); break;
        case TagAlbumArtist: file.setAlbumArtist(text); break;
        case TagYear: file.setDate(text); break;
        case TagGenre: file.setGenre(text); break;
        case TagPublisher: file.setPublisher(text); break;
        case TagComposer: file.setComposer(text); break;
        case TagCopyright: file.setCopyright(text); break;
        case TagGrouping: file.setGrouping(text); break;
        case TagComments: file.setComment(text); break;
        default: break;
        }
    }
    if (tags.track >= 0)
        file.setTrack(composeNumber(tags.track, tags.totalTracks));
    if (tags.disc >= 0)
        file.setDiscNumber(composeNumber(tags.disc, tags.totalDiscs));
    file.setStatus(OrvaAudioFile::StatusModified);
    return true;
}
