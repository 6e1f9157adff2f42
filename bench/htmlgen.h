#pragma once

#include <cstdint>
#include <string>

// Test documents for the benchmarks: plausible HTML, the same bytes on every
// run. A few bytes in 0x80-0xFF stand alone between ASCII bytes, so the text
// is not valid UTF-8 and takes the single-byte path.

// Lines of exactly 80 bytes, CR LF included, up to `size` bytes in all.
bool writeHtmlLines(const std::string &path, std::uint64_t size);
// The same kind of markup with no line break at all.
bool writeHtmlSingleLine(const std::string &path, std::uint64_t size);
