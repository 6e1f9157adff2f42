#pragma once

#include "documenttext.h"

#include <QByteArray>
#include <QString>

// A reference oracle for tests and fuzzers: the whole document decoded and
// encoded at once, as the editor once held it, to check the text store's
// piecewise handling of the same bytes against.

struct DecodedText {
    QString text;  // line breaks as '\n'
    Encoding encoding = Encoding::SingleByte;
};

// Decodes in the encoding `documentEncoding` chooses, and turns CR LF, lone
// LF and lone CR into '\n'.
DecodedText decodeDocument(const QByteArray &bytes);

// Writes the text in the document's encoding with CR LF line breaks. The
// paragraph separator (U+2029) and line separator (U+2028) count as line
// breaks; a character the encoding cannot hold becomes an HTML numeric
// character reference, so nothing typed is dropped.
QByteArray encodeDocument(QStringView text, Encoding encoding);
