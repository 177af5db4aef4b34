// The pure rules of the cover and lyric lookups and the reply readers, from
// tables; the real service replies of ../shared/fixtures/services are fed to
// the readers when they are there.
#include <QtTest>

#include "TestSupport.h"
#include "online/OnlineReplies.h"
#include "online/OnlineRules.h"
#include "platform/Preferences.h"
#include "platform/Services.h"

using namespace Qt::StringLiterals;

namespace {
// An absent folder and a file that cannot be opened both give an empty array, which the readers
// then see as an empty reply. realReplies therefore checks for the folder itself before it calls
// this.
QByteArray serviceReply(const QString &name)
{
    const QString dir = TestSupport::sharedDir();
    if (dir.isEmpty())
        return {};
    QFile file(dir + u"/fixtures/services/"_s + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

// Checks functions that turn strings into strings or addresses, and readers that turn reply bytes
// into small structs. Nothing is sent: the addresses are only compared as bytes. Only
// trimFollowsTheSetting and siteSearchAddresses set preferences, and each makes its own
// TempPreferences first. realReplies joins the two halves by passing what the readers return on to
// the rules.
class TestOnlineRules : public QObject {
    Q_OBJECT
private slots:
    void utf16string_data();
    void utf16string();
    void qianQianCode_data();
    void qianQianCode();
    void leadingInt32_data();
    void leadingInt32();
    void trimming_data();
    void trimming();
    void trimFollowsTheSetting();
    void requestAddresses_data();
    void requestAddresses();
    void siteSearchAddresses_data();
    void siteSearchAddresses();
    void baiduLyricPath_data();
    void baiduLyricPath();

    void lastfmReplies_data();
    void lastfmReplies();
    void qianQianReplies_data();
    void qianQianReplies();
    void baiduReplies_data();
    void baiduReplies();
    void lyricDecoding();
    void realReplies();
};

// Each UTF-16 code unit becomes four lowercase hex digits, low byte first: "a" is 0061 and gives
// 6100, so "ab" gives 61006200.
void TestOnlineRules::utf16string_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ab") << u"ab"_s << u"61006200"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("itslate") << u"itslate"_s << u"6900740073006c00610074006500"_s;
    // The byte order shows best here: U+54ED becomes ed54 and U+7802 becomes 0278.
    QTest::newRow("CJK") << u"哭砂"_s << u"ed540278"_s;  // the 2013 capture's Title
    // A character above U+FFFF is written as its two surrogates, each with its bytes swapped: D83D
    // DE00 gives 3dd8 00de.
    QTest::newRow("surrogate pair") << u"\U0001F600"_s << u"3dd800de"_s;
}

void TestOnlineRules::utf16string()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(OnlineRules::utf16string(text), expected);
}

// The code is the decimal text of a signed number, so a minus sign is part of the expected text.
void TestOnlineRules::qianQianCode_data()
{
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::newRow("abc def") << u"abc"_s << u"def"_s << 123456 << u"1515418701"_s;
    QTest::newRow("a, empty title") << u"a"_s << QString() << 1 << u"-2134925312"_s;
    // Sent by the real client in the 2013 capture.
    QTest::newRow("captured") << u"Justin Bieber"_s << u"Baby"_s << 155050 << u"-277916630"_s;
    QTest::newRow("everything empty") << QString() << QString() << 0 << u"0"_s;
}

void TestOnlineRules::qianQianCode()
{
    QFETCH(QString, artist);
    QFETCH(QString, title);
    QFETCH(int, id);
    QFETCH(QString, code);
    // Artist comes before title here. Swapping the two would still compile, since both are
    // strings.
    QCOMPARE(OnlineRules::CreateQianQianCode(artist, title, id), code);
}

// Reads a number the way C's atoi does for input in range: white space is skipped, one sign is
// accepted, and reading stops at the first character that is no digit. " \n\t42abc" gives 42, and
// a text without a leading number gives 0.
void TestOnlineRules::leadingInt32_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << u"155050"_s << 155050;
    QTest::newRow("white space and trailing text") << u" \n\t42abc"_s << 42;
    QTest::newRow("signs") << u"-7"_s << -7;
    QTest::newRow("plus") << u"+5"_s << 5;
    QTest::newRow("no digits") << u"id"_s << 0;
    QTest::newRow("empty") << QString() << 0;
    // 99999999999 does not fit into 32 bits. The result stops at the limit, 2147483647, and
    // neither wraps around nor becomes 0; the next row does the same at the lower end.
    QTest::newRow("above the range") << u"99999999999"_s << std::numeric_limits<int>::max();
    QTest::newRow("below the range") << u"-99999999999"_s << std::numeric_limits<int>::min();
}

void TestOnlineRules::leadingInt32()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(OnlineRules::leadingInt32(text), value);
}

// With trimming on, bracketed tags are cut out and then white space is removed from both ends of
// the whole text, not of each line.
void TestOnlineRules::trimming_data()
{
    QTest::addColumn<QString>("lyric");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<QString>("expected");
    // Cutting [ti:Song] leaves an empty first line. The trim at the end removes it, so the result
    // starts with "First line".
    const QString song = u"[ti:Song]\n[00:12.34]First line\n[00:15.00]Second line\n"_s;
    QTest::newRow("tags go, lines stay") << song << true << u"First line\nSecond line"_s;
    // With trimming off even the leading line breaks and trailing spaces must survive.
    QTest::newRow("off: exactly as received") << u"\n\n[00:01.00]x  \n"_s << false << u"\n\n[00:01.00]x  \n"_s;
    QTest::newRow("only an information tag") << u"[ar:X]"_s << true << QString();
    QTest::newRow("several tags on a line") << u"[01:34][02:33.26]Refrain"_s << true << u"Refrain"_s;
    QTest::newRow("no tags, white space trimmed") << u"  plain\n"_s << true << u"plain"_s;
    QTest::newRow("empty stays empty") << QString() << true << QString();
    // A closing bracket with no opening one before it is plain text. Only [c] is cut, which leaves
    // "a]bd".
    QTest::newRow("] before the first [") << u"a]b[c]d"_s << true << u"a]bd"_s;
    // "[y" is never closed, so it is kept along with everything after it.
    QTest::newRow("unclosed [") << u"[00:01]x [y"_s << true << u"x [y"_s;
    // A tag runs from its opening bracket to the first closing one. "[a[b]" is cut as one tag and
    // "c]d" is left; brackets are not matched in pairs.
    QTest::newRow("[ inside a tag") << u"[a[b]c]d"_s << true << u"c]d"_s;
    // After [a] is cut, the next closing bracket belongs to no tag and stays. The search goes on
    // to [b], giving "x]yz".
    QTest::newRow("] between tags") << u"[a]x]y[b]z"_s << true << u"x]yz"_s;
}

void TestOnlineRules::trimming()
{
    QFETCH(QString, lyric);
    QFETCH(bool, trim);
    QFETCH(QString, expected);
    QCOMPARE(OnlineRules::trimUselessInfoInLRC(lyric, trim), expected);
}

// Without the second argument the TrimLRCTime preference decides, and it is read at each call.
// Both values are set explicitly, so the test does not lean on the default.
void TestOnlineRules::trimFollowsTheSetting()
{
    TempPreferences prefs;
    Preferences::shared().setValue(u"TrimLRCTime"_s, false);
    QCOMPARE(OnlineRules::trimUselessInfoInLRC(u"[a]b"_s), u"[a]b"_s);
    Preferences::shared().setValue(u"TrimLRCTime"_s, true);
    QCOMPARE(OnlineRules::trimUselessInfoInLRC(u"[a]b"_s), u"b"_s);
}

// The addresses are built here, while the table is filled, so a row holds a finished QUrl and the
// test function only compares its encoded bytes.
void TestOnlineRules::requestAddresses_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QByteArray>("expected");
    const QString base = u"http://127.0.0.1:8"_s;
    const QString key = u"0123456789abcdef0123456789abcdef"_s;
    // The start common to all Last.fm rows; each row adds just the album and the artist.
    const QByteArray lastfm = "http://127.0.0.1:8/2.0/?method=album.getinfo&api_key=0123456789abcdef0123456789abcdef";
    QTest::newRow("last.fm: space escaped, slash kept")
        << OnlineRules::lastfmAlbumUrl(base, key, u"Two Rooms"_s, u"Up/Down"_s)
        << lastfm + "&album=Two%20Rooms&artist=Up/Down";
    QTest::newRow("last.fm: & in a value")
        << OnlineRules::lastfmAlbumUrl(base, key, u"Bridge Over Troubled Water"_s, u"Simon & Garfunkel"_s)
        << lastfm + "&album=Bridge%20Over%20Troubled%20Water&artist=Simon%20%26%20Garfunkel";
    // Each of these characters would change the meaning of the address if left raw: "#" would
    // start the fragment and cut off the artist, and "+" can be read as a space. A literal "%" has
    // to become %25 so that it does not look like an escape.
    QTest::newRow("last.fm: ? = + # % in values")
        << OnlineRules::lastfmAlbumUrl(base, key, u"Who? a=b+c#1"_s, u"100%"_s)
        << lastfm + "&album=Who%3F%20a%3Db%2Bc%231&artist=100%25";
    QTest::newRow("last.fm: non-ASCII as UTF-8") << OnlineRules::lastfmAlbumUrl(base, key, u"哭砂"_s, u"Beyoncé"_s)
                                                 << lastfm + "&album=%E5%93%AD%E7%A0%82&artist=Beyonc%C3%A9";
    // The other side of the escaping rule: these characters are legal in a query and must not be
    // escaped, or the address would no longer match byte for byte.
    QTest::newRow("last.fm: characters RFC 2396 allows stay")
        << OnlineRules::lastfmAlbumUrl(base, key, u"(a);b:c@d$e,f!g~h*i'j"_s, u"x"_s)
        << lastfm + "&album=(a);b:c@d$e,f!g~h*i'j&artist=x";
    // Only the first question mark starts the query; the second belongs to it and must stay
    // unescaped. Normalizing drops case, spaces and the apostrophe, so "It's Late" becomes
    // "itslate" before it is turned into hex.
    QTest::newRow("qianqian search: two question marks")
        << OnlineRules::qianQianSearchUrl(base, OnlineRules::qianQianNormalized(u"Night Owls"_s),
                                          OnlineRules::qianQianNormalized(u"It's Late"_s))
        << QByteArray("http://127.0.0.1:8/dll/lyricsvr.dll?sh?Artist=")
               + OnlineRules::utf16string(u"nightowls"_s).toLatin1()
               + "&Title=" + OnlineRules::utf16string(u"itslate"_s).toLatin1() + "&Flags=0";
    QTest::newRow("qianqian download") << OnlineRules::qianQianDownloadUrl(base, u"155050"_s, u"-277916630"_s)
                                       << QByteArray(
                                              "http://127.0.0.1:8/dll/lyricsvr.dll?dl?Id=155050&Code=-277916630");
    // The id is text taken from a reply. A raw "&" in it would start another Code argument ahead
    // of the real one, and a raw "#" would cut the real one off.
    QTest::newRow("qianqian download: an id from the reply cannot add arguments")
        << OnlineRules::qianQianDownloadUrl(base, u"1&Code=2#x"_s, u"5"_s)
        << QByteArray("http://127.0.0.1:8/dll/lyricsvr.dll?dl?Id=1%26Code%3D2%23x&Code=5");
    // The title comes first, then the artist, each followed by $$, with another $$ closing the
    // value. These signs are separators and must not become %24.
    QTest::newRow("baidu: $$ separators kept")
        << OnlineRules::baiduSearchUrl(base, u"相信自己"_s, u"零点乐队"_s)
        << QByteArray("http://127.0.0.1:8/x?op=12&count=1&title=%E7%9B%B8%E4%BF%A1%E8%87%AA%E5%B7%B1$$"
                      "%E9%9B%B6%E7%82%B9%E4%B9%90%E9%98%9F$$$$");
    // A "$" inside a value is kept as well, while "&", "+" and spaces are escaped.
    QTest::newRow("baidu: values with $ & +")
        << OnlineRules::baiduSearchUrl(base, u"A$AP & Co"_s, u"1+1"_s)
        << QByteArray("http://127.0.0.1:8/x?op=12&count=1&title=A$AP%20%26%20Co$$1%2B1$$$$");
}

void TestOnlineRules::requestAddresses()
{
    QFETCH(QUrl, url);
    QFETCH(QByteArray, expected);
    // An invalid QUrl encodes to nothing, so its validity is checked first and the failure message
    // tells the reason.
    QVERIFY2(url.isValid(), qPrintable(url.errorString()));
    QCOMPARE(url.toEncoded(), expected);
}

// The expected bytes leave out the host, which the test function sets itself. Site 0 takes the
// values in its path, the other sites in a query with a plus between artist and title.
void TestOnlineRules::siteSearchAddresses_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("pathAndQuery");
    QTest::newRow("0") << 0 << u"Up/Down"_s << u"Two Rooms"_s << QByteArray("/Up/Down:Two%20Rooms");
    QTest::newRow("1") << 1 << u"X"_s << u"Song"_s << QByteArray("/search.php?keyword=X+Song&what=all");
    QTest::newRow("2: 07 Song") << 2 << u"X"_s << u"07 Song"_s << QByteArray("/search.php?q=X+07%20Song");
    QTest::newRow("3") << 3 << u"X"_s << u"Y"_s << QByteArray("/search?q=X+Y");
    QTest::newRow("4") << 4 << u"X"_s << u"Y"_s << QByteArray("/search.php?category=artisttitle&search=X+Y");
    QTest::newRow("5: & and + in values")
        << 5 << u"Simon & Garfunkel"_s << u"1+1"_s
        << QByteArray("/index.php?section=search&searchW=Simon%20%26%20Garfunkel+1%2B1");
    // The artist looks like the placeholders of QString::arg. It must come through as text,
    // %251%252, and the title must appear once, after the plus, not inside the artist.
    QTest::newRow("%1 inside the artist") << 3 << u"%1%2"_s << u"t"_s << QByteArray("/search?q=%251%252+t");
}

void TestOnlineRules::siteSearchAddresses()
{
    QFETCH(int, index);
    QFETCH(QString, artist);
    QFETCH(QString, title);
    QFETCH(QByteArray, pathAndQuery);
    TempPreferences prefs;
    // Every site names the preference that holds its base address. Pointing it at an example host
    // keeps the expected address independent of the real sites.
    const char *key = OnlineRules::lyricSites().at(index).serviceKey;
    Preferences::shared().setValue(QLatin1String(key), u"https://lyrics.example"_s);
    QCOMPARE(OnlineRules::lyricSiteUrl(index, artist, title).toEncoded(), "https://lyrics.example" + pathAndQuery);
    // Switched off, or an index that is no site's: no address.
    QVERIFY(OnlineRules::lyricSiteUrl(6, artist, title).isEmpty());
    QVERIFY(OnlineRules::lyricSiteUrl(-1, artist, title).isEmpty());
    // The index that gave an address above gives none now, so the preference is looked up at each
    // call.
    Preferences::shared().setValue(QLatin1String(key), QString());
    QVERIFY(OnlineRules::lyricSiteUrl(index, artist, title).isEmpty());
}

// The folder is the id divided by 100 without the remainder: 64644 gives 646, and 99 gives 0.
void TestOnlineRules::baiduLyricPath_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("path");
    QTest::newRow("99") << 99 << u"/bdlrc/0/99.lrc"_s;
    QTest::newRow("1234567") << 1234567 << u"/bdlrc/12345/1234567.lrc"_s;
    QTest::newRow("64644") << 64644 << u"/bdlrc/646/64644.lrc"_s;
}

void TestOnlineRules::baiduLyricPath()
{
    QFETCH(int, id);
    QFETCH(QString, path);
    QCOMPARE(OnlineRules::baiduLyricPath(id), path);
}

// Three outcomes are kept apart: a body that is no document, a document without an extralarge
// image (null url), and one whose extralarge image is present but may be empty.
void TestOnlineRules::lastfmReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("document");
    QTest::addColumn<QVariant>("url");  // null: none
    // Of the two extralarge images the later one counts. The mega image after them is passed over,
    // although it comes last.
    QTest::newRow("the last extralarge wins")
        << QByteArray("<lfm status=\"ok\"><album><image size=\"small\">s</image><image size=\"extralarge\">a</image>"
                      "<image size=\"extralarge\">http://img/b.jpg</image><image size=\"mega\">m</image></album></lfm>")
        << true << QVariant(u"http://img/b.jpg"_s);
    // The QVariant holds an empty string and is therefore valid: the url is expected to be present
    // and empty, unlike in the next row.
    QTest::newRow("extralarge empty") << QByteArray("<lfm><album><image size=\"small\">s</image>"
                                                    "<image size=\"extralarge\"></image></album></lfm>")
                                      << true << QVariant(u""_s);
    QTest::newRow("no extralarge") << QByteArray("<lfm><album><image size=\"large\">l</image></album></lfm>") << true
                                   << QVariant();
    // A refusal by the service is still well-formed XML, so it counts as a document that has no
    // url.
    QTest::newRow("error reply") << QByteArray("<lfm status=\"failed\"><error code=\"6\">Album not found</error></lfm>")
                                 << true << QVariant();
    // The image element is never closed. The text already read from it must not be handed out as a
    // url.
    QTest::newRow("malformed") << QByteArray("<lfm><album><image size=\"extralarge\">x</album>") << false << QVariant();
    QTest::newRow("HTML") << QByteArray("<html><body>Service Unavailable") << false << QVariant();
    QTest::newRow("empty") << QByteArray() << false << QVariant();
}

void TestOnlineRules::lastfmReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, document);
    QFETCH(QVariant, url);
    const OnlineReplies::LastfmAlbum r = OnlineReplies::parseLastfmAlbum(body);
    QCOMPARE(r.document, document);
    // The error text is set exactly when the body could not be read as a document. A failure
    // reported inside the reply, such as "Album not found", does not set it.
    QCOMPARE(r.error.isEmpty(), document);
    QCOMPARE(r.url.has_value(), url.isValid());
    if (url.isValid())
        QCOMPARE(*r.url, url.toString());
}

// This reader is lenient where the Last.fm one is strict: broken markup still counts as a
// document, and the results found in it are kept.
void TestOnlineRules::qianQianReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("document");
    QTest::addColumn<QStringList>("results");  // "id|title|artist"
    // The ids 3 and 1 show that the results keep the order of the reply and are not sorted.
    QTest::newRow("document order") << QByteArray("<result><lrc id=\"3\" artist=\"B\" title=\"b\"/>"
                                                  "<lrc id=\"1\" artist=\"A\" title=\"a\"></lrc></result>")
                                    << true << QStringList{u"3|b|B"_s, u"1|a|A"_s};
    // Dropping the "&" leaves the spaces on both sides of it, hence the two spaces in "A  B".
    QTest::newRow("repaired: bare & and unclosed elements")
        << QByteArray("<result><lrc id=\"7\" artist=\"A & B\" title=\"It's\"/><lrc id=\"8\" title=\"x\" artist=\"y\">")
        << true << QStringList{u"7|It's|A  B"_s, u"8|x|y"_s};  // the bare & is dropped
    QTest::newRow("server error, no result")
        << QByteArray("<result errmsg=\"restarting\" errcode=\"32007\"></result>") << true << QStringList{};
    QTest::newRow("empty body") << QByteArray() << false << QStringList{};
    // The length is given because the first byte is zero. Without it QByteArray would stop there
    // and this row would repeat the empty body.
    QTest::newRow("binary") << QByteArray("\x00\x01\x02", 3) << false << QStringList{};
}

void TestOnlineRules::qianQianReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, document);
    QFETCH(QStringList, results);
    const OnlineReplies::QianQianSearch r = OnlineReplies::parseQianQianSearch(body);
    QCOMPARE(r.document, document);
    // Each result is flattened to "id|title|artist", so one comparison covers the number of
    // results, their order and all three fields.
    QStringList got;
    for (const auto &x : r.results)
        got << x.id + u'|' + x.title + u'|' + x.artist;
    QCOMPARE(got, results);
}

// In both number columns -1 stands for a value the reply does not have, which keeps a count of 0
// distinct from no count at all.
void TestOnlineRules::baiduReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("document");
    QTest::addColumn<int>("count");  // -1: none
    QTest::addColumn<int>("lrcId");
    // The spaces around 64644 are accepted, and the lrcid under durl is not taken in place of the
    // one under url.
    QTest::newRow("count and id") << QByteArray("<result><count>1</count><url><lrcid> 64644 </lrcid></url>"
                                                "<durl><lrcid>5</lrcid></durl></result>")
                                  << true << 1 << 64644;
    QTest::newRow("count 0") << QByteArray("<result><count>0</count></result>") << true << 0 << -1;
    QTest::newRow("no count") << QByteArray("<result></result>") << true << -1 << -1;
    // The count is reported as sent, while the id comes from the first url: 9, not 10.
    QTest::newRow("the first url's id") << QByteArray("<result><count>2</count><url><lrcid>9</lrcid></url>"
                                                      "<url><lrcid>10</lrcid></url></result>")
                                        << true << 2 << 9;
    QTest::newRow("empty") << QByteArray() << false << -1 << -1;
}

void TestOnlineRules::baiduReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, document);
    QFETCH(int, count);
    QFETCH(int, lrcId);
    const OnlineReplies::BaiduSearch r = OnlineReplies::parseBaiduSearch(body);
    QCOMPARE(r.document, document);
    QCOMPARE(r.count.value_or(-1), count);
    QCOMPARE(r.lrcId.value_or(-1), lrcId);
}

// Both decoders give no value when the bytes do not fit the encoding, instead of text with
// replacement characters. The "-" fallback makes a failed decoding show up as a wrong text.
void TestOnlineRules::lyricDecoding()
{
    QCOMPARE(OnlineReplies::decodeQianQianLyric("[00:01]caf\xc3\xa9").value_or(u"-"_s), u"[00:01]café"_s);
    // In UTF-8 the byte E9 opens a three-byte sequence, and here nothing follows it.
    QVERIFY(!OnlineReplies::decodeQianQianLyric("caf\xe9").has_value());  // Latin-1, not UTF-8
    const QByteArray gb = "\xd6\xd0\xce\xc4";                             // 中文
    QCOMPARE(OnlineReplies::decodeBaiduLyric(gb).value_or(u"-"_s), u"中文"_s);
    // FF cannot start a character in GBK, so the whole text is refused.
    QVERIFY(!OnlineReplies::decodeBaiduLyric("\xff\xfe\x80").has_value());
}

void TestOnlineRules::realReplies()
{
    if (TestSupport::sharedDir().isEmpty())
        QSKIP("../shared is absent: the real service replies are not fed to the readers");
    const auto ok = OnlineReplies::parseLastfmAlbum(serviceReply(u"lastfm-album-getinfo-ok.xml"_s));
    QCOMPARE(ok.url.value_or(QString()), u"http://userserve-ak.last.fm/serve/300x300/42806845.png"_s);
    // An album without pictures still has its extralarge element. The url is thus present but
    // empty, which differs from the two error replies below.
    const auto empty = OnlineReplies::parseLastfmAlbum(serviceReply(u"lastfm-album-getinfo-noimages.xml"_s));
    QVERIFY(empty.url.has_value());
    QCOMPARE(*empty.url, QString());
    QVERIFY(!OnlineReplies::parseLastfmAlbum(serviceReply(u"lastfm-album-getinfo-error.xml"_s)).url);
    QVERIFY(!OnlineReplies::parseLastfmAlbum(serviceReply(u"lastfm-error-invalid-api-key.xml"_s)).url);

    const auto qq = OnlineReplies::parseQianQianSearch(serviceReply(u"qianqian-search.xml"_s));
    QCOMPARE(qq.results.size(), 1);
    QCOMPARE(qq.results.first().id, u"149461"_s);
    QCOMPARE(qq.results.first().artist, u"黃莺莺"_s);
    QCOMPARE(qq.results.first().title, u"哭砂"_s);
    // The service's own error is a readable document with no results, so a caller can tell it from
    // a broken reply.
    const auto qqError = OnlineReplies::parseQianQianSearch(serviceReply(u"qianqian-search-error.xml"_s));
    QVERIFY(qqError.document);
    QVERIFY(qqError.results.isEmpty());

    const auto lyric = OnlineReplies::decodeQianQianLyric(serviceReply(u"qianqian-download.lrc"_s));
    QVERIFY(lyric);
    // The space after "Bieber" stays, because white space is trimmed only at the two ends of the
    // whole lyric. Blank lines inside it stay too.
    QVERIFY(OnlineRules::trimUselessInfoInLRC(*lyric, true).startsWith(u"Baby\nJustin Bieber \n\nOh woah\n"_s));
    QVERIFY(OnlineRules::trimUselessInfoInLRC(*lyric, true).endsWith(u"I am gone"_s));

    const auto baidu = OnlineReplies::parseBaiduSearch(serviceReply(u"baidu-search.xml"_s));
    QCOMPARE(baidu.count.value_or(-1), 1);
    QCOMPARE(baidu.lrcId.value_or(-1), 64644);
    // The id from the reader goes straight into the path rule. It is dereferenced only after the
    // line above has shown that it is there.
    QCOMPARE(OnlineRules::baiduLyricPath(*baidu.lrcId), u"/bdlrc/646/64644.lrc"_s);
    const auto gbk = OnlineReplies::decodeBaiduLyric(serviceReply(u"gbk-lrc-standin-osdlyrics.lrc"_s));
    QVERIFY(gbk);
    // The bytes pass through the decoder and then the trimming, so the Chinese lines check the
    // decoding and the missing brackets check the trimming.
    QCOMPARE(OnlineRules::trimUselessInfoInLRC(*gbk, true), u"Text 1\n中文歌词\n另一个歌词\nNo tags"_s);
}

// No widget or window is used in these tests, so a QCoreApplication is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestOnlineRules)
#include "tst_online_rules.moc"
