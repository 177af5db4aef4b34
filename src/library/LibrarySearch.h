#pragma once
// The rules of the library's search and sort, free of widgets and of the
// engine: they work on any file type that has the engine file's text
// getters (fileName(), title(), artist(), ...), held by value, by pointer or
// by shared_ptr. The controller calls them with OrvaAudioFile; tests and the
// benchmark call them with plain records.
//
// A filter pass runs on every keystroke over the whole library, so the field
// is chosen once per pass (not per file) and the loop does nothing but the
// case-insensitive substring test.
#include <QList>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace LibrarySearch {

// Field codes shared by the search categories and the sort fields.
enum Field : int {
    FieldFileName = 0,
    FieldTitle = 1,
    FieldArtist = 2,
    FieldAlbum = 3,
    FieldAlbumArtist = 4,
    FieldComposer = 5,
    // 6 names no field: it matches nothing and sorts nothing.
    FieldGenre = 7,
    FieldDate = 8,
    FieldPublisher = 9,
};

struct MenuEntry {
    const char *titleKey;  // localisation key of the menu item
    int code;              // search category code, or sort field code
};

// Search field categories, in menu order.
inline constexpr std::array<MenuEntry, 8> kSearchCategories{{
    {"search_filename", FieldFileName},
    {"search_title", FieldTitle},
    {"search_artist", FieldArtist},
    {"search_album", FieldAlbum},
    {"search_albumArtist", FieldAlbumArtist},
    {"search_composer", FieldComposer},
    {"search_genre", FieldGenre},
    {"search_year", FieldDate},
}};

// Sort menu fields, in menu order.
inline constexpr std::array<MenuEntry, 9> kSortFields{{
    {"sort_filename", FieldFileName},
    {"sort_title", FieldTitle},
    {"sort_album", FieldAlbum},
    {"sort_artist", FieldArtist},
    {"sort_albumartist", FieldAlbumArtist},
    {"sort_genre", FieldGenre},
    {"sort_composer", FieldComposer},
    {"sort_publisher", FieldPublisher},
    {"sort_year", FieldDate},
}};

inline constexpr const char *kSortAscendingKey = "sort_asend";
inline constexpr const char *kSortDescendingKey = "sort_desend";

// The category entry of a code; nullptr for a code that no category has (6, 12 ...).
const MenuEntry *searchCategoryForCode(int code);
// True for the codes that name a file field (0-5, 7, 8, 9).
constexpr bool isField(int code) { return (code >= 0 && code <= 9) && code != 6; }

// Sort codes: field code x 100 + direction (0 ascending, 1 descending).
constexpr int sortCode(int field, bool descending) { return field * 100 + (descending ? 1 : 0); }
constexpr int sortFieldOfCode(int code) { return code / 100; }
constexpr int sortDirectionOfCode(int code) { return code - 100 * (code / 100); }

// The keyword test: the value is not empty and contains the keyword, ignoring
// letter case. Nothing else is normalised (no trimming, no accent folding).
inline bool matches(const QString &value, QStringView keyword)
{
    return !value.isEmpty() && value.contains(keyword, Qt::CaseInsensitive);
}

// The same test as matches(), for one keyword against many values, in one
// pass without allocating: the keyword is folded once, the value's units are
// folded as they are compared (ASCII on a fast path, other characters by the
// Unicode simple case folding that QString's case-insensitive search uses).
// Texts with surrogate pairs, which fold as pairs, go to QString's search.
class KeywordMatcher {
public:
    explicit KeywordMatcher(QStringView keyword);
    bool matches(QStringView value) const;

private:
    QString mKeyword;
    QString mFolded;
    bool mHasSurrogates = false;
};

// Three-way comparison of two field texts ignoring letter case; an absent
// text is the empty text, so it sorts before any other.
inline int compareTexts(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive); }

// A field's text as a getter hands it over: the string the file gave (shared,
// not copied), and where the text starts in it (a file name is read from the
// file's path without building a new string).
struct Text {
    QString str;
    qsizetype from = 0;
    QStringView view() const { return QStringView(str).sliced(from); }
};

namespace detail {
template <typename T> const T &deref(const T &v) { return v; }
template <typename T> const T &deref(const std::shared_ptr<T> &p) { return *p; }
template <typename T> const T &deref(T *p) { return *p; }
template <typename T> const T &deref(const T *p) { return *p; }

template <typename F>
Text fileNameOf(const F &f)
{
    if constexpr (requires { f.filePath(); }) {
        QString path = f.filePath();
        const qsizetype slash = path.lastIndexOf(u'/');
        return {std::move(path), slash + 1};
    } else {
        return {f.fileName()};
    }
}
}  // namespace detail

// Calls fn with a getter for field `code` (getter(file) returns that field's
// Text) and returns what fn returns. The code must satisfy isField().
template <typename Fn>
decltype(auto) visitField(int code, Fn &&fn)
{
    switch (code) {
    case FieldTitle: return fn([](const auto &f) { return Text{f.title()}; });
    case FieldArtist: return fn([](const auto &f) { return Text{f.artist()}; });
    case FieldAlbum: return fn([](const auto &f) { return Text{f.album()}; });
    case FieldAlbumArtist: return fn([](const auto &f) { return Text{f.albumArtist()}; });
    case FieldComposer: return fn([](const auto &f) { return Text{f.composer()}; });
    case FieldGenre: return fn([](const auto &f) { return Text{f.genre()}; });
    case FieldDate: return fn([](const auto &f) { return Text{f.date()}; });
    case FieldPublisher: return fn([](const auto &f) { return Text{f.publisher()}; });
    case FieldFileName:
    default: return fn([](const auto &f) { return detail::fileNameOf(f); });
    }
}

// The text of field `code` of a file; empty for a code that names no field.
template <typename File>
QString fieldText(const File &file, int code)
{
    if (!isField(code))
        return {};
    return visitField(code, [&](auto get) { return get(detail::deref(file)).view().toString(); });
}

// The keyword filter over a list in library order. nullopt when the keyword
// is empty (no filter); otherwise the positions of the matching files, in
// order (possibly none). A code that names no field matches nothing.
template <typename List>
std::optional<QList<int>> filterPositions(const List &items, int code, QStringView keyword)
{
    if (keyword.isEmpty())
        return std::nullopt;
    QList<int> positions;
    if (!isField(code))
        return positions;
    const KeywordMatcher matcher(keyword);
    visitField(code, [&](auto get) {
        const qsizetype n = items.size();
        for (qsizetype i = 0; i < n; ++i) {
            const Text value = get(detail::deref(items[i]));
            if (matcher.matches(value.view()))
                positions.append(int(i));
        }
    });
    return positions;
}

// The files at `positions`, in that order.
template <typename List>
List pick(const List &items, const QList<int> &positions)
{
    List out;
    out.reserve(positions.size());
    for (int p : positions)
        out.append(items.at(p));
    return out;
}

// Stable sort of `items` by field `code`, ascending or descending, ignoring
// letter case. A code that names no field leaves the order as it is. Each
// field text is read once per sort, then the texts are sorted.
template <typename List>
void sortByField(List &items, int code, bool descending)
{
    if (!isField(code) || items.size() < 2)
        return;
    struct Key {
        Text text;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(items.size()));
    visitField(code, [&](auto get) {
        for (qsizetype i = 0; i < items.size(); ++i)
            keys.push_back({get(detail::deref(std::as_const(items)[i])), i});
    });
    if (descending)
        std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return compareTexts(b.text.view(), a.text.view()) < 0; });
    else
        std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return compareTexts(a.text.view(), b.text.view()) < 0; });
    List sorted;
    sorted.reserve(items.size());
    for (const Key &k : keys)
        sorted.append(std::move(items[k.index]));
    items = std::move(sorted);
}

}  // namespace LibrarySearch
