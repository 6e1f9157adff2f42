/*
 * Writes synthetic HTML to disk in 80-byte lines until the requested size is reached. Both public
 * functions go through writeLines and differ only in the two bytes that end a line: CR LF, or two
 * spaces for a document without breaks. One Sequence runs through a whole file, so a line depends
 * on the draws before it, and adding, dropping or reordering a draw changes the bytes that follow.
 */
#include "htmlgen.h"

#include <array>
#include <cstdio>
#include <memory>

namespace {

constexpr std::size_t kLineBytes = 80;
constexpr std::size_t kTextBytes = kLineBytes - 2;

// A fixed linear congruential sequence: the files must not change between
// runs, or figures from two runs could not be compared.
class Sequence {
public:
    std::uint32_t next(std::uint32_t bound)
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the upper 31 are used.
        // The bound must not be 0.
        return std::uint32_t(state_ >> 33) % bound;
    }

private:
    std::uint64_t state_ = 0x5eed;
};

constexpr std::array<const char *, 24> kWords = {
    "the", "table", "of", "contents", "lists", "each", "chapter", "with", "its", "page",
    "number", "and", "a", "short", "summary", "written", "by", "editor", "for", "readers",
    "who", "browse", "quickly", "online",
};

// Words with a lone byte above 0x7F: Latin-1 style accents, symbols and
// quotes, never followed by the continuation bytes UTF-8 would need.
constexpr std::array<const char *, 8> kHighWords = {
    "caf\xe9", "na\xefve", "\xa9" "2024", "\x93quoted\x94", "r\xe9sum\xe9", "\xbd-price", "se\xf1or", "\x80" "12",
};

struct Element {
    const char *open;
    const char *close;
};

constexpr std::array<Element, 8> kElements = {{
    {"<p class=\"body\">", "</p>"},
    {"<li><a href=\"chapter.html#s2\">", "</a></li>"},
    {"<td align=\"right\">", "</td>"},
    {"<h2 id=\"part\">", "</h2>"},
    {"<span style=\"color:#336699\">", "</span>"},
    {"<div class=\"note\">", "</div>"},
    {"<b>", "</b><br>"},
    {"<em>", "</em>"},
}};

// One line of markup, exactly kTextBytes long, without its line break.
std::string makeLine(Sequence &seq, std::uint64_t lineNumber)
{
    const Element &element = kElements[seq.next(kElements.size())];
    std::string line(2 * seq.next(4), ' ');
    line += element.open;
    const std::string close = element.close;
    const bool high = lineNumber % 7 == 3;
    bool highDone = false;
    for (;;) {
        const char *word = kWords[seq.next(kWords.size())];
        // Line numbers 3, 10, 17 and so on trade their first word for one with a high byte. It
        // always fits: indent, tags and the longest such word take at most 6 + 39 + 8 of the 78
        // bytes.
        if (high && !highDone) {
            word = kHighWords[seq.next(kHighWords.size())];
            highDone = true;
        }
        const std::string piece = std::string(line.back() == '>' ? "" : " ") + word;
        if (line.size() + piece.size() + close.size() > kTextBytes)
            break;
        line += piece;
    }
    line += close;
    line.resize(kTextBytes, ' ');
    return line;
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

bool writeLines(const std::string &path, std::uint64_t size, const char *lineBreak)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    Sequence seq;
    const std::string breakBytes = lineBreak;
    std::uint64_t written = 0;
    for (std::uint64_t n = 0; written < size; ++n) {
        std::string line = makeLine(seq, n) + breakBytes;
        // Cuts the last line so that the file ends at exactly `size`: 200 bytes give two full
        // lines and 40 bytes of a third, even in mid-tag.
        if (written + line.size() > size)
            line.resize(size - written);
        if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size())
            return false;
        written += line.size();
    }
    // Flushing here brings out a late write error, since the deleter drops what fclose returns.
    return std::fflush(file.get()) == 0;
}

} // namespace

bool writeHtmlLines(const std::string &path, std::uint64_t size)
{
    return writeLines(path, size, "\r\n");
}

bool writeHtmlSingleLine(const std::string &path, std::uint64_t size)
{
    return writeLines(path, size, "  ");
}
