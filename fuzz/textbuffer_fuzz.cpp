// Edits, undo, redo, saves and loads, applied to a TextBuffer with its
// EditHistory and to plain byte arrays that keep every state of the document
// whole. Any difference in the bytes, the lines, the file form, the shown
// text and offsets, the character boundaries or the clean state aborts.
//
// The input is a sequence of steps, each an operation byte (its low three
// bits) and its operands:
//   0-2  edit: position (2 bytes), length, characters typed (a count, then
//        one byte each); 2 pastes them up to 4096 times over (one more
//        byte). Bit 0x08 makes it other than typing, 0x40 removes to the end.
//   3    undo
//   4    redo
//   5    save; with bit 0x10, mark as differing from anything saved
//   6    load: a length (times 16 with bit 0x80), then that many file bytes
//   7    query: a position and a length whose offsets, neighbours and
//        decoded text are checked
#include "documenttext.h"
#include "referencecodec.h"
#include "edithistory.h"
#include "textbuffer.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, int step)
{
    std::fprintf(stderr, "%s at step %d\n", what, step);
    std::abort();
}

// Keeps a paste from making every later check slow.
constexpr qsizetype kMaxSize = 384 * 1024;
constexpr int kMaxSteps = 256;

struct Reader {
    const std::uint8_t *at;
    const std::uint8_t *end;

    bool done() const { return at == end; }
    unsigned byte() { return at < end ? *at++ : 0u; }
    unsigned word()
    {
        const unsigned low = byte();
        return low | byte() << 8;
    }
    QByteArray take(std::size_t n)
    {
        n = std::min(n, std::size_t(end - at));
        QByteArray bytes(reinterpret_cast<const char *>(at), qsizetype(n));
        at += n;
        return bytes;
    }
};

// Characters typed for an operand byte of 0x80 and up: line breaks of every
// kind, characters of two, three and four UTF-8 bytes, ones the single-byte
// mapping holds and ones it does not, a BOM, a lone surrogate, a frame marker.
const std::vector<QString> &pieces()
{
    static const std::vector<QString> all = {
        QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral("\n\n"),
        QString(QChar(0x2028)), QString(QChar(0x2029)),
        QString(QChar(0xE9)), QString(QChar(0xFF)), QString(QChar(0xA0)), QString(QChar(0xC3)) + QChar(0xA9),
        QString(QChar(0x20AC)), QString(QChar(0x201C)), QString(QChar(0x81)), QString(QChar(0x80)),
        QString(QChar(0x3B1)), QString::fromUcs4(U"\U0001F600", 1), QString::fromUcs4(U"\U00010348", 1),
        QString(QChar(0xFEFF)), QString(QChar(0xD800)), QString(QChar(0xDC00)), QString(QChar(0xFDD0)),
        QStringLiteral("<p>&amp;</p>"),
    };
    return all;
}

QByteArray folded(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

QByteArray withCrLf(QByteArray stored)
{
    return stored.replace("\n", "\r\n");
}

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// UTF-8 as shown, a BOM kept as a character.
QString shownUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

// The document's every state, as whole byte arrays, and the rules of which
// edits undo together and which state is the saved one.
struct Model {
    std::vector<QByteArray> states{QByteArray()};
    std::size_t at = 0;
    std::ptrdiff_t clean = 0;  // -1: no state is the saved one
    bool typingRun = false;
    qsizetype runEnd = 0;
    // A new buffer holds the empty text, which is UTF-8 as pure ASCII is.
    Encoding encoding = Encoding::Utf8;
    // A file whose every break was a lone LF is saved with LF.
    bool savesLf = false;

    const QByteArray &text() const { return states[at]; }
    QByteArray fileBytes() const { return savesLf ? text() : withCrLf(text()); }

    void load(const QByteArray &bytes, Encoding chosen)
    {
        savesLf = !bytes.contains('\r') && bytes.contains('\n');
        states = {folded(bytes)};
        at = 0;
        clean = 0;
        typingRun = false;
        encoding = chosen;
    }

    void record(QByteArray after, bool typing, qsizetype position, qsizetype inserted)
    {
        states.resize(at + 1);
        if (clean > std::ptrdiff_t(at))
            clean = -1;
        if (typing && typingRun && at > 0 && clean != std::ptrdiff_t(at) && position == runEnd) {
            states[at] = std::move(after);
        } else {
            states.push_back(std::move(after));
            ++at;
        }
        typingRun = typing;
        runEnd = position + inserted;
    }

    qsizetype characterStart(qsizetype p) const
    {
        if (encoding == Encoding::Utf8) {
            while (p > 0 && p < text().size() && isContinuation(text()[p]))
                --p;
        }
        return p;
    }
};

void checkWhole(const TextBuffer &buffer, const EditHistory &history, const Model &model, int step)
{
    const QByteArray &text = model.text();
    if (buffer.size() != text.size())
        fail("size differs", step);
    if (buffer.bytes(0, buffer.size()) != text)
        fail("bytes differ", step);
    if (buffer.fileBytes() != model.fileBytes())
        fail("file bytes differ", step);
    if (buffer.text() != decodeToText(text.constData(), text.size(), model.encoding))
        fail("shown text differs", step);
    if (model.encoding == Encoding::Utf8 && !text.isValidUtf8())
        fail("an edit broke a UTF-8 character", step);

    qsizetype line = 0;
    qsizetype start = 0;
    qsizetype longest = 0;
    for (qsizetype i = text.indexOf('\n'); start <= text.size(); i = text.indexOf('\n', start)) {
        if (i < 0)
            i = text.size();
        if (line >= buffer.lineCount() || buffer.lineStart(line) != start || buffer.lineEnd(line) != i)
            fail("a line differs", step);
        // Every line's lineOf would cost more than the rest put together;
        // the first and last lines here, the edited ones in checkPosition.
        if ((line < 64 || line + 64 >= buffer.lineCount()) && (buffer.lineOf(start) != line || buffer.lineOf(i) != line))
            fail("lineOf differs", step);
        longest = std::max(longest, i - start);
        ++line;
        start = i + 1;
    }
    if (buffer.lineCount() != line)
        fail("line count differs", step);
    if (buffer.longestLineHint() < longest)
        fail("longest line hint is short", step);

    if (history.canUndo() != (model.at > 0) || history.canRedo() != (model.at + 1 < model.states.size()))
        fail("undo or redo availability differs", step);
    if (history.isClean() != (model.clean == std::ptrdiff_t(model.at)))
        fail("clean state differs", step);
}

// Offsets and neighbours of a character start.
void checkPosition(const TextBuffer &buffer, const Model &model, qsizetype p, int step)
{
    const QByteArray &text = model.text();
    const bool utf8 = model.encoding == Encoding::Utf8;
    const qsizetype shown = utf8 ? shownUtf8(text.left(p)).size() : p;
    if (buffer.lineOf(p) != text.left(p).count('\n'))
        fail("lineOf differs", step);
    if (buffer.shownOffset(p) != shown)
        fail("shown offset differs", step);
    if (buffer.positionOfShown(shown) != p)
        fail("position of a shown offset differs", step);
    qsizetype expectedNext = p;
    if (p < text.size()) {
        expectedNext = p + 1;
        while (utf8 && expectedNext < text.size() && isContinuation(text[expectedNext]))
            ++expectedNext;
    }
    if (buffer.nextCharacter(p) != expectedNext)
        fail("next character differs", step);
    if (buffer.previousCharacter(p) != (p > 0 ? model.characterStart(p - 1) : 0))
        fail("previous character differs", step);
    if (utf8 && p < text.size() && static_cast<unsigned char>(text[p]) >= 0xF0) {
        // Inside the surrogate pair: the character's start.
        if (buffer.positionOfShown(shown + 1) != p)
            fail("a shown offset inside a pair is not its character's start", step);
    }
    const QByteArray rest = text.mid(p, expectedNext - p);
    if (buffer.shownLength(p, rest.size()) != (utf8 ? shownUtf8(rest).size() : rest.size()))
        fail("shown length differs", step);
}

// What the typed characters are once stored, written apart from
// encodeForTextBuffer: what the encoding cannot hold as references, each line
// break one '\n'.
QString storedForm(const QString &typed, Encoding encoding)
{
    QString out = unencodableAsReferences(typed, encoding);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : out) {
        if (c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029))
            c = u'\n';
    }
    return out;
}

// A position from two input bytes: exact in a small document, spread over
// the whole of a large one.
qsizetype positionIn(unsigned word, qsizetype size)
{
    return size < 0x10000 ? qsizetype(word) % (size + 1) : qsizetype(word) * (size + 1) >> 16;
}

QString typedText(Reader &in)
{
    QString typed;
    const unsigned count = in.byte() % 17;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned b = in.byte();
        if (b < 0x80)
            typed += QChar(char16_t(b));
        else
            typed += pieces()[(b - 0x80) % pieces().size()];
    }
    return typed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Reader in{data, data + size};
    TextBuffer buffer;
    EditHistory history;
    Model model;

    for (int step = 0; step < kMaxSteps && !in.done(); ++step) {
        const unsigned op = in.byte();
        switch (op % 8) {
        case 0:
        case 1:
        case 2: {
            const qsizetype n = model.text().size();
            const qsizetype wanted = positionIn(in.word(), n);
            const unsigned lengthByte = in.byte();
            const qsizetype position = buffer.characterStart(wanted);
            if (position != model.characterStart(wanted))
                fail("character start differs", step);
            const qsizetype reach = op & 0x40 ? n - position : std::min<qsizetype>(lengthByte, n - position);
            const qsizetype end = buffer.characterStart(position + reach);
            if (end != model.characterStart(position + reach))
                fail("character start differs", step);

            QString typed = typedText(in);
            if (op % 8 == 2)
                typed = typed.repeated(qsizetype(1) << (in.byte() % 13));
            const QByteArray inserted = buffer.storable(typed);
            if (decodeToText(inserted.constData(), inserted.size(), model.encoding) != storedForm(typed, model.encoding)
                || inserted.contains('\r') || (model.encoding == Encoding::Utf8 && !inserted.isValidUtf8()))
                fail("storable text differs", step);
            if (n - (end - position) + inserted.size() > kMaxSize)
                break;

            const QByteArray removed = buffer.bytes(position, end - position);
            buffer.replace(position, end - position, inserted);
            if (removed.isEmpty() && inserted.isEmpty())
                break;  // nothing to undo; the gap moved all the same
            const auto kind = op & 0x08 ? EditHistory::Kind::Other : EditHistory::Kind::Typing;
            history.record({position, removed, inserted, end, position}, kind);
            QByteArray after = model.text();
            after.replace(position, end - position, inserted);
            model.record(std::move(after), kind == EditHistory::Kind::Typing && removed.isEmpty(), position,
                         inserted.size());
            checkWhole(buffer, history, model, step);
            if (buffer.decode(position, inserted.size()) != storedForm(typed, model.encoding))
                fail("decoded insertion differs", step);
            checkPosition(buffer, model, position, step);
            checkPosition(buffer, model, position + inserted.size(), step);
            continue;
        }
        case 3:
        case 4: {
            const bool undo = op % 8 == 3;
            const TextChange *change = undo ? history.undo() : history.redo();
            const bool expected = undo ? model.at > 0 : model.at + 1 < model.states.size();
            if ((change != nullptr) != expected)
                fail("undo or redo gave the wrong answer", step);
            model.typingRun = false;
            if (!change)
                break;
            const QByteArray &out = undo ? change->inserted : change->removed;
            const QByteArray &back = undo ? change->removed : change->inserted;
            if (change->position < 0 || change->position + out.size() > buffer.size()
                || buffer.bytes(change->position, out.size()) != out)
                fail("the change does not match the text it is undone on", step);
            buffer.replace(change->position, out.size(), back);
            model.at = undo ? model.at - 1 : model.at + 1;
            break;
        }
        case 5: {
            if (op & 0x10) {
                history.setClean(false);
                model.clean = -1;
            } else {
                history.setClean(true);
                model.clean = std::ptrdiff_t(model.at);
                // What is saved loads back as the same stored bytes.
                TextBuffer reloaded;
                reloaded.load(buffer.fileBytes(), buffer.fileEncoding());
                if (reloaded.bytes(0, reloaded.size()) != model.text())
                    fail("the saved file loads back different", step);
            }
            model.typingRun = false;
            break;
        }
        case 6: {
            const QByteArray bytes = in.take(in.byte() * (op & 0x80 ? 16u : 1u));
            // In the store's own forms, which the model knows; the encodings
            // it converts have a fuzz target of their own.
            const DecodedText decoded = decodeDocument(bytes);
            buffer.load(bytes, decoded.encoding == Encoding::Utf8 ? kUtf8Name : kSingleByteName);
            history.clear();
            if (buffer.encoding() != decoded.encoding || buffer.text() != decoded.text)
                fail("a loaded file reads unlike decodeDocument", step);
            model.load(bytes, decoded.encoding);
            break;
        }
        case 7: {
            const qsizetype wanted = positionIn(in.word(), model.text().size());
            const qsizetype p = buffer.characterStart(wanted);
            if (p != model.characterStart(wanted))
                fail("character start differs", step);
            checkPosition(buffer, model, p, step);
            const qsizetype q = buffer.characterStart(std::min<qsizetype>(model.text().size(), p + in.byte()));
            const QByteArray range = model.text().mid(p, q - p);
            if (buffer.decode(p, q - p) != decodeToText(range.constData(), range.size(), model.encoding))
                fail("decoded range differs", step);
            break;
        }
        }
        checkWhole(buffer, history, model, step);
    }
    return 0;
}
