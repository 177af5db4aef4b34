#include "library/LibrarySearch.h"

namespace LibrarySearch {

namespace {
// Unicode simple case folding of one UTF-16 unit that is not a surrogate:
// the table that QString's case-insensitive search uses, with ASCII first.
inline char16_t foldUnit(char16_t c)
{
    if (c < 0x80)
        return char16_t(c - u'A') < 26u ? char16_t(c + 32) : c;
    return QChar::toCaseFolded(c);
}
}  // namespace

KeywordMatcher::KeywordMatcher(QStringView keyword)
    : mKeyword(keyword.toString())
{
    mFolded.reserve(keyword.size());
    for (QChar c : keyword) {
        if (c.isSurrogate())
            mHasSurrogates = true;
        mFolded.append(QChar(foldUnit(c.unicode())));
    }
}

bool KeywordMatcher::matches(QStringView value) const
{
    const qsizetype n = value.size();
    const qsizetype m = mFolded.size();
    if (n == 0 || n < m)
        return false;
    if (m == 0 || mHasSurrogates)
        return value.contains(mKeyword, Qt::CaseInsensitive);
    const char16_t *h = value.utf16();
    const char16_t *f = reinterpret_cast<const char16_t *>(mFolded.constData());
    const char16_t first = f[0];
    for (qsizetype i = 0; i <= n - m; ++i) {
        const char16_t c = h[i];
        if (QChar::isSurrogate(c))
            return value.contains(mKeyword, Qt::CaseInsensitive);  // folded as pairs there
        if (foldUnit(c) != first)
            continue;
        qsizetype k = 1;
        for (; k < m; ++k) {
            const char16_t d = h[i + k];
            if (QChar::isSurrogate(d))
                return value.contains(mKeyword, Qt::CaseInsensitive);
            if (foldUnit(d) != f[k])
                break;
        }
        if (k == m)
            return true;
    }
    return false;
}

const MenuEntry *searchCategoryForCode(int code)
{
    for (const MenuEntry &e : kSearchCategories) {
        if (e.code == code)
            return &e;
    }
    return nullptr;
}

}  // namespace LibrarySearch
