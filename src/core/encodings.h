#pragma once

#include "documenttext.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// The encodings a page can be written in, by the names browsers give them
// ("UTF-8", "windows-1252", "Shift_JIS", ...): how a page names its own, and
// the conversions between an encoding the text store cannot hold as it is
// and the store's UTF-8.

// Names the store holds as the file's own bytes.
inline constexpr char kUtf8Name[] = "UTF-8";
inline constexpr char kSingleByteName[] = "windows-1252";

// The encoding a label names ("latin1" gives "windows-1252", "x-sjis"
// "Shift_JIS"), ASCII whitespace around it and case ignored; empty for a
// label browsers do not know.
QByteArray encodingOfLabel(QByteArrayView label);

// Where the encoding a page is read in came from.
enum class EncodingSource {
    None,        // nothing declares one
    Bom,         // a byte order mark
    Meta,        // <meta charset> or http-equiv Content-Type in the first 1024 bytes
    StyleSheet,  // a style sheet's @charset
    Chosen,      // the user asked for it
};

struct DeclaredEncoding {
    QByteArray name;  // empty when nothing declares one
    EncodingSource source = EncodingSource::None;
};

// What the bytes say they are, in the order browsers ask: a BOM, then the
// meta prescan, then a style sheet's @charset.
DeclaredEncoding declaredEncoding(QByteArrayView bytes);

// The encoding a <meta> in the first 1024 bytes declares, found the way
// browsers look before they parse (comments and other tags skipped,
// attributes read with their quoting); empty when none does.
QByteArray metaCharset(QByteArrayView bytes);

// The same, with where the value naming it stands (-1 when there is none),
// so that it can be put right.
struct MetaCharset {
    QByteArray name;
    qsizetype start = -1;
    qsizetype length = 0;
};
MetaCharset findMetaCharset(QByteArrayView bytes);

// The encoding a style sheet's leading `@charset "...";` names, or empty.
QByteArray styleSheetCharset(QByteArrayView bytes);

// Whether the text store must convert this encoding to UTF-8 and back: every
// encoding but UTF-8 and the lossless single-byte view (and none named).
bool needsConversion(QByteArrayView name);

// Whether this system can convert the encoding at all.
bool canConvert(QByteArrayView name);

// The bytes in `name` as UTF-8, with `room` bytes of capacity after them;
// nothing when they do not come back exactly when encoded again, with the
// reason in `why`. A large text is converted in pieces on several threads.
// Given `discardable`, the writable bytes of `bytes` that no one else holds,
// the memory of what is converted is given back as the conversion goes
// (the bytes read as zeros after a success; a failure puts them back).
std::optional<QByteArray> convertToUtf8(QByteArrayView bytes, char *discardable, QByteArrayView name, qsizetype room,
                                        QString &why);

// Takes UTF-8 text in pieces that end on whole characters and hands it on to
// `sink` in `name`.
class Utf8Encoder {
public:
    using Sink = std::function<bool(const char *data, qsizetype size)>;
    Utf8Encoder(QByteArrayView name, Sink sink);
    bool put(const char *data, qsizetype size);
    // Writes what is still held; false when the sink refused a piece.
    bool finish();

private:
    bool flush(bool all);

    QByteArray name_;
    Sink sink_;
    QByteArray pending_;
    // Stateful encodings (ISO-2022-JP, UTF-16) are encoded whole, so that their
    // shifts come out as a single pass writes them.
    bool whole_ = false;
};

// The text with each character `name` cannot hold as its numeric character
// reference ("&#128512;").
QString referencesForUnencodable(QStringView text, QByteArrayView name);

// The name to show for an encoding in the status bar.
QString displayName(QByteArrayView name);

// The text (line breaks as '\n') as a file in `name` holds it: a BOM first
// when asked for and the encoding has one, the breaks as given, each
// character the encoding cannot hold as its reference, and how many were.
struct EncodedText {
    QByteArray bytes;
    qsizetype references = 0;
};
EncodedText encodeText(QStringView text, QByteArrayView name, bool bom, LineBreaks breaks);

// The encodings a page may be reopened or saved in: the Unicode ones and
// Windows-1252 first, then every other one this system converts.
QList<QByteArray> offeredEncodings();
