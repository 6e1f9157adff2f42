/*
 * Checks a page for duplicate ids, images without alt and links that lead nowhere. checkPage feeds
 * the text to the lexer in pieces; the reader puts the lexer's runs together into start tags and
 * hands them to the checker, which reports ids and images at once but only gathers links. Links
 * are judged after the last tag, because a fragment may name an id further down. The findings are
 * then sorted, cut to the limit and given lines and columns; until that point places are byte
 * offsets.
 */
#include "pagechecks.h"

#include "backgroundwork.h"
#include "htmllexer.h"
#include "markupdata.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

struct Attribute {
    TextRange name;
    std::optional<TextRange> value; // with its quotes
};

struct StartTag {
    TextRange name;
    std::vector<Attribute> attributes;
};

// The character a reference such as "&amp;" or "&#233;" names; nothing when
// it names none. A named one needs its ';' here: in an attribute value one
// without it is left as written when a letter or '=' follows, which is the
// common case in a URL's query.
std::optional<QString> referenced(QStringView name)
{
    if (name.startsWith(u'#')) {
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        bool ok = false;
        const uint code = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        // Zero, surrogates and codes past the end of Unicode name no character, so "&#xD800;" is
        // left as written. "&#;" has no digits, and the conversion itself fails.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    const QByteArray key = name.toLatin1();
    const auto *first = MarkupData::entities;
    const auto *last = MarkupData::entities + MarkupData::entityCount;
    // The search needs the entity table sorted by name in strcmp's byte order, and upper and lower
    // case are different names. An entry added out of order could hide others.
    const auto *found = std::lower_bound(first, last, key, [](const MarkupData::Entity &e, const QByteArray &k) {
        return std::strcmp(e.name, k.constData()) < 0;
    });
    // lower_bound gives the first name not less than the key, which may be another name, so
    // equality is tested too.
    if (found == last || key != found->name)
        return std::nullopt;
    return QString::fromUtf8(found->text);
}

// Decoded text is not read again: "&amp;lt;" becomes "&lt;" and not "<", since the search goes on
// after the first ';'.
QString withReferencesDecoded(const QString &value)
{
    QString decoded;
    qsizetype at = 0;
    while (at < value.size()) {
        const qsizetype amp = value.indexOf(u'&', at);
        const qsizetype semi = amp < 0 ? -1 : value.indexOf(u';', amp + 1);
        if (amp < 0 || semi < 0) {
            decoded += QStringView(value).sliced(at);
            break;
        }
        decoded += QStringView(value).sliced(at, amp - at);
        // The distance counts the '&', so a name of up to 39 characters is looked up. A ';'
        // further off is taken to belong to other text.
        const std::optional<QString> c = semi - amp <= 40 ? referenced(QStringView(value).sliced(amp + 1, semi - amp - 1)) : std::nullopt;
        decoded += c ? *c : QStringView(value).sliced(amp, semi + 1 - amp).toString();
        at = semi + 1;
    }
    return decoded;
}

// Where each of a set of positions is, in one pass over the text.
class Places {
public:
    void want(qsizetype position) { positions_.push_back(position); }

    // Call it after the last want() and before the first of(). Sorting lets the line search only
    // move forward, and dropping duplicates keeps positions_ and places_ matched index by index.
    void locate(QByteArrayView text, Encoding encoding)
    {
        std::sort(positions_.begin(), positions_.end());
        positions_.erase(std::unique(positions_.begin(), positions_.end()), positions_.end());
        places_.resize(positions_.size());
        qsizetype line = 1;
        qsizetype lineStart = 0;
        qsizetype scanned = 0;
        for (std::size_t i = 0; i < positions_.size(); ++i) {
            const qsizetype position = positions_[i];
            while (scanned < position) {
                const void *found = std::memchr(text.data() + scanned, '\n', std::size_t(position - scanned));
                if (!found) {
                    scanned = position;
                    break;
                }
                ++line;
                lineStart = static_cast<const char *>(found) - text.data() + 1;
                scanned = lineStart;
            }
            qsizetype column = 1;
            // In UTF-8, continuation bytes (10xxxxxx) are not counted: after a two-byte "é" at the
            // start of a line, the next character is at byte 2 but in column 2, counted from 1.
            // With a single-byte encoding each byte is a column.
            for (qsizetype at = lineStart; at < position; ++at)
                column += encoding == Encoding::SingleByte || (uchar(text[at]) & 0xC0) != 0x80;
            places_[i] = {line, column};
        }
    }

    std::pair<qsizetype, qsizetype> of(qsizetype position) const
    {
        // The position must have been given to want() before locate(): an unknown one is not
        // noticed and would read another's place or past the end.
        const auto found = std::lower_bound(positions_.begin(), positions_.end(), position);
        return places_[std::size_t(found - positions_.begin())];
    }

private:
    std::vector<qsizetype> positions_;
    std::vector<std::pair<qsizetype, qsizetype>> places_;
};

// A problem before its place is known: `format` gets the text of `argument`
// and the line of `related` as %1 and %2.
struct Finding {
    PageProblem::Severity severity;
    TextRange range;
    QString format;
    QString argument;
    std::optional<qsizetype> related;
};

// Call checkTag for each start tag in text order, then checkLinks, then result once. The page is
// held by reference and must outlive the checker.
class PageChecker {
public:
    PageChecker(const PageText &page, qsizetype limit) : page_(page), limit_(limit) {}

    // Once every tag was checked; false when the job was asked to stop.
    bool checkLinks(JobControl *control)
    {
        // A <base href> changes what relative links are read against, "#fragment" links included,
        // so none of the page's links are checked.
        if (baseGiven_)
            return true;
        for (std::size_t i = 0; i < links_.size(); ++i) {
            // Each link may ask the disk, so a stop is looked for at the first link and every 1024
            // after it.
            if (control && i % 1024 == 0 && control->stopRequested())
                return false;
            checkLink(links_[i]);
        }
        return true;
    }

    PageCheckResult result()
    {
        // Link findings come after all the tag findings, so they must be merged into text order
        // before the cut: with 10003 findings and a limit of 10000, the first 10000 in the text
        // stay and 3 are only counted.
        std::sort(findings_.begin(), findings_.end(), [](const Finding &a, const Finding &b) {
            return a.range.start < b.range.start;
        });
        PageCheckResult result;
        result.notListed = std::max<qsizetype>(0, qsizetype(findings_.size()) - limit_);
        if (result.notListed)
            findings_.resize(std::size_t(limit_));
        Places places;
        for (const Finding &f : findings_) {
            places.want(f.range.start);
            if (f.related)
                places.want(*f.related);
        }
        places.locate(page_.bytes, page_.encoding);
        for (const Finding &f : findings_) {
            const auto [line, column] = places.of(f.range.start);
            // The two-argument arg() fills both markers in one step, so an id that itself contains
            // "%2" is not mistaken for the marker of the line number.
            QString message = f.related ? f.format.arg(f.argument, QString::number(places.of(*f.related).first))
                                        : f.format.arg(f.argument);
            result.problems.push_back({f.severity, f.range.start, f.range.end, line, column, std::move(message)});
        }
        return result;
    }

    void checkTag(const StartTag &tag);

private:
    struct Link {
        TextRange range; // the value without its quotes
        QString value;
    };

    QByteArrayView bytesOf(TextRange range) const { return page_.bytes.sliced(range.start, range.end - range.start); }

    // The value's text and bytes, its quotes left out.
    std::pair<QString, TextRange> valueOf(const Attribute &attribute) const
    {
        // An attribute without a value gets an empty range just after its name, so a caller still
        // has a place in the text.
        if (!attribute.value)
            return {QString(), {attribute.name.end, attribute.name.end}};
        TextRange range = *attribute.value;
        const char first = page_.bytes[range.start];
        if (first == '"' || first == '\'') {
            ++range.start;
            // The closing quote may be missing in an unfinished page. The length test matters when
            // the value is a lone quote: it would else be taken for its own partner and the end
            // would fall before the start.
            if (range.end > range.start && page_.bytes[range.end - 1] == first)
                --range.end;
        }
        const QByteArrayView bytes = bytesOf(range);
        return {withReferencesDecoded(decodeToText(bytes.data(), bytes.size(), page_.encoding)), range};
    }

    void checkLink(const Link &link)
    {
        // The colon must come before any slash, so "mailto:x" has a scheme and "a/b:c" has none. A
        // drive letter as in "c:/x" counts as a scheme too and is not looked up.
        static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
        const QString &value = link.value;
        if (value.isEmpty())
            return;
        if (value.startsWith(u'#')) {
            // Ids are stored decoded, so the fragment is percent-decoded to match: "#caf%C3%A9"
            // looks for "café". Apart from "top", case counts.
            const QString fragment = QUrl::fromPercentEncoding(value.sliced(1).toUtf8());
            // "#" and "#top" go to the top of the page without an id.
            if (fragment.isEmpty() || fragment.compare(QLatin1String("top"), Qt::CaseInsensitive) == 0)
                return;
            if (!ids_.contains(fragment) && !names_.contains(fragment))
                add(PageProblem::Severity::Warning, link.range, QStringLiteral("No element has the id \"%1\""), fragment);
            return;
        }
        // Another site, another scheme, or a path from a site's root that
        // only the server knows.
        if (page_.folder.isEmpty() || value.startsWith(u'/') || value.contains(scheme))
            return;
        // A query or fragment is no part of the file's name: "a.html?x=1#y" looks for "a.html",
        // and "?x=1" alone leaves nothing to look for.
        const qsizetype end = value.indexOf(QRegularExpression(QStringLiteral("[?#]")));
        const QString written = end < 0 ? value : value.first(end);
        if (written.isEmpty())
            return;
        // Decoded only after the cut above, so that "a%23b.html" finds the file "a#b.html" instead
        // of being cut at the '#'.
        const QString path = QUrl::fromPercentEncoding(written.toUtf8());
        const QString full = QDir(page_.folder).filePath(path);
        // Pages repeat the same links, so the disk is asked once for each path, and a missing file
        // is remembered as well. Each link to it still gets its own finding.
        auto known = exists_.constFind(full);
        if (known == exists_.constEnd())
            known = exists_.insert(full, QFileInfo::exists(full));
        if (!*known)
            add(PageProblem::Severity::Error, link.range, QStringLiteral("File not found: %1"), written);
    }

    void add(PageProblem::Severity severity, TextRange range, const QString &format, const QString &argument,
             std::optional<qsizetype> related = std::nullopt)
    {
        findings_.push_back({severity, range, format, argument, related});
    }

    const PageText &page_;
    qsizetype limit_;
    QHash<QString, qsizetype> ids_; // where each was first given
    QSet<QString> names_;
    QHash<QString, bool> exists_;
    std::vector<Link> links_;
    bool baseGiven_ = false;
    std::vector<Finding> findings_;
};

void PageChecker::checkTag(const StartTag &tag)
{
    const QByteArrayView name = bytesOf(tag.name);
    const auto named = [](QByteArrayView bytes, const char *wanted) {
        return bytes.compare(wanted, Qt::CaseInsensitive) == 0;
    };
    // A repeated attribute is dropped by browsers: the first one counts.
    const auto attribute = [&](const char *wanted) -> const Attribute * {
        for (const Attribute &a : tag.attributes) {
            if (named(bytesOf(a.name), wanted))
                return &a;
        }
        return nullptr;
    };
    if (const Attribute *id = attribute("id")) {
        const auto [value, range] = valueOf(*id);
        if (!value.isEmpty()) {
            // The first place is kept, so a third use of an id also points to the first and not to
            // the second. `range` leaves the quotes out.
            if (const auto first = ids_.constFind(value); first != ids_.constEnd())
                add(PageProblem::Severity::Error, range, QStringLiteral("Duplicate id \"%1\" (first on line %2)"), value, *first);
            else
                ids_.insert(value, range.start);
        }
    }
    if (named(name, "a")) {
        if (const Attribute *anchor = attribute("name"))
            names_.insert(valueOf(*anchor).first);
    }
    // Only a missing attribute is reported: alt="" is how a page marks a decorative image, and it
    // passes.
    if (named(name, "img") && !attribute("alt"))
        add(PageProblem::Severity::Warning, tag.name, QStringLiteral("<%1> has no alt text"), QString::fromLatin1(bytesOf(tag.name)));
    if (named(name, "base") && attribute("href"))
        baseGiven_ = true;
    // Read from whatever element carries them, so stylesheets, scripts and images are covered
    // along with anchors. The value is trimmed for the check, while the range still covers any
    // blanks inside the quotes.
    for (const char *link : {"href", "src"}) {
        if (const Attribute *given = attribute(link)) {
            auto [value, range] = valueOf(*given);
            links_.push_back({range, value.trimmed()});
        }
    }
}

// Hands each start tag, with its attributes, from the lexer's runs to the
// checker as it ends. Runs of one kind may come in several pieces; touching
// pieces are one.
class StartTagReader : public HtmlTokenSink {
public:
    StartTagReader(QByteArrayView text, PageChecker &checker) : text_(text), checker_(checker) {}

    void token(qsizetype start, qsizetype end, HtmlToken kind) override
    {
        switch (kind) {
        case HtmlToken::TagName:
            if (open_) {
                if (tag_.name.end == tag_.name.start)
                    tag_.name = {start, end};
                else if (tag_.name.end == start)
                    tag_.name.end = end;
            }
            return;
        case HtmlToken::AttributeName:
            if (!open_ || endTag_)
                return;
            // A name continues only while it has no value yet; otherwise a new attribute begins.
            if (!tag_.attributes.empty() && tag_.attributes.back().name.end == start && !tag_.attributes.back().value)
                tag_.attributes.back().name.end = end;
            else
                tag_.attributes.push_back({{start, end}, std::nullopt});
            return;
        case HtmlToken::AttributeValue:
            if (!open_ || endTag_ || tag_.attributes.empty())
                return;
            if (std::optional<TextRange> &value = tag_.attributes.back().value; value && value->end == start)
                value->end = end;
            else if (!value)
                value = TextRange{start, end};
            return;
        case HtmlToken::Markup:
            for (qsizetype at = start; at < end; ++at) {
                const char c = text_[at];
                if (c == '<') {
                    open_ = true;
                    // Looks in the whole text and not in the run, so the '/' is seen even when the
                    // run ends right after the '<'.
                    endTag_ = at + 1 < text_.size() && text_[at + 1] == '/';
                    tag_ = {};
                } else if (c == '>' && open_) {
                    open_ = false;
                    finishTag();
                }
            }
            return;
        default:
            // A run of another kind before the '>' means the tag was never finished: it is dropped
            // without being checked.
            open_ = false;
            return;
        }
    }

private:
    void finishTag()
    {
        if (tag_.name.end == tag_.name.start)
            return;
        const QByteArray name = text_.sliced(tag_.name.start, tag_.name.end - tag_.name.start).toByteArray().toLower();
        // The lexer colours markup in a <textarea> or <title> as tags, but
        // a browser reads it as their text, up to their own end tag.
        if (!textOf_.isEmpty()) {
            // Must come before the end-tag return below, or the text would never end. In
            // "<title><b></title>" the <b> is passed over and </title> brings checking back.
            if (endTag_ && name == textOf_)
                textOf_.clear();
            return;
        }
        if (endTag_)
            return;
        if (name == "textarea" || name == "title")
            textOf_ = name;
        // The <textarea> or <title> start tag itself is still checked, so its id counts; only the
        // tags after it are held back.
        checker_.checkTag(tag_);
    }

    QByteArrayView text_;
    StartTag tag_;
    bool open_ = false;
    bool endTag_ = false;
    QByteArray textOf_; // the element whose text is read, if any
    PageChecker &checker_;
};

} // namespace

PageCheckResult checkPage(const PageText &page, JobControl *control, qsizetype limit)
{
    // Pieces small enough that a stop is heard within a millisecond or so.
    constexpr qsizetype kPiece = 64 * 1024;
    PageChecker checker(page, limit);
    StartTagReader reader(page.bytes, checker);
    HtmlLexer lexer;
    for (qsizetype at = 0; at < page.bytes.size(); at += kPiece) {
        if (control && control->stopRequested())
            return {{}, 0, true};
        // The same lexer goes through all the pieces, so a tag split between two is still read,
        // and `at` makes the runs' offsets those of the page.
        lexer.feed(page.bytes.data() + at, std::min(kPiece, page.bytes.size() - at), at, &reader);
        if (control)
            control->reportProgress(at);
    }
    lexer.finish(page.bytes.size(), &reader);
    if (!checker.checkLinks(control))
        return {{}, 0, true};
    return checker.result();
}
