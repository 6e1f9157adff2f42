#include "htmlvalidation.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace {

// The validator's messages that are wrong for HTML5: by key, and the text
// the message must hold ("" for any).
struct FalsePositive {
    const char *key;
    const char *text;
};
// Elements of HTML5 the validator does not know yet.
constexpr const char *kNewElements[] = {"data", "search", "slot"};
constexpr FalsePositive kAnyText[] = {
    // An empty element is valid: an icon's <i></i>, a cell, a script's target.
    {"TRIM_EMPTY_ELEMENT", ""},
    // Said by our own checks, which mark the attribute's value.
    {"MISSING_ATTRIBUTE", "<img> lacks \"alt\" attribute"},
    {"ANCHOR_NOT_UNIQUE", ""},
};

bool namesNewElement(const QString &text)
{
    for (const char *name : kNewElements) {
        const QString open = QStringLiteral("<%1>").arg(QLatin1String(name));
        const QString close = QStringLiteral("</%1>").arg(QLatin1String(name));
        if (text.contains(open) || text.contains(close))
            return true;
    }
    return false;
}

struct Collected {
    int line;
    int column;
    TidyReportLevel level;
    QByteArray key;
    QString text;
};

Bool TIDY_CALL collect(TidyMessage message)
{
    auto *collected = static_cast<std::vector<Collected> *>(tidyGetAppData(tidyGetMessageDoc(message)));
    const TidyReportLevel level = tidyGetMessageLevel(message);
    if (level == TidyWarning || level == TidyError) {
        collected->push_back({tidyGetMessageLine(message), tidyGetMessageColumn(message), level,
                              QByteArray(tidyGetMessageKey(message)), QString::fromUtf8(tidyGetMessageOutput(message))});
    }
    // Nothing goes to the validator's own output.
    return no;
}

// "line 5 column 17 - Warning: missing </b> before <div>" says "Missing
// </b> before <div>".
QString ownWords(const QString &output)
{
    static const QRegularExpression place(QStringLiteral("^line \\d+ column \\d+ - [A-Za-z]+: "));
    QString text = output;
    text.remove(place);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Where the validator points, in bytes: lines and columns from 1, a column
// counting characters.
qsizetype offsetOf(QByteArrayView text, Encoding encoding, const std::vector<qsizetype> &lineStarts, int line, int column)
{
    if (line < 1 || lineStarts.empty())
        return 0;
    qsizetype at = lineStarts[std::min<std::size_t>(std::size_t(line - 1), lineStarts.size() - 1)];
    for (int c = 1; c < column && at < text.size() && text[at] != '\n'; ++c) {
        ++at;
        if (encoding == Encoding::Utf8) {
            while (at < text.size() && (uchar(text[at]) & 0xC0) == 0x80)
                ++at;
        }
    }
    return at;
}

// A tag from its '<' to its '>', else a word.
qsizetype endOfPointed(QByteArrayView text, qsizetype at)
{
    constexpr qsizetype kLongest = 200;
    const qsizetype limit = std::min(text.size(), at + kLongest);
    qsizetype end = at;
    if (end < limit && text[end] == '<') {
        while (end < limit && text[end] != '>')
            ++end;
        return std::min(text.size(), end + 1);
    }
    while (end < limit && text[end] != '\n' && text[end] != ' ' && text[end] != '<' && text[end] != '\t')
        ++end;
    return std::max(end, std::min(text.size(), at + 1));
}

} // namespace

bool isLeftOut(const ValidatorMessage &message)
{
    for (const FalsePositive &row : kAnyText) {
        if (message.key == row.key && message.text.contains(QLatin1String(row.text)))
            return true;
    }
    if ((message.key == "UNKNOWN_ELEMENT" || message.key == "DISCARDING_UNEXPECTED") && namesNewElement(message.text))
        return true;
    // "&b=2" in a link's query is no character reference: in HTML5 an
    // ampersand is an error only before a name and a ';'.
    if (message.key == "UNKNOWN_ENTITY") {
        qsizetype end = 1;
        while (end < message.at.size() && std::isalnum(uchar(message.at[end])))
            ++end;
        return end >= message.at.size() || message.at[end] != ';';
    }
    return false;
}

std::vector<PageProblem> validatePage(const PageText &page)
{
    if (page.bytes.size() > kLargestValidatedPage)
        return {};
    std::vector<Collected> collected;
    TidyDoc doc = tidyCreate();
    tidySetAppData(doc, &collected);
    tidySetMessageCallback(doc, collect);
    tidyOptSetBool(doc, TidyQuiet, yes);
    tidyOptSetBool(doc, TidyShowWarnings, yes);
    tidyOptSetBool(doc, TidyShowInfo, no);
    tidyOptSetInt(doc, TidyShowErrors, INT_MAX);
    // A tab is one column, as the editor counts it.
    tidyOptSetInt(doc, TidyTabSize, 1);
    tidyOptSetInt(doc, TidyUseCustomTags, TidyCustomBlocklevel);
    tidySetInCharEncoding(doc, page.encoding == Encoding::Utf8 ? "utf8" : "win1252");
    TidyBuffer input;
    tidyBufInit(&input);
    tidyBufAttach(&input, reinterpret_cast<byte *>(const_cast<char *>(page.bytes.data())), uint(page.bytes.size()));
    tidyParseBuffer(doc, &input);
    tidyBufDetach(&input);
    tidyRelease(doc);

    std::vector<qsizetype> lineStarts{0};
    for (qsizetype at = 0; at < page.bytes.size(); ++at) {
        const void *found = std::memchr(page.bytes.data() + at, '\n', std::size_t(page.bytes.size() - at));
        if (!found)
            break;
        at = static_cast<const char *>(found) - page.bytes.data();
        lineStarts.push_back(at + 1);
    }
    std::vector<PageProblem> problems;
    for (const Collected &c : collected) {
        const qsizetype start = offsetOf(page.bytes, page.encoding, lineStarts, c.line, c.column);
        const qsizetype end = endOfPointed(page.bytes, start);
        const QString text = ownWords(c.text);
        if (isLeftOut({c.key, text, page.bytes.sliced(start)}))
            continue;
        problems.push_back({c.level == TidyError ? PageProblem::Severity::Error : PageProblem::Severity::Warning, start,
                            end, std::max(1, c.line), std::max(1, c.column), text});
    }
    return problems;
}

PageCheckResult mergeProblems(PageCheckResult own, std::vector<PageProblem> validated, qsizetype limit)
{
    std::vector<PageProblem> &all = own.problems;
    all.insert(all.end(), std::make_move_iterator(validated.begin()), std::make_move_iterator(validated.end()));
    std::stable_sort(all.begin(), all.end(), [](const PageProblem &a, const PageProblem &b) { return a.start < b.start; });
    if (qsizetype(all.size()) > limit) {
        own.notListed += qsizetype(all.size()) - limit;
        all.resize(std::size_t(limit));
    }
    return own;
}
