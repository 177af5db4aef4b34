// The rules of renaming without widgets: the token table in both languages,
// the name a pattern gives a file, the one-component and length rules, what
// a run will do with a file, and the file moves along each of their routes.
#include <QtTest>

#include <QDateTime>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>

#include <sys/stat.h>

#include "TestSupport.h"
#include "platform/L10n.h"
#include "rename/RenameFileOps.h"
#include "rename/RenameNaming.h"
#include "rename/RenameTokenEngine.h"
#include "support/GlobalFun.h"

using namespace Qt::StringLiterals;

namespace {
// "{2},_,{3}" with the token texts of the running language.
QString pattern(QString text)
{
    // The braces are part of the searched text, so "{1}" is not found inside "{12}", and a piece
    // such as "_" passes through as it is. In English "{2},_,{3}" becomes "Track,_,Artist".
    for (int type = RenameTokenEngine::TokenCount - 1; type >= 0; --type)
        text.replace(u"{%1}"_s.arg(type), RenameTokenEngine::tokenText(type));
    return text;
}

QByteArray contents(const QString &path)
{
    // A file that can't be opened gives a marker text instead of an empty array, so it can't be
    // mistaken for an empty file in a comparison.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The position in this list is the token number used across the tests: 0 is Filename, 3 is Artist,
// 12 is Date Modified. Changing the order changes what every "{n}" pattern and expected type
// means.
const QStringList kEnglish{u"Filename"_s,     u"Title"_s,        u"Track"_s,        u"Artist"_s,    u"Album"_s,
                           u"Album Artist"_s, u"Year"_s,         u"Genre"_s,        u"Publisher"_s, u"Composer"_s,
                           u"Copyright"_s,    u"Date Created"_s, u"Date Modified"_s};
}  // namespace

// Qt Test calls init() and cleanup() around each test function and around each row of a
// data-driven one, so every row starts with an empty folder, English texts and the real file
// system routes.
class TestRenameRules : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mDir;

    // A copy of a fixture named `name`, opened, with the tags given as
    // "Field=value" set in memory.
    OrvaAudioFilePtr file(const QString &name, const QStringList &tags, const QString &fixture = u"sample.mp3"_s)
    {
        // A name without a dot is first put on disk with ".mp3": "noext" is copied as "noext.mp3",
        // opened, then renamed below.
        const QString onDisk = name.contains(u'.') ? name : name + u".mp3"_s;
        const QString path = TestSupport::copyFixture(fixture, mDir->path(), onDisk);
        auto f = OrvaAudioFileMgr::createAudioFileWithPath(path);
        // A null result means the fixture could not be opened or renamed. Callers check for it
        // before they use the file.
        if (!f)
            return nullptr;
        if (onDisk != name) {  // a name without extension: the engine wants one to open it
            const QString bare = mDir->filePath(name);
            if (!QFile::rename(path, bare))
                return nullptr;
            // The object must learn its new path after the rename on disk, otherwise fileName()
            // would still give "noext.mp3" and the pattern would pick up an extension.
            f->setFilePath(bare);
        }
        // Only the first "=" separates field from value, so a value may hold further ones, and
        // "Title=" sets an empty value. dicMap() turns the readable field name into the key under
        // which the tag is stored.
        for (const QString &tag : tags) {
            const QString field = tag.section(u'=', 0, 0);
            const QString value = tag.section(u'=', 1);
            f->dicReadInfo()[f->dicMap().value(field)] = value;
        }
        return f;
    }

private slots:
    void init()
    {
        // Some tests switch to Chinese and don't switch back, and a failed check leaves a test
        // early. Setting the language here keeps one test from changing the texts of the next.
        L10n::install(u"en"_s);
        GlobalFun::setGEncoding(QString());
        // Assigning a new folder destroys the previous one, and QTemporaryDir removes its contents
        // with it. Paths from an earlier row are no longer valid after this.
        mDir = std::make_unique<QTemporaryDir>();
        QVERIFY(mDir->isValid());
    }
    void cleanup()
    {
        // The switches outlive a single test. They are put back here because cleanup() also runs
        // after a failed check, when the rest of the test function is skipped.
        RenameFileOps::Testing::refuseNoReplaceRename(false);
        RenameFileOps::Testing::refuseHardLinks(false);
        RenameFileOps::Testing::cutCopyShort(false);
    }

    void tokenTextsInBothLanguages();
    void typeOfAText_data();
    void typeOfAText();
    void patternFromAnotherLanguage();
    void newName_data();
    void newName();
    void datesOnDisk();
    void shortening_data();
    void shortening();
    void shorteningKeepsAName_data();
    void shorteningKeepsAName();
    void plan_data();
    void plan();
    void moveRoutes_data();
    void moveRoutes();
    void moveNeverReplaces_data();
    void moveNeverReplaces();
    void shortCopyKeepsTheOriginal();
    void protectedFolders();
};

void TestRenameRules::tokenTextsInBothLanguages()
{
    QCOMPARE(RenameTokenEngine::tokenTexts(), kEnglish);
    QCOMPARE(RenameTokenEngine::defaultPattern(), u"Track,_,Artist,_,Filename"_s);
    L10n::install(u"zh_CN"_s);
    const QStringList chinese = RenameTokenEngine::tokenTexts();
    QCOMPARE(chinese.size(), 13);
    // These properties let a text be looked up without knowing its language: a comma would split
    // it into two pieces of a pattern, and a text shared with English could stand for two tokens.
    // indexOf() gives the first match, so if tokens 2 and 7 had the same text, the check for 7
    // would get 2.
    for (int type = 0; type < 13; ++type) {
        QVERIFY2(chinese.at(type) != RenameTokenEngine::tokenKeys().at(type), "every key has a Chinese text");
        QVERIFY(!chinese.at(type).contains(u','));
        QVERIFY(!kEnglish.contains(chinese.at(type)));
        QCOMPARE(chinese.indexOf(chinese.at(type)), type);  // no two alike
    }
    // The default is tokens 2, 3 and 0 with "_" between them in either language. Only the texts
    // differ.
    QCOMPARE(RenameTokenEngine::defaultPattern(), u"%1,_,%2,_,%3"_s.arg(chinese.at(2), chinese.at(3), chinese.at(0)));
}

void TestRenameRules::typeOfAText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    for (int type = 0; type < 13; ++type)
        QTest::addRow("en %s", qPrintable(kEnglish.at(type))) << u"en"_s << kEnglish.at(type) << type;
    // 99 is the answer for a text that is no token. Such a piece is taken literally, so a token
    // text must match exactly, including case and spaces.
    QTest::newRow("case matters") << u"en"_s << u"title"_s << 99;
    QTest::newRow("no trimming") << u"en"_s << u"Title "_s << 99;
    QTest::newRow("empty") << u"en"_s << QString() << 99;
    QTest::newRow("literal") << u"en"_s << u"_"_s << 99;
    QTest::newRow("zh own text") << u"zh_CN"_s << u"艺术家"_s << 3;
    // A pattern stored while Velmora ran in the other language keeps working.
    QTest::newRow("zh run, English text") << u"zh_CN"_s << u"Artist"_s << 3;
    QTest::newRow("en run, Chinese text") << u"en"_s << u"文件名"_s << 0;
}

void TestRenameRules::typeOfAText()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(int, type);
    L10n::install(language);
    QCOMPARE(RenameTokenEngine::getRenameTypeByStr(text), type);
    // The two functions have to agree: a text counts as a token exactly when its type is not 99.
    QCOMPARE(RenameTokenEngine::isTagTokenField(text), type != 99);
}

void TestRenameRules::patternFromAnotherLanguage()
{
    L10n::install(u"zh_CN"_s);
    // tokenText() and defaultPattern() answer in the language installed at the time of the call,
    // so the pattern has to be built before English is installed again.
    const QString stored = RenameTokenEngine::defaultPattern() + u",_,"_s + RenameTokenEngine::tokenText(1);
    L10n::install(u"en"_s);
    QCOMPARE(RenameTokenEngine::patternInRunningLanguage(stored), u"Track,_,Artist,_,Filename,_,Title"_s);
    // Pieces that are no token come back unchanged, and the empty piece between two commas is
    // kept, so the pattern has as many pieces afterwards as before.
    QCOMPARE(RenameTokenEngine::patternInRunningLanguage(u"x,,Title,y"_s), u"x,,Title,y"_s);
    // And it gives the same name as the English one.
    const auto f = file(u"05 Intro.mp3"_s, {u"Track=5/12"_s, u"Artist=Band"_s, u"Title=T"_s});
    QVERIFY(f);
    // The Chinese pattern is passed on untranslated. "5/12" gives 5, the file name token gives "05
    // Intro" without its extension, and ".mp3" is added once at the end.
    QCOMPARE(RenameTokenEngine::getDestNameWithTokenString(stored, f), u"5_Band_05 Intro_T.mp3"_s);
}

void TestRenameRules::newName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    const QStringList none;
    // Pieces are joined without a separator of their own; the underscores come from the "_"
    // pieces. The track total after the slash is dropped.
    QTest::newRow("default pattern") << u"05 Intro.mp3"_s << QStringList{u"Track=5/12"_s, u"Artist=Band"_s}
                                     << u"{2},_,{3},_,{0}"_s << u"5_Band_05 Intro.mp3"_s;
    QTest::newRow("literal only, flac") << u"song.flac"_s << none << u"x"_s << u"x.flac"_s;
    QTest::newRow("literal only, no extension") << u"noext"_s << none << u"x"_s << u"x"_s;
    QTest::newRow("slash in a tag") << u"a.mp3"_s << QStringList{u"Title=AC/DC Live"_s} << u"{1}"_s
                                    << u"AC_DC Live.mp3"_s;
    // Each slash becomes an underscore while the dots stay, so "../../x" ends up as the single
    // component ".._.._x" and can't lead to another folder.
    QTest::newRow("title climbing out") << u"a.mp3"_s << QStringList{u"Title=../../x"_s} << u"{1}"_s
                                        << u".._.._x.mp3"_s;
    // Literal pieces go through the same replacement as tag values: "x/y" becomes "x_y", then the
    // base name "a" follows directly, giving "x_ya".
    QTest::newRow("slash in a literal piece") << u"a.mp3"_s << none << u"x/y,{0}"_s << u"x_ya.mp3"_s;
    // The _s literal knows its length, so the NUL stays inside the string instead of ending it,
    // and the tag value really is three characters long.
    QTest::newRow("NUL in a tag") << u"a.mp3"_s << QStringList{u"Title=a\u0000b"_s} << u"{1}"_s << u"a_b.mp3"_s;
    QTest::newRow("track as written") << u"a.mp3"_s << QStringList{u"Track=03"_s} << u"{2}"_s << u"03.mp3"_s;
    // Nothing stands before the slash, so the track token adds nothing and only the literal "x"
    // remains.
    QTest::newRow("track without number") << u"a.mp3"_s << QStringList{u"Track=/12"_s} << u"{2},x"_s << u"x.mp3"_s;
    // When all pieces are empty the result is an empty string and not ".mp3". planRename() relies
    // on this to tell that there is no name to give.
    QTest::newRow("missing values add nothing")
        << u"a.mp3"_s << QStringList{u"Title="_s, u"Album="_s} << u"{1},{4},{10}"_s << QString();
    QTest::newRow("empty pattern") << u"a.mp3"_s << none << QString() << QString();
    QTest::newRow("every tag") << u"a.mp3"_s
                               << QStringList{u"Album=Al"_s,    u"AlbumArtist=AA"_s, u"Date=1999"_s,    u"Genre=G"_s,
                                              u"Publisher=P"_s, u"Composer=C"_s,     u"Copyright=(c)"_s}
                               << u"{4},{5},{6},{7},{8},{9},{10}"_s << u"AlAA1999GPC(c).mp3"_s;
    // The pieces are one space, " x " and one space, which makes two spaces on each side of the x.
    // Spaces next to the extension are kept as well.
    QTest::newRow("no trimming") << u"a.mp3"_s << QStringList{u"Artist= x "_s} << u" ,{3}, "_s << u"  x  .mp3"_s;
    // The engine hands ".." through as it is. Refusing it is left to planRename(), whose rows
    // cover the same name.
    QTest::newRow("dots only") << u"noext"_s << none << u".."_s << u".."_s;
}

void TestRenameRules::newName()
{
    QFETCH(QString, name);
    QFETCH(QStringList, tags);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    // The fixture has to match the extension, since a FLAC name on MP3 data would test a file
    // whose content and name disagree.
    const auto f = file(name, tags, name.endsWith(u".flac"_s) ? u"sample.flac"_s : u"sample.mp3"_s);
    QVERIFY(f);
    QCOMPARE(f->fileName(), name);
    // The leading "::" is needed because the fetched variable hides the helper function of the
    // same name.
    QCOMPARE(RenameTokenEngine::getDestNameWithTokenString(::pattern(pattern), f), expected);
}

void TestRenameRules::datesOnDisk()
{
    const auto f = file(u"d.mp3"_s, {});
    QVERIFY(f);
    QFile onDisk(f->filePath());
    // Opening for reading and writing keeps the contents, and the handle is needed because
    // setFileTime() works on an open file.
    QVERIFY(onDisk.open(QIODevice::ReadWrite));
    const QDateTime when(QDate(2024, 1, 5), QTime(21, 7), Qt::LocalTime);
    QVERIFY(onDisk.setFileTime(when, QFileDevice::FileModificationTime));
    onDisk.close();
    const QString modified = RenameTokenEngine::tokenText(RenameTokenEngine::DateModified);
    const QString created = RenameTokenEngine::tokenText(RenameTokenEngine::DateCreated);
    QCOMPARE(f->dateFmt(), u"yyyy-MM-dd"_s);
    QCOMPARE(RenameTokenEngine::getDestNameWithTokenString(modified, f), u"2024-01-05.mp3"_s);
    // A date pattern with "/" stays one name.
    f->setDateFmt(u"yyyy/MM/dd"_s);
    QCOMPARE(RenameTokenEngine::getDestNameWithTokenString(modified, f), u"2024_01_05.mp3"_s);
    f->setDateFmt(u"yy/MM/dd HH:mm"_s);
    // Only the slashes of the date format are replaced; the colon of the time stays. 21:07 is the
    // local time set above, so the date is written in local time.
    QCOMPARE(RenameTokenEngine::getDestNameWithTokenString(modified, f), u"24_01_05 21:07.mp3"_s);
    // Creation: the birth time where the file system keeps one.
    const QDateTime birth = QFileInfo(f->filePath()).birthTime();
    f->setDateFmt(u"yyyy-MM-dd"_s);
    // Without a birth time the only token adds nothing, and an empty name gets no extension, hence
    // the empty expectation.
    const QString expected = birth.isValid() ? birth.toLocalTime().toString(u"yyyy-MM-dd"_s) + u".mp3"_s : QString();
    QCOMPARE(RenameTokenEngine::getDestNameWithTokenString(created, f), expected);
    // A file gone from disk has no dates: they add nothing.
    QVERIFY(QFile::remove(f->filePath()));
    QCOMPARE(RenameTokenEngine::getDestNameWithTokenString(created + u",x"_s, f), u"x.mp3"_s);
}

void TestRenameRules::shortening_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("cut");
    QTest::newRow("300 ASCII characters") << QString(300, u'a') << u"mp3"_s << 255 << true;
    // 251 letters, the dot and "mp3" make exactly 255 bytes, the largest name that is left alone.
    QTest::newRow("exactly at the limit") << QString(251, u'a') << u"mp3"_s << 255 << false;
    // The limit counts bytes, not characters: this character takes three in UTF-8, so 300 of them
    // need 900.
    QTest::newRow("300 CJK characters") << QString(300, QChar(0x6f22)) << u"flac"_s << 255 << true;
    QTest::newRow("accented letters, decomposed") << QString(u"e\u0301"_s).repeated(150) << u"ogg"_s << 255 << true;
    // Each emoji is two code points of four bytes, eight bytes in all, and four QString units. A
    // cut between the two would leave a thumb without its skin tone.
    QTest::newRow("emoji with skin tone") << QString(u"\U0001F44D\U0001F3FD"_s).repeated(40) << u"m4a"_s << 255 << true;
    QTest::newRow("no extension") << QString(300, u'b') << QString() << 255 << true;
    QTest::newRow("small limit") << u"abcdefghijklmnopqrstuvwxyz"_s << u"mp3"_s << 20 << true;
}

void TestRenameRules::shortening()
{
    QFETCH(QString, base);
    QFETCH(QString, extension);
    QFETCH(int, max);
    QFETCH(bool, cut);
    const QString name = extension.isEmpty() ? base : base + u'.' + extension;
    const QString fitted = RenameNaming::fitNameToFolder(name, extension, max);
    // A name within the limit is returned whole, even if no room for a counter is left. The room
    // is only set aside once a name has to be cut.
    if (!cut) {
        QCOMPARE(fitted, name);
        return;
    }
    QVERIFY(RenameNaming::nameBytes(fitted) <= max - RenameNaming::kCounterRoom);
    // The cut may stop short of the limit by part of a character, since only whole ones are kept.
    // The slack of 12 covers the largest here, the eight-byte emoji.
    QVERIFY(RenameNaming::nameBytes(fitted) > max - RenameNaming::kCounterRoom - 12);  // not cut more than needed
    QVERIFY(fitted.endsWith(extension.isEmpty() ? QString() : u'.' + extension));
    const QString kept = extension.isEmpty() ? fitted : fitted.chopped(extension.size() + 1);
    QVERIFY(base.startsWith(kept));
    // Whole characters only: the cut falls where a reader sees a boundary.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, base);
    // The finder counts in QString units, as size() does, and kept is a prefix of base, so its
    // length is also the position of the cut in base.
    finder.setPosition(kept.size());
    QVERIFY2(finder.isAtBoundary(), qPrintable(u"cut inside a character at %1"_s.arg(kept.size())));
    // The counter still fits.
    QVERIFY(RenameNaming::nameBytes(kept + u"(99999)"_s + (extension.isEmpty() ? QString() : u'.' + extension)) <= max);
}

// Names the rule once cut to nothing but their extension, or to nothing.
void TestRenameRules::shorteningKeepsAName_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("extension");
    // The base has 12 bytes and the whole name 258. The extension with its dot takes 246 of the
    // 248 bytes available, which leaves two, too few for one three-byte character.
    QTest::newRow("extension filling the limit") << u"\u65E5\u672C\u65E5\u672C"_s << QString(245, u'e');
    // All 300 accents belong to the one letter, so this is a single visible character of 601
    // bytes. Cutting only between visible characters would leave nothing in front of the
    // extension.
    QTest::newRow("one letter under 300 accents") << u"a"_s + QString(300, QChar(0x0301)) << u"mp3"_s;
    QTest::newRow("the same without extension") << u"a"_s + QString(300, QChar(0x0301)) << QString();
}

void TestRenameRules::shorteningKeepsAName()
{
    QFETCH(QString, base);
    QFETCH(QString, extension);
    const QString name = extension.isEmpty() ? base : base + u'.' + extension;
    const QString fitted = RenameNaming::fitNameToFolder(name, extension, 255);
    QVERIFY(RenameNaming::nameBytes(fitted) <= 255 - RenameNaming::kCounterRoom);
    // The first character of the base has to survive, even where that means splitting a visible
    // character or giving up the extension.
    QVERIFY2(fitted.startsWith(base.left(1)), qPrintable(fitted));
    // The extension is taken off only if it is still there. What is left must be an unchanged
    // beginning of the name, so nothing may be rewritten while cutting.
    QVERIFY(name.startsWith(fitted.left(fitted.size() - (fitted.endsWith(u'.' + extension) ? extension.size() + 1 : 0))));
}

void TestRenameRules::plan_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("output");  // "" own folder, "same" own folder spelt otherwise, "other"
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("name");
    using P = RenameNaming::Plan;
    QTest::newRow("empty name") << QString() << QString() << int(P::SkipEmpty) << QString();
    QTest::newRow("dot") << u"."_s << QString() << int(P::SkipUnusable) << QString();
    QTest::newRow("dot dot") << u".."_s << QString() << int(P::SkipUnusable) << QString();
    QTest::newRow("same name in place") << u"cur.mp3"_s << QString() << int(P::SkipSame) << u"cur.mp3"_s;
    // The chosen folder is the file's own, spelt with "/./". Comparing the paths as plain text
    // would miss that and plan a move of the file onto itself.
    QTest::newRow("same name, own folder chosen") << u"cur.mp3"_s << u"same"_s << int(P::SkipSame) << u"cur.mp3"_s;
    QTest::newRow("same name, another folder") << u"cur.mp3"_s << u"other"_s << int(P::Rename) << u"cur.mp3"_s;
    QTest::newRow("new name") << u"new.mp3"_s << QString() << int(P::Rename) << u"new.mp3"_s;
    // 244 letters and ".mp3" make 248 bytes. With the seven bytes of "(99999)" that comes to 255.
    QTest::newRow("too long") << QString(300, u'x') + u".mp3"_s << QString() << int(P::Rename)
                              << QString(248 - 4, u'x') + u".mp3"_s;
    // The accents belong to the second dot, so shortening removes them together with it and leaves
    // a name of dots. The check for unusable names therefore has to come after the shortening too.
    QTest::newRow("cut down to a dot") << u".."_s + QString(300, QChar(0x0301)) << QString() << int(P::SkipUnusable)
                                       << QString();
}

void TestRenameRules::plan()
{
    QFETCH(QString, built);
    QFETCH(QString, output);
    QFETCH(int, outcome);
    QFETCH(QString, name);
    const QString current = TestSupport::copyFixture(u"sample.mp3"_s, mDir->path(), u"cur.mp3"_s);
    QDir(mDir->path()).mkdir(u"other"_s);
    QString folder;
    if (output == u"same"_s)
        folder = mDir->path() + u"/./"_s;
    else if (output == u"other"_s)
        folder = mDir->filePath(u"other"_s);
    const RenameNaming::Plan p = RenameNaming::planRename(built, current, folder);
    QCOMPARE(int(p.outcome), outcome);
    // An empty name column means that the row makes no claim about the name, not that it has to be
    // empty.
    if (!name.isEmpty())
        QCOMPARE(p.name, name);
    // An empty output folder is filled in with the folder of the current file. A chosen folder is
    // returned as it was spelt, "/./" included.
    QCOMPARE(p.folder, folder.isEmpty() ? mDir->path() : folder);
    // Counting characters is enough here, because the rows are either far above 255 or far below
    // it.
    QCOMPARE(p.shortened, built.size() > 255);
}

void TestRenameRules::moveRoutes_data()
{
    QTest::addColumn<bool>("refuseNoReplace");
    QTest::addColumn<bool>("refuseLinks");
    QTest::addColumn<bool>("otherFileSystem");
    QTest::addColumn<int>("route");
    using R = RenameFileOps::Route;
    QTest::newRow("same file system: atomic rename") << false << false << false << int(R::Renamed);
    QTest::newRow("no RENAME_NOREPLACE: link and unlink") << true << false << false << int(R::Linked);
    QTest::newRow("no hard links either: copy") << true << true << false << int(R::Copied);
    // Neither a rename nor a hard link can cross file systems, so this row reaches the copy
    // without any switch being set.
    QTest::newRow("another file system: copy") << false << false << true << int(R::Copied);
}

void TestRenameRules::moveRoutes()
{
    QFETCH(bool, refuseNoReplace);
    QFETCH(bool, refuseLinks);
    QFETCH(bool, otherFileSystem);
    QFETCH(int, route);
    // The pointer is declared outside the branch so that the second folder lives until the end of
    // the test.
    std::unique_ptr<QTemporaryDir> shm;
    QString targetFolder = mDir->filePath(u"to"_s);
    if (otherFileSystem) {
        shm = std::make_unique<QTemporaryDir>(u"/dev/shm/velmora-rename-XXXXXX"_s);
        struct stat a {
        }, b{};
        // Two paths are on different file systems when their device numbers differ. Without that
        // the row would take the rename route and fail, so it is skipped instead.
        if (!shm->isValid() || ::stat(QFile::encodeName(shm->path()).constData(), &a) != 0
            || ::stat(QFile::encodeName(mDir->path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
            QSKIP("NO SECOND FILE SYSTEM: /dev/shm is missing or on the same device as the temporary folder");
        targetFolder = shm->path();
    } else {
        QVERIFY(QDir(mDir->path()).mkdir(u"to"_s));
    }
    RenameFileOps::Testing::refuseNoReplaceRename(refuseNoReplace);
    RenameFileOps::Testing::refuseHardLinks(refuseLinks);

    const QString source = TestSupport::copyFixture(u"sample.flac"_s, mDir->path(), u"old.flac"_s);
    // Mode 0640 and a date in 2019 are unlike what a newly written file would normally get, so a
    // copy that forgets to carry over permissions or time is noticed.
    QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QDateTime mtime(QDate(2019, 6, 1), QTime(8, 30), Qt::UTC);
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(mtime, QFileDevice::FileModificationTime));
    }
    const QByteArray before = contents(source);
    const QString target = targetFolder + u"/new name.flac"_s;

    const RenameFileOps::MoveResult r = RenameFileOps::moveFile(source, target);
    QVERIFY2(r.moved, qPrintable(r.error));
    QCOMPARE(int(r.route), route);
    QVERIFY(r.removed);
    QVERIFY(!QFileInfo::exists(source));
    QCOMPARE(contents(target), before);
    struct stat st { };
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(QFileInfo(target).lastModified().toUTC(), mtime);
    // No temporary file left behind.
    QCOMPARE(QDir(targetFolder).entryList(QDir::Files | QDir::Hidden), QStringList{u"new name.flac"_s});
}

void TestRenameRules::moveNeverReplaces_data()
{
    // Each row closes one more route, so the rule is checked for rename, link and copy in turn.
    QTest::addColumn<bool>("refuseNoReplace");
    QTest::addColumn<bool>("refuseLinks");
    QTest::newRow("rename") << false << false;
    QTest::newRow("link") << true << false;
    QTest::newRow("copy") << true << true;
}

void TestRenameRules::moveNeverReplaces()
{
    QFETCH(bool, refuseNoReplace);
    QFETCH(bool, refuseLinks);
    RenameFileOps::Testing::refuseNoReplaceRename(refuseNoReplace);
    RenameFileOps::Testing::refuseHardLinks(refuseLinks);
    const QString source = TestSupport::copyFixture(u"sample.mp3"_s, mDir->path(), u"a.mp3"_s);
    // The two files come from different fixtures, so their bytes would show if one had taken the
    // place of the other.
    const QString taken = TestSupport::copyFixture(u"sample.ogg"_s, mDir->path(), u"b.mp3"_s);
    const QByteArray sourceBytes = contents(source);
    const QByteArray takenBytes = contents(taken);
    const RenameFileOps::MoveResult r = RenameFileOps::moveFile(source, taken);
    QVERIFY(!r.moved);
    // A taken name is reported separately from other failures, so a caller can tell it apart from
    // an error of the disk.
    QVERIFY(r.targetTaken);
    QCOMPARE(contents(source), sourceBytes);
    QCOMPARE(contents(taken), takenBytes);
    // Both files and nothing else: a copy that was refused at its last step must not leave its
    // temporary file, hidden or not.
    QCOMPARE(QDir(mDir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestRenameRules::shortCopyKeepsTheOriginal()
{
    // Both quicker routes have to be refused, or the move would succeed before the copy is ever
    // tried.
    RenameFileOps::Testing::refuseNoReplaceRename(true);
    RenameFileOps::Testing::refuseHardLinks(true);
    RenameFileOps::Testing::cutCopyShort(true);
    const QString source = TestSupport::copyFixture(u"sample.mp3"_s, mDir->path(), u"a.mp3"_s);
    const QByteArray before = contents(source);
    const RenameFileOps::MoveResult r = RenameFileOps::moveFile(source, mDir->filePath(u"b.mp3"_s));
    QVERIFY(!r.moved);
    // The message has to speak of bytes, which shows that the length check stopped the move and
    // not some other failure.
    QVERIFY2(r.error.contains(u"bytes"_s), qPrintable(r.error));
    QCOMPARE(contents(source), before);
    QCOMPARE(QDir(mDir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"a.mp3"_s});
}

void TestRenameRules::protectedFolders()
{
    // Folders whose bits grant no write are left alone, by the superuser too.
    QDir(mDir->path()).mkdir(u"ro"_s);
    QDir(mDir->path()).mkdir(u"out"_s);
    const QString ro = mDir->filePath(u"ro"_s);
    const QString source = TestSupport::copyFixture(u"sample.mp3"_s, ro, u"a.mp3"_s);
    const QByteArray before = contents(source);
    // Reading and entering stay allowed, so the source can still be opened and copied, but entries
    // may not be added or removed.
    QVERIFY(QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser));
    // Removing the temporary folder later needs write permission here. The guard gives it back
    // even when a failed check returns early.
    auto restore = qScopeGuard([&] { QFile::setPermissions(ro, QFile::permissions(ro) | QFile::WriteOwner); });

    RenameFileOps::MoveResult inPlace = RenameFileOps::moveFile(source, ro + u"/b.mp3"_s);
    QVERIFY(!inPlace.moved);
    QVERIFY(QFileInfo::exists(source));
    QVERIFY(!QFileInfo::exists(ro + u"/b.mp3"_s));

    // Moving out: the copy arrives, the original stays where it is protected.
    const QString target = mDir->filePath(u"out/b.mp3"_s);
    RenameFileOps::MoveResult out = RenameFileOps::moveFile(source, target);
    QVERIFY2(out.moved, qPrintable(out.error));
    // A rename would take the entry out of the protected folder, so the move has to end as a copy.
    QCOMPARE(int(out.route), int(RenameFileOps::Route::Copied));
    // "moved" says that the target is complete, not that the source is gone. Callers have to look
    // at "removed" as well, and removeError tells why the original is still there.
    QVERIFY(!out.removed);
    QVERIFY(!out.removeError.isEmpty());
    QCOMPARE(contents(target), before);
    QCOMPARE(contents(source), before);
}

// The class with Q_OBJECT is defined in this .cpp, so the generated moc file has to be included
// after it for the slots to be found and linked.
QTEST_MAIN(TestRenameRules)
#include "tst_rename_rules.moc"
