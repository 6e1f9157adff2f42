/*
 * Edits markup as text: toggles comments, finds a document's indentation unit, indents a new line
 * and shifts lines in or out. Each function returns new bytes and leaves its input alone.
 * commentStyleAt and indentAfterBreak read a MarkupWindow, starting from its saved lexer state;
 * the others work on plain text, mostly line by line through linesOf, whose lines keep their
 * breaks so that joining them gives the text back. The style from commentStyleAt is what
 * toggledComment takes.
 */
#include "markupediting.h"

#include "htmlelements.h"
#include "markuptags.h"

#include <vector>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isBreak(char c)
{
    return c == '\n' || c == '\r';
}

qsizetype indentationLength(QByteArrayView line)
{
    qsizetype length = 0;
    while (length < line.size() && isBlank(line[length]))
        ++length;
    return length;
}

// The lines of `text`, each with its break.
std::vector<QByteArrayView> linesOf(QByteArrayView text)
{
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        // A '\r' ends a line only when no '\n' follows, so "a\r\nb" gives "a\r\n" and "b". Text
        // that ends in a break gets no empty last line.
        if (text[at] == '\n' || (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) {
            lines.push_back(text.sliced(start, at + 1 - start));
            start = at + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.sliced(start));
    return lines;
}

// A line without its break.
QByteArrayView contentOf(QByteArrayView line)
{
    while (!line.isEmpty() && isBreak(line.back()))
        line.chop(1);
    return line;
}

// `text` between `open` and `close`, with the blank each side that wrapping
// adds, or nothing when it is not wrapped so.
std::optional<QByteArray> unwrapped(QByteArrayView text, QByteArrayView open, QByteArrayView close)
{
    if (text.size() < open.size() + close.size() || !text.startsWith(open) || !text.endsWith(close))
        return std::nullopt;
    QByteArrayView inner = text.sliced(open.size(), text.size() - open.size() - close.size());
    if (inner.startsWith(' '))
        inner = inner.sliced(1);
    if (inner.endsWith(' '))
        inner.chop(1);
    return inner.toByteArray();
}

// Each line that holds anything gets "// " after its indentation, unless
// every such line starts so already: then one "//" and a blank after it go.
QByteArray toggledLineComments(QByteArrayView text)
{
    const std::vector<QByteArrayView> lines = linesOf(text);
    const auto holdsSomething = [](QByteArrayView line) { return contentOf(line).size() > indentationLength(line); };
    // Stays false when no line holds anything; one line without "//" is enough to make the toggle
    // add marks to all that hold something.
    bool commented = false;
    for (QByteArrayView line : lines) {
        if (!holdsSomething(line))
            continue;
        commented = line.sliced(indentationLength(line)).startsWith("//");
        if (!commented)
            break;
    }
    QByteArray result;
    for (QByteArrayView line : lines) {
        // The mark goes in or out after the indentation, so "  // a" becomes "  a". The line's
        // break is part of `rest` and is kept.
        const qsizetype indent = indentationLength(line);
        QByteArrayView rest = line.sliced(indent);
        result += line.first(indent);
        if (!holdsSomething(line))
            result += rest;
        else if (!commented)
            result += "// " + rest.toByteArray();
        else
            result += rest.sliced(rest.startsWith("// ") ? 3 : 2);
    }
    return result;
}

// Remembers the kind of the run that covers one position. A run's end is not part of it, so a
// position at the end of the text is in no run and counts as Text.
class KindAt : public HtmlTokenSink {
public:
    explicit KindAt(qsizetype position) : position_(position) {}
    void token(qsizetype start, qsizetype end, HtmlToken kind) override
    {
        if (start <= position_ && position_ < end)
            kind_ = kind;
    }
    HtmlToken kind_ = HtmlToken::Text;

private:
    qsizetype position_;
};

bool opensBlock(QByteArrayView name)
{
    // Elements left out, such as p and td, add no level: a break after their start tag keeps the
    // line's indentation.
    return HtmlElements::isOneOf(name, {"html", "head", "body", "div", "ul", "ol", "li", "dl", "table", "thead",
                                        "tbody", "tfoot", "tr", "section", "article", "nav", "aside", "header",
                                        "footer", "main", "form", "fieldset", "select", "optgroup", "figure",
                                        "blockquote", "details", "dialog", "script", "style", "template",
                                        "picture", "video", "audio", "svg", "menu", "hgroup", "noscript",
                                        "colgroup", "map", "object", "search"});
}

} // namespace

CommentStyle commentStyleAt(const MarkupWindow &window, qsizetype position)
{
    KindAt sink(position);
    HtmlLexer lexer(window.state);
    // A little past the position, for the bytes whose kind waits on what
    // follows them ("</script" closes a script only before '>' or a blank).
    const qsizetype end = std::min(position + 16 - window.offset, window.bytes.size());
    lexer.feed(window.bytes.data(), end, window.offset, &sink);
    // Hands over the bytes still waiting in the lexer; otherwise a position among them would have
    // no kind.
    lexer.finish(window.offset + end, &sink);
    switch (sink.kind_) {
    case HtmlToken::Script:
        return CommentStyle::Script;
    case HtmlToken::Style:
        return CommentStyle::Style;
    default:
        return CommentStyle::Markup;
    }
}

QByteArray toggledComment(QByteArrayView text, CommentStyle style)
{
    if (style == CommentStyle::Script)
        return toggledLineComments(text);
    const QByteArrayView open = style == CommentStyle::Markup ? "<!--" : "/*";
    const QByteArrayView close = style == CommentStyle::Markup ? "-->" : "*/";
    // Looking for an existing comment first makes a second toggle undo the first: "a" becomes
    // "<!-- a -->", then "a" again.
    if (const std::optional<QByteArray> inner = unwrapped(text, open, close))
        return *inner;
    return open.toByteArray() + ' ' + text.toByteArray() + ' ' + close.toByteArray();
}

QByteArray indentUnitOf(QByteArrayView text, const QByteArray &fallback)
{
    // The unit is the smallest indentation among the first indented lines: widths of 4, 8 and 4
    // give four spaces. The first line that begins with a tab ends the search, and the tab is
    // chosen only if no line indented with spaces came before it.
    qsizetype fewestSpaces = 0;
    int indentedSeen = 0;
    for (QByteArrayView line : linesOf(text)) {
        const qsizetype indent = indentationLength(line);
        if (indent == 0 || contentOf(line).size() == indent)
            continue;
        if (line[0] == '\t')
            return fewestSpaces ? QByteArray(fewestSpaces, ' ') : QByteArray("\t");
        if (fewestSpaces == 0 || indent < fewestSpaces)
            fewestSpaces = indent;
        // A few lines are enough to tell: one may be a continuation.
        if (++indentedSeen == 8)
            break;
    }
    return fewestSpaces ? QByteArray(fewestSpaces, ' ') : fallback;
}

QByteArray indentAfterBreak(const MarkupWindow &window, qsizetype caret, const QByteArray &unit)
{
    const QByteArrayView before = window.before(caret);
    qsizetype lineStart = before.size();
    while (lineStart > 0 && !isBreak(before[lineStart - 1]))
        --lineStart;
    const QByteArrayView line = before.sliced(lineStart);
    QByteArray indentation = line.first(indentationLength(line)).toByteArray();
    // Only the last tag of the line matters: a start tag whose element is
    // still open when the line ends.
    qsizetype end = before.size();
    // Blanks after the tag don't matter. With nothing else on the line, `end` may be 0, so the
    // test below must compare it before reading the byte in front of it.
    while (end > lineStart && isBlank(before[end - 1]))
        --end;
    if (end == lineStart || before[end - 1] != '>')
        return indentation;
    // Reads from the window's start, not the line's, so that a tag begun on an earlier line is
    // seen whole.
    const std::vector<MarkupTag> tags = readTags(before.first(end), window.offset, window.state);
    if (tags.empty())
        return indentation;
    const MarkupTag &tag = tags.back();
    const QByteArray name = tagName(tag, before, window.offset).toByteArray().toLower();
    // The last tag must end at the very '>' that was found: in "<ul> a >" that one is text, so no
    // level is added. In "<div>a</div>" the last tag is an end tag, which adds none either.
    if (tag.kind == MarkupTag::Kind::Start && tag.complete && !tag.selfClosing && tag.end == window.offset + end
        && opensBlock(name))
        indentation += unit;
    return indentation;
}

QByteArray shiftedLines(QByteArrayView lines, const QByteArray &unit, Shift shift)
{
    QByteArray result;
    for (QByteArrayView line : linesOf(lines)) {
        // Blank lines pass unchanged, so shifting in leaves no trailing blanks on them.
        if (contentOf(line).sliced(indentationLength(line)).isEmpty()) {
            result += line;
        } else if (shift == Shift::In) {
            result += unit;
            result += line;
        } else if (line.startsWith(unit) || line.startsWith('\t')) {
            // A whole unit goes if the line has one, else a single tab, whatever the unit is.
            result += line.sliced(line.startsWith(unit) ? unit.size() : 1);
        } else {
            // Spaces short of a level, or a level of spaces in a document
            // indented with tabs.
            const qsizetype width = unit == "\t" ? 4 : unit.size();
            // A tab counts as four spaces here, so six spaces become two. The smaller of the two
            // widths is taken so that no content is cut: with a unit of four, "  a" becomes "a".
            result += line.sliced(std::min(indentationLength(line), width));
        }
    }
    return result;
}
