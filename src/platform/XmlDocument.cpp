#include "platform/XmlDocument.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <mutex>

namespace {
constexpr qsizetype kMaxTextBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxVisitedNodes = 4'000'000;
constexpr int kMaxEntityDepth = 16;

void initLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

QString fromXml(const xmlChar *s) { return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString(); }

QString describe(const xmlError *e)
{
    if (!e || !e->message)
        return {};
    QString text = QString::fromUtf8(e->message).trimmed();
    if (e->line > 0)
        text += QStringLiteral(" (line %1)").arg(e->line);
    return text;
}

// Node content without unbounded entity expansion (a "billion laughs" document
// parsed without substitution would make xmlNodeGetContent explode).
struct TextCollector {
    xmlDoc *doc;
    QByteArray out;
    qint64 visited = 0;

    bool full() const { return out.size() >= kMaxTextBytes || visited >= kMaxVisitedNodes; }

    void append(const xmlChar *content)
    {
        if (!content)
            return;
        const qsizetype room = kMaxTextBytes - out.size();
        const qsizetype len = qsizetype(qstrlen(reinterpret_cast<const char *>(content)));
        out.append(reinterpret_cast<const char *>(content), qMin(len, room));
    }

    void children(xmlNode *first, int entityDepth)
    {
        for (xmlNode *n = first; n && !full(); n = n->next) {
            ++visited;
            switch (n->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE: append(n->content); break;
            case XML_ELEMENT_NODE: children(n->children, entityDepth); break;
            case XML_ENTITY_REF_NODE:
                if (entityDepth < kMaxEntityDepth) {
                    if (xmlEntity *ent = xmlGetDocEntity(doc, n->name))
                        children(ent->children, entityDepth + 1);
                }
                break;
            default: break;
            }
        }
    }
};

QString nodeText(xmlNode *node)
{
    if (!node)
        return {};
    TextCollector c{node->doc, {}};
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE: c.append(node->content); break;
    default: c.children(node->children, 0); break;
    }
    return QString::fromUtf8(c.out);
}

void silentXPathError(void *userData, xmlError *error)
{
    if (auto *text = static_cast<QString *>(userData); text && text->isEmpty())
        *text = describe(error);
}
}  // namespace

// ---------------------------------------------------------------------------

XmlDocument XmlDocument::parse(const QByteArray &data, Mode mode, QString *error, qint64 maxInputBytes)
{
    initLibxml();
    auto setError = [error](const QString &text) {
        if (error)
            *error = text;
    };
    setError({});
    if (data.isEmpty()) {
        setError(QStringLiteral("empty document"));
        return {};
    }
    if (data.size() > maxInputBytes || data.size() > INT_MAX) {
        setError(QStringLiteral("document larger than %1 bytes").arg(maxInputBytes));
        return {};
    }

    xmlDoc *doc = nullptr;
    QString problem;
    if (mode == Mode::Html) {
        htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
        if (!ctxt)
            return {};
        doc = htmlCtxtReadMemory(ctxt, data.constData(), int(data.size()), nullptr, nullptr,
                                 HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                                     | HTML_PARSE_NOIMPLIED);
        problem = describe(xmlCtxtGetLastError(ctxt));
        htmlFreeParserCtxt(ctxt);
    } else {
        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        if (!ctxt)
            return {};
        // No XML_PARSE_NOENT (entity substitution), DTDLOAD, DTDATTR or HUGE:
        // replies are untrusted.
        int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
        if (mode == Mode::Recover)
            options |= XML_PARSE_RECOVER;
        doc = xmlCtxtReadMemory(ctxt, data.constData(), int(data.size()), nullptr, nullptr, options);
        problem = describe(xmlCtxtGetLastError(ctxt));
        xmlFreeParserCtxt(ctxt);
    }
    if (doc && !xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        doc = nullptr;
        if (problem.isEmpty())
            problem = QStringLiteral("no document element");
    }
    setError(problem);
    if (!doc) {
        if (problem.isEmpty())
            setError(QStringLiteral("not a document"));
        return {};
    }
    XmlDocument result;
    result.mDoc = std::shared_ptr<xmlDoc>(doc, xmlFreeDoc);
    return result;
}

XmlNode XmlDocument::root() const
{
    if (!mDoc)
        return {};
    return XmlNode(mDoc, xmlDocGetRootElement(mDoc.get()));
}

QList<XmlNode> XmlDocument::select(const QString &xpath, QString *error) const
{
    if (!mDoc)
        return {};
    return evaluate(mDoc, reinterpret_cast<xmlNode *>(mDoc.get()), xpath, error);
}

QList<XmlNode> XmlDocument::evaluate(const std::shared_ptr<_xmlDoc> &doc, _xmlNode *context, const QString &xpath,
                                     QString *error)
{
    QString problem;
    QList<XmlNode> nodes;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc.get());
    if (!ctx)
        return {};
    ctx->node = context;
    ctx->userData = &problem;
    ctx->error = silentXPathError;
    const QByteArray expr = xpath.toUtf8();
    xmlXPathObjectPtr obj = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(expr.constData()), ctx);
    if (obj && obj->type == XPATH_NODESET && obj->nodesetval) {
        const xmlNodeSet *set = obj->nodesetval;
        for (int i = 0; i < set->nodeNr; ++i) {
            xmlNode *n = set->nodeTab[i];
            // Namespace nodes are copies that die with the result set.
            if (n && n->type != XML_NAMESPACE_DECL)
                nodes.append(XmlNode(doc, n));
        }
    } else if (!obj && problem.isEmpty()) {
        problem = QStringLiteral("invalid XPath expression");
    }
    if (obj)
        xmlXPathFreeObject(obj);
    xmlXPathFreeContext(ctx);
    if (error)
        *error = problem;
    return nodes;
}

QString XmlDocument::anyNamespace(const QString &path)
{
    QString out;
    QString step;
    int depth = 0;
    QChar quote;
    auto flush = [&out, &step] {
        const qsizetype bracket = step.indexOf(QLatin1Char('['));
        const QString name = bracket < 0 ? step : step.left(bracket);
        const bool plainName = !name.isEmpty() && name != u"." && name != u".." && name != u"*"
                               && !name.startsWith(QLatin1Char('@')) && !name.contains(QLatin1Char('('))
                               && !name.contains(QLatin1Char(':'));
        if (plainName)
            out += QStringLiteral("*[local-name()='%1']").arg(name) + (bracket < 0 ? QString() : step.mid(bracket));
        else
            out += step;
        step.clear();
    };
    for (const QChar c : path) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            step += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            step += c;
        } else if (c == u'[') {
            ++depth;
            step += c;
        } else if (c == u']') {
            --depth;
            step += c;
        } else if (c == u'/' && depth == 0) {
            flush();
            out += c;
        } else {
            step += c;
        }
    }
    flush();
    return out;
}

// ---------------------------------------------------------------------------

QString XmlNode::name() const { return mNode ? fromXml(mNode->name) : QString(); }

QString XmlNode::text() const { return nodeText(mNode); }

QStringList XmlNode::attributes(const QString &name) const
{
    QStringList values;
    if (!mNode || mNode->type != XML_ELEMENT_NODE)
        return values;
    const QByteArray wanted = name.toUtf8();
    for (xmlAttr *a = mNode->properties; a; a = a->next)
        if (qstrcmp(reinterpret_cast<const char *>(a->name), wanted.constData()) == 0)
            values.append(nodeText(reinterpret_cast<xmlNode *>(a)));
    return values;
}

QString XmlNode::attribute(const QString &name) const
{
    const QStringList all = attributes(name);
    return all.isEmpty() ? QString() : all.last();
}

bool XmlNode::hasAttribute(const QString &name) const { return !attributes(name).isEmpty(); }

QList<XmlNode> XmlNode::children(const QString &name) const
{
    QList<XmlNode> out;
    if (!mNode
        || (mNode->type != XML_ELEMENT_NODE && mNode->type != XML_DOCUMENT_NODE
            && mNode->type != XML_HTML_DOCUMENT_NODE))
        return out;
    const QByteArray wanted = name.toUtf8();
    for (xmlNode *n = mNode->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE
            && (wanted.isEmpty() || qstrcmp(reinterpret_cast<const char *>(n->name), wanted.constData()) == 0))
            out.append(XmlNode(mDoc, n));
    return out;
}

XmlNode XmlNode::firstChild(const QString &name) const
{
    const QList<XmlNode> all = children(name);
    return all.isEmpty() ? XmlNode() : all.first();
}

XmlNode XmlNode::lastChild(const QString &name) const
{
    const QList<XmlNode> all = children(name);
    return all.isEmpty() ? XmlNode() : all.last();
}

QList<XmlNode> XmlNode::select(const QString &xpath) const
{
    if (!mNode)
        return {};
    return XmlDocument::evaluate(mDoc, mNode, xpath, nullptr);
}
