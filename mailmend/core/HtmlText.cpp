/*
 * Turns HTML bytes into plain text: the HTML parser builds a tree, TTextWriter walks it
 * depth-first and appends text, and Text tidies the result. Walk runs over siblings and drops
 * elements never shown, Element adds breaks and markers around blocks and recurses into children,
 * and AddText collapses whitespace. FBlank carries across all these calls, so a blank is never
 * doubled across node boundaries. The parsed document is freed by its owner once the writer is
 * done.
 */
#include "mailmend/core/HtmlText.h"

#include <QRegularExpression>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <memory>

namespace mailmend {

namespace {

struct TDocFree
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};

// The comparison ignores case, so "BR" matches "br"; a node without a name never matches.
bool NameIs(const xmlNode *node, const char *name)
{
    return node->name && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

bool NameIsOneOf(const xmlNode *node, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (NameIs(node, name))
            return true;
    }
    return false;
}

QString TextOf(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

class TTextWriter
{
public:
    QString Text() const
    {
        QString text = FText;
        // At most one empty line in a row; no blanks at line ends.
        static const QRegularExpression TrailingBlanks(QStringLiteral("[ \\t]+\\n"));
        // Three or more line breaks become two, leaving one empty line; trimming then drops breaks
        // at both ends.
        static const QRegularExpression EmptyLines(QStringLiteral("\\n{3,}"));
        text.replace(TrailingBlanks, QStringLiteral("\n"));
        text.replace(EmptyLines, QStringLiteral("\n\n"));
        return text.trimmed();
    }

    // The preformatted flag reaches the text nodes, so whitespace inside "pre" is kept as is.
    void Walk(const xmlNode *node, bool preformatted)
    {
        for (; node; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                AddText(TextOf(node->content), preformatted);
                continue;
            }
            if (node->type != XML_ELEMENT_NODE)
                continue;
            // Never shown: code, styles, the head, embedded objects.
            if (NameIsOneOf(node, {"script", "style", "head", "title", "noscript", "template", "object", "embed",
                                   "iframe", "frame", "svg", "math"}))
                continue;
            Element(node, preformatted);
        }
    }

private:
    void Element(const xmlNode *node, bool preformatted)
    {
        if (NameIs(node, "br")) {
            FText += QLatin1Char('\n');
            // Marks the line start as blank so whitespace that follows adds no leading blank.
            FBlank = true;
            return;
        }
        if (NameIs(node, "img")) {
            // The attribute copy belongs to the caller and is freed with xmlFree; without "alt"
            // the text is empty and nothing is added.
            const std::unique_ptr<xmlChar, decltype(xmlFree)> alt(
                xmlGetProp(node, reinterpret_cast<const xmlChar *>("alt")), xmlFree);
            const QString text = TextOf(alt.get()).simplified();
            if (!text.isEmpty())
                AddText(QLatin1Char('[') + text + QLatin1Char(']'), false);
            return;
        }
        const bool block = NameIsOneOf(node, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li",
                                               "table", "tr", "blockquote", "pre", "hr", "dl", "dt", "dd",
                                               "section", "article", "header", "footer", "address", "body"});
        // Block elements start and end on a line of their own; these also get an empty line around
        // them, so "<p>a</p><p>b</p>" gives "a", an empty line, "b".
        const bool paragraph = NameIsOneOf(node, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre",
                                                   "table", "ul", "ol"});
        if (block)
            LineBreak(paragraph);
        if (NameIs(node, "li"))
            AddText(QStringLiteral("• "), true);
        // No tab at a line start, so a row's first cell begins at the margin.
        if (NameIsOneOf(node, {"td", "th"}) && !FBlank)
            AddText(QStringLiteral("\t"), true);
        if (NameIs(node, "hr"))
            AddText(QStringLiteral("----------"), true);
        Walk(node->children, preformatted || NameIs(node, "pre"));
        if (block)
            LineBreak(paragraph);
    }

    void LineBreak(bool emptyLine)
    {
        // Nothing is added at the very start, so the text never begins with empty lines; the
        // endsWith checks keep nested blocks from adding more breaks.
        if (FText.isEmpty())
            return;
        if (!FText.endsWith(QLatin1Char('\n')))
            FText += QLatin1Char('\n');
        if (emptyLine && !FText.endsWith(QStringLiteral("\n\n")))
            FText += QLatin1Char('\n');
        FBlank = true;
    }

    void AddText(const QString &text, bool asIs)
    {
        if (asIs) {
            FText += text;
            // After "• " FBlank is true, so the source whitespace that follows adds no second
            // blank.
            FBlank = text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char(' '));
            return;
        }
        // Runs of blanks and line breaks in the source are one blank.
        for (const QChar c : text) {
            if (c.isSpace()) {
                if (!FBlank)
                    FText += QLatin1Char(' ');
                FBlank = true;
            } else {
                FText += c;
                FBlank = false;
            }
        }
    }

    QString FText;
    bool FBlank = true;
};

} // namespace

QString HtmlToPlainText(const QByteArray &html)
{
    if (html.isEmpty())
        return {};
    // RECOVER keeps parsing broken HTML, NOERROR and NOWARNING silence reports, NONET forbids
    // network access, NOIMPLIED adds no implied html or body elements.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET
                        | HTML_PARSE_NOIMPLIED | HTML_PARSE_COMPACT;
    const std::unique_ptr<xmlDoc, TDocFree> doc(
        htmlReadMemory(html.constData(), int(qMin<qsizetype>(html.size(), INT_MAX)), nullptr, "UTF-8", options));
    // A document that cannot be parsed gives empty text.
    if (!doc)
        return {};
    TTextWriter writer;
    writer.Walk(xmlDocGetRootElement(doc.get()), false);
    return writer.Text();
}

} // namespace mailmend
