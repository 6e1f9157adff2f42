#pragma once

#include <QByteArray>
#include <QString>

// How a document's bytes are shown as characters and written back.
enum class Encoding {
    // Windows-1252 with its five unassigned bytes mapped to the matching C1
    // controls: every byte is one character and back, so nothing is lost.
    SingleByte,
    Utf8,
};

// How a saved document ends its lines: LF for a file whose every break is a
// lone LF, CR LF for any other file and for new documents.
enum class LineBreaks { CrLf, Lf };

// How the store holds bytes that are UTF-8 or the single-byte view: UTF-8
// when they are valid UTF-8 (pure ASCII included) and do not declare
// Windows-1252, the single-byte mapping for anything else.
Encoding documentEncoding(const QByteArray &bytes);

// The byte the single-byte mapping gives a character, or -1 when it has none.
int singleByteOf(char16_t c);

// Bytes in `encoding` as characters, nothing else changed. UTF-8 bytes must
// be valid, as the editor keeps them.
QString decodeToText(const char *data, qsizetype size, Encoding encoding);

// The text as the text buffer holds it: in `encoding`, each character the
// encoding cannot hold as its character reference, every line break (CR LF,
// CR, LF, U+2028, U+2029) as one '\n'.
QByteArray encodeForTextBuffer(QStringView text, Encoding encoding);

// The text as it can be held in `encoding`: each character the encoding
// cannot hold becomes its HTML numeric character reference ("&#8364;"), so
// what is typed or pasted is shown exactly as it will be saved.
QString unencodableAsReferences(QStringView text, Encoding encoding);

// The text a new document starts with: eleven lines, each ending in CR LF.
QByteArray newDocumentSkeleton();

// The part of a path after its last "/", as captions show it.
QString fileNamePart(const QString &path);
