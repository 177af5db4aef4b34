#pragma once
// XML (and tag-soup HTML) replies of web services, read with XPath.
//
//   QString error;
//   XmlDocument doc = XmlDocument::parse(body, XmlDocument::Mode::Strict, &error);
//   if (doc.isNull()) { KQLog(u"document is null,error:%1"_s.arg(error)); return; }
//   for (const XmlNode &image : doc.select(u"./lfm/album/image"_s))
//       if (image.attribute("size") == u"extralarge") url = image.text();
//
//   // namespaces that must not matter:
//   doc.select(XmlDocument::anyNamespace(u"//ItemSearchResponse/Items/Item"_s));
//
// Modes: Strict refuses any malformed input (xmlReadMemory); Recover repairs
// what it can (XML_PARSE_RECOVER) and keeps what it read before an error;
// Html uses libxml2's HTML parser, which keeps more text of broken markup
// (element names come out in lower case, and it wraps content in html/body).
// Input is untrusted: never any network access, DTD loading or entity
// substitution; input above maxInputBytes (16 MB unless given) is refused.
// XPath is evaluated relative to the document node ("./a/b", "//a"), or to a
// node with XmlNode::select. Nodes keep their document alive, so they stay
// valid after the XmlDocument is gone. Copies are cheap and share the tree.
// Thread-safe: each document belongs to one thread at a time.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct _xmlDoc;
struct _xmlNode;

class XmlNode {
public:
    XmlNode() = default;
    bool isNull() const { return mNode == nullptr; }

    // The element's (or attribute's) local name, without a namespace prefix.
    QString name() const;
    // All text inside the node, in document order (text and CDATA), as libxml2's
    // node content but bounded: entity references count once per use and the
    // text stops at 16 M characters.
    QString text() const;
    // The value of attribute `name` (local name); when the element carries it
    // several times (a repaired document keeps them all), the last one.
    QString attribute(const QString &name) const;
    bool hasAttribute(const QString &name) const;
    // Every value of attribute `name`, in document order.
    QStringList attributes(const QString &name) const;
    // Direct child elements, all of them or those with the local name `name`.
    QList<XmlNode> children(const QString &name = {}) const;
    XmlNode firstChild(const QString &name = {}) const;
    XmlNode lastChild(const QString &name = {}) const;
    // XPath relative to this node ("./URL", "Item/ASIN", "@id").
    QList<XmlNode> select(const QString &xpath) const;

private:
    friend class XmlDocument;
    XmlNode(std::shared_ptr<_xmlDoc> doc, _xmlNode *node) : mDoc(std::move(doc)), mNode(node) { }
    std::shared_ptr<_xmlDoc> mDoc;
    _xmlNode *mNode = nullptr;
};

class XmlDocument {
public:
    enum class Mode { Strict, Recover, Html };
    static constexpr qint64 kDefaultMaxInputBytes = 16 * 1024 * 1024;

    // A null document when nothing could be read; error says why (also set,
    // with the first problem repaired, for a Recover or Html document that did parse).
    static XmlDocument parse(const QByteArray &data, Mode mode, QString *error = nullptr,
                             qint64 maxInputBytes = kDefaultMaxInputBytes);

    XmlDocument() = default;
    bool isNull() const { return !mDoc; }
    XmlNode root() const;  // the document element
    // XPath relative to the document node. An invalid expression selects nothing
    // (and sets error when given). Attribute nodes come back as nodes whose
    // text() is the value.
    QList<XmlNode> select(const QString &xpath, QString *error = nullptr) const;

    // Rewrites a plain location path so that each name step matches elements
    // of any namespace: "//A/B" becomes "//*[local-name()='A']/*[local-name()='B']".
    // Only name steps (and ".", "..", "*", "@name") are understood; predicates
    // are kept as they are.
    static QString anyNamespace(const QString &path);

private:
    static QList<XmlNode> evaluate(const std::shared_ptr<_xmlDoc> &doc, _xmlNode *context, const QString &xpath,
                                   QString *error);
    friend class XmlNode;
    std::shared_ptr<_xmlDoc> mDoc;
};
