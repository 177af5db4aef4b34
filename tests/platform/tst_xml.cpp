// The XML reader: strict and repairing parses, XPath from the document node,
// attributes and direct children, and untrusted input (entities, size).
// The captured service replies in ../shared are read when present.
#include <QtTest>

#include "TestSupport.h"
#include "platform/XmlDocument.h"

using namespace Qt::StringLiterals;
using Mode = XmlDocument::Mode;

Q_DECLARE_METATYPE(XmlDocument::Mode)

namespace {
QByteArray serviceReply(const QString &name)
{
    const QString dir = TestSupport::sharedDir();
    if (dir.isEmpty())
        return {};
    QFile f(dir + u"/fixtures/services/"_s + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList texts(const QList<XmlNode> &nodes)
{
    QStringList out;
    for (const XmlNode &n : nodes)
        out.append(n.text());
    return out;
}
}  // namespace

class TestXml : public QObject {
    Q_OBJECT
private slots:
    void parseModes_data();
    void parseModes();
    void xpathFromTheDocumentNode();
    void repeatedAttributesAndDirectChildren();
    void anyNamespaceRewrite_data();
    void anyNamespaceRewrite();
    void untrustedInputIsContained_data();
    void untrustedInputIsContained();
    void nodesOutliveTheirDocument();

    void lastfmReplies();
    void catalogueReplyIgnoringNamespaces();
    void lyricServiceReplies();
};

void TestXml::parseModes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("items");  // texts of //item joined with "|"

    const QByteArray good = "<?xml version=\"1.0\"?><r><item>a</item><item>b &amp; c</item></r>";
    const QByteArray broken = "<r><item>a</item><item>b & c</item><item>unclosed</r>";
    const QByteArray soup = "<result><lrc id=1 title=x>one<lrc id=2>two</result>";
    QTest::newRow("strict, well-formed") << good << Mode::Strict << true << u"a|b & c"_s;
    QTest::newRow("recover, well-formed") << good << Mode::Recover << true << u"a|b & c"_s;
    QTest::newRow("strict refuses broken") << broken << Mode::Strict << false << QString();
    QTest::newRow("recover repairs broken") << broken << Mode::Recover << true << u"a|b  c|unclosed"_s;
    QTest::newRow("strict refuses soup") << soup << Mode::Strict << false << QString();
    QTest::newRow("html keeps soup") << QByteArray("<r><item>a</item><item>b & c</r>") << Mode::Html << true
                                     << u"a|b & c"_s;
    QTest::newRow("empty") << QByteArray() << Mode::Recover << false << QString();
    QTest::newRow("not xml") << QByteArray("just text") << Mode::Recover << false << QString();
    QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01garbage", 11) << Mode::Strict << false << QString();
    QTest::newRow("truncated") << good.left(20) << Mode::Strict << false << QString();
    QTest::newRow("gbk declared") << QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><r><item>\xd6\xd0</item></r>")
                                  << Mode::Strict << true << u"中"_s;
}

void TestXml::parseModes()
{
    QFETCH(QByteArray, data);
    QFETCH(Mode, mode);
    QFETCH(bool, parsed);
    QFETCH(QString, items);
    QString error;
    const XmlDocument doc = XmlDocument::parse(data, mode, &error);
    QCOMPARE(!doc.isNull(), parsed);
    if (!parsed) {
        QVERIFY(!error.isEmpty());
        QVERIFY(doc.select(u"//item"_s).isEmpty());
        QVERIFY(doc.root().isNull());
        return;
    }
    QCOMPARE(texts(doc.select(u"//item"_s)).join(u'|'), items);
}

void TestXml::xpathFromTheDocumentNode()
{
    const XmlDocument doc = XmlDocument::parse(
        "<lfm status=\"ok\"><album><image size=\"small\">s</image><image size=\"extralarge\">x</image></album></lfm>",
        Mode::Strict);
    QVERIFY(!doc.isNull());
    QCOMPARE(doc.root().name(), u"lfm"_s);
    QCOMPARE(doc.select(u"./lfm/album/image"_s).size(), 2);
    QCOMPARE(doc.select(u"./album/image"_s).size(), 0);  // relative to the document, not the root
    QCOMPARE(texts(doc.select(u"./lfm/album/image[@size='extralarge']"_s)), QStringList{u"x"_s});
    QCOMPARE(texts(doc.select(u"/lfm/@status"_s)), QStringList{u"ok"_s});
    const XmlNode album = doc.select(u"./lfm/album"_s).value(0);
    QCOMPARE(album.select(u"./image"_s).size(), 2);
    QString error;
    QVERIFY(doc.select(u"//image[@"_s, &error).isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY(doc.select(u"ns:image"_s).isEmpty());  // an unknown prefix selects nothing
}

void TestXml::repeatedAttributesAndDirectChildren()
{
    // A repairing parse keeps every copy of a repeated attribute; the last counts.
    const XmlDocument doc =
        XmlDocument::parse("<Item><Img Units=\"a\" Units=\"b\" Units=\"c\"><URL>one</URL><URL>two</URL></Img>"
                           "<Sets><Img><URL>nested</URL></Img></Sets></Item>",
                           Mode::Recover);
    QVERIFY(!doc.isNull());
    const XmlNode item = doc.root();
    const XmlNode img = item.firstChild(u"Img"_s);
    QCOMPARE(img.attribute(u"Units"_s), u"c"_s);
    QCOMPARE(img.attributes(u"Units"_s), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    QVERIFY(img.hasAttribute(u"Units"_s));
    QVERIFY(!img.hasAttribute(u"Height"_s));
    QCOMPARE(img.attribute(u"Height"_s), QString());
    QCOMPARE(img.lastChild(u"URL"_s).text(), u"two"_s);
    QCOMPARE(item.children(u"Img"_s).size(), 1);  // the nested one is not a direct child
    QCOMPARE(item.children().size(), 2);
    QVERIFY(item.firstChild(u"Missing"_s).isNull());
    QCOMPARE(item.firstChild(u"Missing"_s).text(), QString());
    QVERIFY(XmlDocument::parse("<a x=\"1\" x=\"2\"/>", Mode::Strict).isNull());
}

void TestXml::anyNamespaceRewrite_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("rewritten");
    QTest::newRow("descendant path")
        << u"//ItemSearchResponse/Items/Item"_s
        << u"//*[local-name()='ItemSearchResponse']/*[local-name()='Items']/*[local-name()='Item']"_s;
    QTest::newRow("relative with predicate")
        << u"./result/lrc[@id='1/2']"_s << u"./*[local-name()='result']/*[local-name()='lrc'][@id='1/2']"_s;
    QTest::newRow("attribute and text steps") << u"a/@id"_s << u"*[local-name()='a']/@id"_s;
    QTest::newRow("functions and wildcards") << u"//*/text()"_s << u"//*/text()"_s;
}

void TestXml::anyNamespaceRewrite()
{
    QFETCH(QString, path);
    QFETCH(QString, rewritten);
    QCOMPARE(XmlDocument::anyNamespace(path), rewritten);
}

void TestXml::untrustedInputIsContained_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Mode>("mode");

    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">";
    const char *names = "abcdefgh";
    for (int i = 1; i < 8; ++i) {
        laughs += "<!ENTITY " + QByteArray(1, names[i]) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&" + QByteArray(1, names[i - 1]) + ";";
        laughs += "\">";
    }
    laughs += "]><l><item>&h;</item></l>";
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                "<l><item>&x;</item></l>";
    const QByteArray network = "<?xml version=\"1.0\"?><!DOCTYPE l SYSTEM \"http://127.0.0.1:9/evil.dtd\">"
                               "<l><item>&y;</item></l>";
    for (Mode mode : {Mode::Strict, Mode::Recover}) {
        const char *m = mode == Mode::Strict ? "strict" : "recover";
        QTest::addRow("billion laughs, %s", m) << laughs << mode;
        QTest::addRow("external entity, %s", m) << external << mode;
        QTest::addRow("external DTD, %s", m) << network << mode;
    }
}

void TestXml::untrustedInputIsContained()
{
    QFETCH(QByteArray, data);
    QFETCH(Mode, mode);
    const XmlDocument doc = XmlDocument::parse(data, mode);
    if (doc.isNull())
        return;  // refused outright: fine
    for (const XmlNode &n : doc.select(u"//item"_s)) {
        const QString text = n.text();
        QVERIFY2(!text.contains(u"root:"_s), "no file content");
        QVERIFY(text.size() <= 16 * 1024 * 1024);
    }
    QVERIFY(doc.root().text().size() <= 16 * 1024 * 1024);
}

void TestXml::nodesOutliveTheirDocument()
{
    XmlNode kept;
    {
        const XmlDocument doc = XmlDocument::parse("<r><a id=\"7\">seven</a></r>", Mode::Strict);
        kept = doc.select(u"//a"_s).value(0);
    }
    QCOMPARE(kept.text(), u"seven"_s);
    QCOMPARE(kept.attribute(u"id"_s), u"7"_s);

    QString error;
    QVERIFY(XmlDocument::parse(QByteArray(2000, ' ') + "<r/>", Mode::Strict, &error, 1000).isNull());
    QVERIFY(!error.isEmpty());
}

void TestXml::lastfmReplies()
{
    const QByteArray ok = serviceReply(u"lastfm-album-getinfo-ok.xml"_s);
    if (ok.isEmpty())
        QSKIP("../shared/fixtures/services is absent: the captured Last.fm replies are not checked");
    auto extralarge = [](const QByteArray &data) -> std::optional<QString> {
        const XmlDocument doc = XmlDocument::parse(data, Mode::Strict);
        if (doc.isNull())
            return std::nullopt;
        QString found;
        for (const XmlNode &image : doc.select(u"./lfm/album/image"_s))
            if (image.attribute(u"size"_s) == u"extralarge")
                found = image.text();
        return found;
    };
    QCOMPARE(extralarge(ok).value_or(u"none"_s), u"http://userserve-ak.last.fm/serve/300x300/42806845.png"_s);
    QCOMPARE(extralarge(serviceReply(u"lastfm-album-getinfo-noimages.xml"_s)).value_or(u"none"_s), QString());
    QCOMPARE(extralarge(serviceReply(u"lastfm-album-getinfo-error.xml"_s)).value_or(u"none"_s), QString());
    const XmlDocument doc = XmlDocument::parse(ok, Mode::Strict);
    // CDATA comes back as it stands: its "&quot;" is text, not an entity.
    QVERIFY(doc.select(u"//wiki/summary"_s).value(0).text().contains(u"&quot;"_s));
    QVERIFY(doc.root().text().contains(u"Dov'è l'amore"_s));
}

void TestXml::catalogueReplyIgnoringNamespaces()
{
    const QByteArray music = serviceReply(u"amazon-itemsearch-music.xml"_s);
    if (music.isEmpty())
        QSKIP("../shared/fixtures/services is absent: the captured catalogue replies are not checked");
    const QString items = XmlDocument::anyNamespace(u"//ItemSearchResponse/Items/Item"_s);
    const XmlDocument doc = XmlDocument::parse(music, Mode::Recover);
    QCOMPARE(doc.select(u"//ItemSearchResponse/Items/Item"_s).size(), 0);  // the namespace is in the way
    const QList<XmlNode> found = doc.select(items);
    QCOMPARE(found.size(), 2);
    // Direct children only: the MediumImage inside ImageSets is not the cover.
    const XmlNode medium = found[0].lastChild(u"MediumImage"_s);
    QCOMPARE(medium.lastChild(u"URL"_s).text(), u"http://ecx.images-amazon.com/images/I/41SzK4LXFpL._SL160_.jpg"_s);
    QCOMPARE(found[1].lastChild(u"MediumImage"_s).lastChild(u"URL"_s).text(),
             u"http://ecx.images-amazon.com/images/I/51yKrj5xQ5L._SL160_.jpg"_s);
    QCOMPARE(found[0].firstChild(u"ItemAttributes"_s).lastChild(u"Artist"_s).text(), u"パット・メセニー"_s);
    QCOMPARE(found[1].firstChild(u"ItemAttributes"_s).lastChild(u"Artist"_s).text(), u"Pat Metheny"_s);

    const QByteArray wire = serviceReply(u"amazon-itemsearch-music-2009.xml"_s);
    QCOMPARE(XmlDocument::parse(wire, Mode::Recover).select(items).size(), 1);
    QCOMPARE(XmlDocument::parse(serviceReply(u"amazon-itemsearch-nomatch.xml"_s), Mode::Recover).select(items).size(),
             0);
    QCOMPARE(XmlDocument::parse(serviceReply(u"amazon-itemsearch-error.xml"_s), Mode::Recover).select(items).size(), 0);
    QCOMPARE(XmlDocument::parse(serviceReply(u"amazon-itemsearch-2011-08-01-books.xml"_s), Mode::Recover)
                 .select(items)
                 .size(),
             10);
}

void TestXml::lyricServiceReplies()
{
    const QByteArray qianqian = serviceReply(u"qianqian-search.xml"_s);
    if (qianqian.isEmpty())
        QSKIP("../shared/fixtures/services is absent: the captured lyric replies are not checked");
    const QList<XmlNode> results = XmlDocument::parse(qianqian, Mode::Recover).select(u"./result/lrc"_s);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results[0].attribute(u"id"_s), u"149461"_s);
    QCOMPARE(results[0].attribute(u"artist"_s), u"黃莺莺"_s);
    QCOMPARE(results[0].attribute(u"title"_s), u"哭砂"_s);
    QCOMPARE(XmlDocument::parse(serviceReply(u"qianqian-search-error.xml"_s), Mode::Recover)
                 .select(u"./result/lrc"_s)
                 .size(),
             0);

    const XmlDocument baidu = XmlDocument::parse(serviceReply(u"baidu-search.xml"_s), Mode::Recover);
    QCOMPARE(baidu.select(u"./result/count"_s).value(0).text().trimmed(), u"1"_s);
    const QList<XmlNode> ids = baidu.select(u"./result/url/lrcid"_s);
    QCOMPARE(ids.size(), 1);  // the p2p block's url has none
    QCOMPARE(ids[0].text(), u"64644"_s);
}

QTEST_GUILESS_MAIN(TestXml)
#include "tst_xml.moc"
