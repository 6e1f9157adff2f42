/*
 * Recognises the encoding a page declares and converts text between that encoding and UTF-8.
 * declaredEncoding looks for a BOM, then a meta tag, then a style sheet rule, and the labels found
 * go through encodingOfLabel's table to one name per encoding. That name selects the Qt converters
 * in decoderFor and encoderFor, which the conversions share. convertToUtf8 cuts its input after
 * line feeds, converts batches of pieces on threads and joins them in order; Utf8Encoder goes the
 * other way piece by piece into a sink, and encodeText does so for a whole text at once.
 */
#include "encodings.h"

#include "workers.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

struct Label {
    const char *label;
    const char *name;
};

// encodingOfLabel searches this by halves, so the rows must be sorted by label in byte order, with
// the labels in lower case.
constexpr Label kLabels[] = {
#include "encodinglabels.inc"
};

bool isSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Changes ASCII letters only, whatever the locale; bytes from 0x80 up stay as they are, and so
// does the length.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Only the bytes are lowered, so `word` must be given in lower case.
bool startsWithNoCase(QByteArrayView bytes, qsizetype at, const char *word)
{
    const qsizetype n = qsizetype(std::strlen(word));
    if (at + n > bytes.size())
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (lower(bytes[at + i]) != word[i])
            return false;
    }
    return true;
}

// Reads the attributes of a tag the way the prescan does: names lowered,
// values unquoted and lowered, running out of bytes ends everything.
class AttributeReader {
public:
    // The position is the caller's own variable: when the reader stops, the caller's scan goes on
    // from there.
    AttributeReader(QByteArrayView bytes, qsizetype &position) : bytes_(bytes), at_(position) {}

    // False when there is no further attribute (a '>' or the end).
    // Where the last value read starts in the bytes.
    qsizetype valueStart() const { return valueStart_; }

    // False means '>' or the end of the bytes, and the '>' is left unread. An attribute cut off by
    // the end also gives false, so its partial name and value must not be used.
    bool next(QByteArray &name, QByteArray &value)
    {
        name.clear();
        value.clear();
        // Stays -1 for an attribute that has no value.
        valueStart_ = -1;
        while (more() && (isSpace(byte()) || byte() == '/'))
            ++at_;
        if (!more() || byte() == '>')
            return false;
        for (;; ++at_) {
            if (!more())
                return false;
            const char c = byte();
            // An '=' in first place belongs to the name: "=x=1" reads as the name "=x" with the
            // value "1".
            if (c == '=' && !name.isEmpty()) {
                ++at_;
                return readValue(value);
            }
            if (isSpace(c))
                break;
            if (c == '/' || c == '>')
                return true;
            name += lower(c);
        }
        // Space may stand before the '=', as in "charset = utf-8", so the name alone does not yet
        // tell whether a value follows.
        while (more() && isSpace(byte()))
            ++at_;
        if (!more())
            return false;
        // What follows is the next attribute or the tag's end, left unread for the next call.
        if (byte() != '=')
            return true;
        ++at_;
        return readValue(value);
    }

private:
    bool more() const { return at_ < bytes_.size(); }
    char byte() const { return bytes_[at_]; }

    bool readValue(QByteArray &value)
    {
        while (more() && isSpace(byte()))
            ++at_;
        if (!more())
            return false;
        const char quote = byte();
        valueStart_ = at_;
        // The start is put past the quote, so that start and value length together cover just the
        // text between the quotes.
        if (quote == '"' || quote == '\'') {
            valueStart_ = at_ + 1;
            for (++at_; more(); ++at_) {
                if (byte() == quote) {
                    ++at_;
                    return true;
                }
                value += lower(byte());
            }
            return false;
        }
        // In "charset=>" the value is empty; the '>' stays unread, so that the next call ends the
        // tag.
        if (quote == '>')
            return true;
        for (; more(); ++at_) {
            if (isSpace(byte()) || byte() == '>')
                return true;
            value += lower(byte());
        }
        // An unquoted value that reaches the end of the bytes may be cut short, so it is not
        // accepted.
        return false;
    }

    QByteArrayView bytes_;
    qsizetype &at_;
    qsizetype valueStart_ = -1;
};

// The charset a Content-Type value such as "text/html; charset=utf-8" names,
// and where it starts in the value.
QByteArray charsetOfContentType(const QByteArray &value, qsizetype &start)
{
    // In "text/html; charset=utf-8" the word is found at 11, `at` moves to the '=' at 18, and the
    // label "utf-8" starts at 19.
    qsizetype at = 0;
    for (;;) {
        const qsizetype found = value.indexOf("charset", at);
        if (found < 0)
            return {};
        at = found + 7;
        while (at < value.size() && isSpace(value[at]))
            ++at;
        // A "charset" without '=' is no declaration; the search goes on after it.
        if (at >= value.size() || value[at] != '=')
            continue;
        ++at;
        while (at < value.size() && isSpace(value[at]))
            ++at;
        if (at >= value.size())
            return {};
        const char quote = value[at];
        if (quote == '"' || quote == '\'') {
            const qsizetype end = value.indexOf(quote, at + 1);
            start = at + 1;
            // A quote that is not closed gives no label.
            return end < 0 ? QByteArray() : value.mid(at + 1, end - at - 1);
        }
        start = at;
        qsizetype end = at;
        while (end < value.size() && !isSpace(value[end]) && value[end] != ';')
            ++end;
        return value.mid(at, end - at);
    }
}

// A declaration in the page itself cannot mean UTF-16 (the page was just read
// as ASCII), and x-user-defined means the single-byte view.
QByteArray asDeclaredInPage(QByteArray name)
{
    // The declaration was still a real one, so it counts as UTF-8 and not as absent.
    if (name == "UTF-16LE" || name == "UTF-16BE")
        return kUtf8Name;
    if (name == "x-user-defined")
        return kSingleByteName;
    return name;
}

// The converter names for the encodings whose browser form ICU calls
// otherwise: Shift_JIS is Windows' code page 932, EUC-KR its 949.
QByteArray converterName(QByteArrayView name)
{
    if (name == "Shift_JIS")
        return "windows-31j";
    if (name == "EUC-KR")
        return "windows-949";
    if (name == "GBK" || name == "gb18030")
        return "GB18030";
    if (name == "ISO-8859-8-I")
        return "ISO-8859-8";
    return name.toByteArray();
}

// Each call stands alone: an incomplete sequence at the end of the input is an error, not
// something held back for a next call.
constexpr auto kStateless = QStringConverter::Flag::Stateless;

QStringDecoder decoderFor(QByteArrayView name)
{
    // Keeps a leading BOM as U+FEFF in the text. Were it dropped, the encoder would not write it
    // again and convertPiece would refuse each UTF-16 file that starts with one.
    const QStringConverter::Flags keepBom = kStateless | QStringConverter::Flag::ConvertInitialBom;
    if (name == "UTF-16LE")
        return QStringDecoder(QStringConverter::Utf16LE, keepBom);
    if (name == "UTF-16BE")
        return QStringDecoder(QStringConverter::Utf16BE, keepBom);
    return QStringDecoder(converterName(name).constData(), kStateless);
}

QStringEncoder encoderFor(QByteArrayView name)
{
    if (name == "UTF-16LE")
        return QStringEncoder(QStringConverter::Utf16LE, kStateless);
    if (name == "UTF-16BE")
        return QStringEncoder(QStringConverter::Utf16BE, kStateless);
    return QStringEncoder(converterName(name).constData(), kStateless);
}

// Whether a line feed byte is always a line feed, so that the text can be
// cut after one and each piece converted alone.
bool splitsAtLines(QByteArrayView name)
{
    // In UTF-16 the byte 0x0A can be half of another character, such as U+010A, and ISO-2022-JP
    // carries its shift state across a cut.
    return name != "UTF-16LE" && name != "UTF-16BE" && name != "ISO-2022-JP";
}

// The least size of a piece before a cut is looked for; a piece runs on to its next line feed and
// so can be larger.
constexpr qsizetype kPiece = 1024 * 1024;
constexpr unsigned kMaxThreads = 4;

// Converts one piece; false when it does not come back as the same bytes.
bool convertPiece(QByteArrayView bytes, QByteArrayView name, QByteArray &utf8)
{
    // Uses its arguments alone, as it runs on several threads at once, and sets `utf8` only on
    // success.
    QStringDecoder decoder = decoderFor(name);
    const QString text = decoder.decode(bytes);
    // A lone surrogate (UTF-16 cut in a pair) has no UTF-8 for the store.
    if (decoder.hasError() || !text.isValidUtf16())
        return false;
    QStringEncoder encoder = encoderFor(name);
    const QByteArray again = encoder.encode(text);
    // Decoding without an error is not enough: where two byte sequences stand for one character,
    // only one of them comes back, and saving would silently change the other.
    if (encoder.hasError() || QByteArrayView(again) != bytes)
        return false;
    utf8 = text.toUtf8();
    return true;
}

} // namespace

QByteArray encodingOfLabel(QByteArrayView label)
{
    qsizetype from = 0;
    qsizetype to = label.size();
    while (from < to && isSpace(label[from]))
        ++from;
    while (to > from && isSpace(label[to - 1]))
        --to;
    QByteArray key;
    key.reserve(to - from);
    for (qsizetype i = from; i < to; ++i)
        key += lower(label[i]);
    // Finds the first row not below the key, which for an unknown label is some other row or the
    // end; hence the comparison that follows. " Latin1 " is looked up as "latin1".
    const auto found = std::lower_bound(std::begin(kLabels), std::end(kLabels), key,
                                        [](const Label &row, const QByteArray &k) { return k > row.label; });
    if (found == std::end(kLabels) || key != found->label)
        return {};
    return found->name;
}

QByteArray metaCharset(QByteArrayView bytes)
{
    return findMetaCharset(bytes).name;
}

MetaCharset findMetaCharset(QByteArrayView all)
{
    const QByteArrayView bytes = all.first(std::min<qsizetype>(all.size(), 1024));
    qsizetype at = 0;
    QByteArray name;
    QByteArray value;
    while (at < bytes.size()) {
        if (startsWithNoCase(bytes, at, "<!--")) {
            // The search starts two bytes in, so that the dashes of the opening can also close it:
            // "<!-->" is a whole comment.
            const qsizetype end = bytes.indexOf("-->", at + 2);
            if (end < 0)
                return {};
            at = end + 3;
            continue;
        }
        // Another character after the name, as in "<metadata>", leaves the tag to the general case
        // below.
        if (startsWithNoCase(bytes, at, "<meta") && at + 5 < bytes.size()
            && (isSpace(bytes[at + 5]) || bytes[at + 5] == '/')) {
            at += 6;
            std::vector<QByteArray> seen;
            bool gotPragma = false;
            int needPragma = -1;  // unknown, no, yes
            QByteArray charset;
            MetaCharset found;
            AttributeReader reader(bytes, at);
            while (reader.next(name, value)) {
                // When an attribute is repeated, the first one counts.
                if (std::find(seen.cbegin(), seen.cend(), name) != seen.cend())
                    continue;
                seen.push_back(name);
                if (name == "http-equiv") {
                    gotPragma = gotPragma || value == "content-type";
                } else if (name == "content" && charset.isEmpty()) {
                    qsizetype start = 0;
                    const QByteArray label = charsetOfContentType(value, start);
                    if (!label.isEmpty()) {
                        charset = encodingOfLabel(label);
                        // The value was lowered without changing its length, so an offset in it is
                        // an offset in the page: a content value starting at 40 with its label at
                        // 19 puts the label at 59.
                        found.start = reader.valueStart() + start;
                        found.length = label.size();
                        needPragma = 1;
                    }
                } else if (name == "charset") {
                    charset = encodingOfLabel(value);
                    found.start = reader.valueStart();
                    found.length = value.size();
                    needPragma = 0;
                }
            }
            // A charset from `content` counts only beside http-equiv="content-type", and an
            // unknown label does not count. The scan then goes on after this tag's attributes, so
            // a later meta can still declare one.
            if (needPragma == -1 || (needPragma == 1 && !gotPragma) || charset.isEmpty())
                continue;
            found.name = asDeclaredInPage(charset);
            return found;
        }
        const bool endTag = at + 1 < bytes.size() && bytes[at] == '<' && bytes[at + 1] == '/';
        const qsizetype letter = at + (endTag ? 2 : 1);
        if (bytes[at] == '<' && letter < bytes.size() && ((lower(bytes[letter]) >= 'a' && lower(bytes[letter]) <= 'z'))) {
            // The attributes of other tags are read through as well, so that a "<meta" inside a
            // quoted value is not taken for a tag.
            at = letter;
            while (at < bytes.size() && !isSpace(bytes[at]) && bytes[at] != '>')
                ++at;
            AttributeReader reader(bytes, at);
            while (reader.next(name, value)) {
            }
            continue;
        }
        // Doctypes, processing instructions and a "</" with no letter after it end at the first
        // '>', whatever quotes they hold.
        if (bytes[at] == '<' && at + 1 < bytes.size() && (bytes[at + 1] == '!' || bytes[at + 1] == '/' || bytes[at + 1] == '?')) {
            const qsizetype end = bytes.indexOf('>', at + 2);
            if (end < 0)
                return {};
            at = end + 1;
            continue;
        }
        ++at;
    }
    return {};
}

QByteArray styleSheetCharset(QByteArrayView all)
{
    const QByteArrayView bytes = all.first(std::min<qsizetype>(all.size(), 1024));
    // Compared exactly: lower case, one space, a double quote, and at the very first byte.
    constexpr QByteArrayView kStart("@charset \"");
    if (!bytes.startsWith(kStart))
        return {};
    // For `@charset "latin1";` the label runs from 10 to the quote at 16.
    const qsizetype end = bytes.indexOf("\";", kStart.size());
    if (end < 0)
        return {};
    return asDeclaredInPage(encodingOfLabel(bytes.sliced(kStart.size(), end - kStart.size())));
}

DeclaredEncoding declaredEncoding(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {kUtf8Name, EncodingSource::Bom};
    if (bytes.startsWith("\xFE\xFF"))
        return {"UTF-16BE", EncodingSource::Bom};
    if (bytes.startsWith("\xFF\xFE"))
        return {"UTF-16LE", EncodingSource::Bom};
    if (QByteArray meta = metaCharset(bytes); !meta.isEmpty())
        return {meta, EncodingSource::Meta};
    if (QByteArray sheet = styleSheetCharset(bytes); !sheet.isEmpty())
        return {sheet, EncodingSource::StyleSheet};
    return {};
}

bool needsConversion(QByteArrayView name)
{
    return !name.isEmpty() && name != kUtf8Name && name != kSingleByteName;
}

bool canConvert(QByteArrayView name)
{
    // Refused by name, before any converter is asked for.
    if (name == "replacement" || name == "x-user-defined")
        return false;
    // Both directions must exist, since a page that is read must also be written back.
    return decoderFor(name).isValid() && encoderFor(name).isValid();
}

namespace {

// Gives the pages wholly inside [from, to) back to the system; reading them
// again gives zeros.
void discardPages(char *from, char *to)
{
    // Rounds the start up and the end down, so that a page partly outside the range keeps its
    // bytes. With pages of 4096, the range 5000 to 13000 gives back only 8192 to 12288.
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = (std::uintptr_t(from) + page - 1) & ~(page - 1);
    const std::uintptr_t end = std::uintptr_t(to) & ~(page - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
}

} // namespace

// `discardable` must point to the same memory as `bytes`, since offsets in one are used in the
// other. The caller must not rely on that memory after a success.
std::optional<QByteArray> convertToUtf8(QByteArrayView bytes, char *discardable, QByteArrayView name, qsizetype room,
                                        QString &why)
{
    if (name == "replacement") {
        // Labels of encodings browsers refuse to read (ISO-2022-KR, HZ).
        why = QStringLiteral("browsers refuse to read the encoding it declares");
        return std::nullopt;
    }
    if (!canConvert(name)) {
        why = QStringLiteral("this system cannot read %1").arg(displayName(name));
        return std::nullopt;
    }
    // Pieces end after a line feed, where that is a character of its own.
    std::vector<QByteArrayView> pieces;
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = bytes.size();
        if (splitsAtLines(name) && bytes.size() - at > kPiece) {
            // The search begins a full piece ahead: with line feeds at 1000000 and 1048600, the
            // first piece ends at 1048601. Without a further line feed the rest is one piece.
            const qsizetype lf = bytes.indexOf('\n', at + kPiece);
            end = lf < 0 ? bytes.size() : lf + 1;
        }
        pieces.push_back(bytes.sliced(at, end - at));
        at = end;
    }
    // The output is claimed once, at the most it can take (three bytes of
    // UTF-8 for one of the file at worst); only what is written of it is
    // ever touched.
    QByteArray out;
    out.reserve(bytes.size() * 3 + room);
    // Where each converted piece starts in the output, and how much of the
    // input has been given back.
    std::vector<qsizetype> starts;
    qsizetype discarded = 0;
    const unsigned threads = workerCount(kMaxThreads);
    std::vector<QByteArray> converted(threads);
    // One char each, not vector<bool>, whose packed bits several threads could not write at the
    // same time.
    std::vector<char> good(threads);
    // One batch at a time, a piece per thread. This bounds the converted text waiting to be joined
    // and lets the input be given back between batches.
    for (std::size_t first = 0; first < pieces.size(); first += threads) {
        const std::size_t count = std::min<std::size_t>(threads, pieces.size() - first);
        // Each thread writes only its own slots. The results are read right after, so this call
        // must not return before all of them are done.
        runOnThreads(unsigned(count), [&](unsigned t) {
            good[t] = convertPiece(pieces[first + t], name, converted[t]);
        });
        // Joined in slot order, whichever thread finished first, so the output keeps the order of
        // the input.
        for (std::size_t t = 0; t < count; ++t) {
            if (!good[t]) {
                // The pieces given back came back exactly when encoded
                // again: that puts the input right for the caller.
                for (std::size_t i = 0; discarded > 0 && i < starts.size(); ++i) {
                    // A piece ends where the next one starts, and the last at the end of the
                    // output: with starts 0 and 1000 and 1800 bytes out, the second is 1000 to
                    // 1800.
                    const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : out.size();
                    // A piece that began with a BOM must give it back, so it is kept here too.
                    QStringDecoder utf8(QStringDecoder::Utf8, kStateless | QStringConverter::Flag::ConvertInitialBom);
                    QStringEncoder encoder = encoderFor(name);
                    const QByteArray again = encoder.encode(QString(utf8.decode(QByteArrayView(out).sliced(starts[i], end - starts[i]))));
                    // Has the size of the original piece, since convertPiece compared the two.
                    // Pieces of the current batch, not yet given back, are merely overwritten with
                    // the same bytes.
                    std::memcpy(discardable + (pieces[i].data() - bytes.data()), again.constData(), std::size_t(again.size()));
                }
                why = QStringLiteral("its bytes are not %1 throughout").arg(displayName(name));
                return std::nullopt;
            }
            // Recorded before the append, while the size is still this piece's start.
            starts.push_back(out.size());
            out.append(converted[t]);
            // Frees the piece now instead of holding it until its slot is used again.
            converted[t] = QByteArray();
        }
        // What is converted is no longer needed: so the input and the output
        // are not both whole in memory at once.
        if (discardable) {
            const qsizetype done = (pieces[first + count - 1].data() - bytes.data()) + pieces[first + count - 1].size();
            // Starts where the last batch ended. A page shared by two batches lies wholly in
            // neither range and is kept.
            discardPages(discardable + discarded, discardable + done);
            discarded = done;
        }
    }
    return out;
}

Utf8Encoder::Utf8Encoder(QByteArrayView name, Sink sink)
    : name_(name.toByteArray()), sink_(std::move(sink)), whole_(!splitsAtLines(name))
{
}

bool Utf8Encoder::put(const char *data, qsizetype size)
{
    pending_.append(data, size);
    // True also when the text is merely held, so a refusal by the sink may show only in a later
    // put or in finish.
    return whole_ || pending_.size() < kPiece || flush(false);
}

bool Utf8Encoder::finish()
{
    // Must be called after the last put: what follows the last line feed, or the whole text of a
    // stateful encoding, is still held until then.
    return flush(true);
}

bool Utf8Encoder::flush(bool all)
{
    qsizetype end = pending_.size();
    if (!all) {
        // Up to the last line feed: whole characters, and a place where the
        // file's bytes may be cut.
        end = pending_.lastIndexOf('\n') + 1;
        // With no line feed held, nothing can be cut yet; the text goes on growing past the piece
        // size until one comes. From "ab\ncd", "ab\n" is written and "cd" stays.
        if (end == 0)
            return true;
    }
    // A BOM starting the text is a character of it, as the store holds it.
    QStringDecoder utf8(QStringDecoder::Utf8, kStateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = utf8.decode(QByteArrayView(pending_.constData(), end));
    QStringEncoder encoder = encoderFor(name_);
    const QByteArray bytes = encoder.encode(text);
    // Removed before the sink is called, so a piece it refuses is not offered again.
    pending_.remove(0, end);
    // With nothing to write the sink is not called, and that counts as success.
    return bytes.isEmpty() || sink_(bytes.constData(), bytes.size());
}

QString referencesForUnencodable(QStringView text, QByteArrayView name)
{
    // Decodes the result again as well, which catches an encoder that puts in another character
    // without reporting an error.
    const auto holds = [&name](QStringView piece) {
        QStringEncoder encoder = encoderFor(name);
        const QByteArray bytes = encoder.encode(piece);
        if (encoder.hasError())
            return false;
        QStringDecoder decoder = decoderFor(name);
        return QString(decoder.decode(bytes)) == piece && !decoder.hasError();
    };
    // One pass settles the common case; testing character by character builds new converters for
    // each one.
    if (holds(text))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is one character and must stay together: D83D DE00 gives the single
        // reference 128512, where its halves would give two wrong ones. A lone surrogate is taken
        // by itself.
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QStringView piece = text.sliced(i, width);
        if (holds(piece))
            out += piece;
        else
            out += QStringLiteral("&#%1;").arg(width == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : uint(text[i].unicode()));
        i += width;
    }
    return out;
}

QString displayName(QByteArrayView name)
{
    if (name == kSingleByteName)
        return QStringLiteral("Windows-1252");
    return QString::fromLatin1(name);
}

namespace {

bool holdsBom(QByteArrayView name)
{
    return name == kUtf8Name || name == "UTF-16LE" || name == "UTF-16BE";
}

} // namespace

EncodedText encodeText(QStringView text, QByteArrayView name, bool bom, LineBreaks breaks)
{
    // A BOM in the text is dropped first, so that `bom` alone decides and the file does not start
    // with two.
    QString body = text.startsWith(QChar(0xFEFF)) ? text.sliced(1).toString() : text.toString();
    if (name == kSingleByteName) {
        // Line and paragraph separators are breaks in the editor, but the
        // single-byte view has no byte for them.
        body.replace(QChar::LineSeparator, QStringLiteral("&#8232;"));
        body.replace(QChar::ParagraphSeparator, QStringLiteral("&#8233;"));
    }
    EncodedText out;
    // Counted before the breaks grow, so that a count is of the user's
    // characters.
    const QString held = name == kSingleByteName ? unencodableAsReferences(body, Encoding::SingleByte)
        : name == kUtf8Name                      ? unencodableAsReferences(body, Encoding::Utf8)
                                                 : referencesForUnencodable(body, name);
    // The difference leaves out references already in the text: "&#65;" followed by one character
    // the encoding lacks counts 2 - 1 = 1. The separators replaced above are in both counts and so
    // add nothing.
    out.references = held.count(u"&#") - body.count(u"&#");
    body = held;
    // Added after the replacing and counting, so that it is neither made a reference nor counted
    // as one.
    if (bom && holdsBom(name))
        body.prepend(QChar(0xFEFF));
    // Relies on the text holding bare '\n': an existing "\r\n" would become "\r\r\n".
    if (breaks == LineBreaks::CrLf)
        body.replace(u'\n', QStringLiteral("\r\n"));
    if (name == kSingleByteName) {
        // One byte for each UTF-16 unit, which fits only because characters outside the view have
        // become ASCII references by now.
        out.bytes.resize(body.size());
        for (qsizetype i = 0; i < body.size(); ++i)
            out.bytes[i] = char(singleByteOf(body[i].unicode()));
    } else if (name == kUtf8Name) {
        out.bytes = body.toUtf8();
    } else {
        QStringEncoder encoder = encoderFor(name);
        out.bytes = encoder.encode(body);
    }
    return out;
}

QList<QByteArray> offeredEncodings()
{
    // This order is the order offered; only the rest is sorted.
    QList<QByteArray> names{kUtf8Name, "UTF-16LE", "UTF-16BE", kSingleByteName};
    QList<QByteArray> rest;
    for (const Label &row : kLabels) {
        const QByteArray name = row.name;
        // Many labels share one name, so repeats are dropped first, and converters are built only
        // for names not yet listed.
        if (!names.contains(name) && !rest.contains(name) && canConvert(name))
            rest.append(name);
    }
    // Ignores case, so that names in lower case, such as "gb18030", do not all end up after the
    // capitals.
    std::sort(rest.begin(), rest.end(), [](const QByteArray &a, const QByteArray &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names + rest;
}
