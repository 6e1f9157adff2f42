// Reading a number field never crashes and gives the value its comment in
// colourmixer.h promises, checked against a reading written apart from it and,
// for plain numbers, against the C library's own conversion.
#include "colourmixer.h"

#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

constexpr std::int64_t kMax = std::numeric_limits<qint32>::max();

// The characters a field reading cares about, and a few near misses: a digit
// of another script, letters just past the hexadecimal ones, a tab.
const char16_t kAlphabet[] = u" +-$xX0123456789aAbBfFgG.\t\u0660\uFF11";

int digitOf(char16_t c, int base)
{
    int d = 99;
    if (c >= u'0' && c <= u'9')
        d = c - u'0';
    else if (c >= u'a' && c <= u'z')
        d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'Z')
        d = c - u'A' + 10;
    return d < base ? d : -1;
}

// Leading spaces, a sign, a base mark, then digits; a sign before a
// hexadecimal mark reads as 0; the sign only counts when the digits run to
// the end; the magnitude saturates at the 32-bit maximum.
std::int64_t referenceReading(const std::u16string &s)
{
    std::size_t i = s.find_first_not_of(u' ');
    if (i == std::u16string::npos)
        return 0;
    bool negative = false;
    bool signed_ = false;
    if (s[i] == u'+' || s[i] == u'-') {
        signed_ = true;
        negative = s[i] == u'-';
        ++i;
    }
    int base = 10;
    const std::u16string rest = s.substr(i);
    if (rest.rfind(u"$", 0) == 0 || rest.rfind(u"x", 0) == 0 || rest.rfind(u"X", 0) == 0) {
        base = 16;
        i += 1;
    } else if (rest.rfind(u"0x", 0) == 0 || rest.rfind(u"0X", 0) == 0) {
        base = 16;
        i += 2;
    }
    if (base == 16 && signed_)
        return 0;
    std::int64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        const int d = digitOf(s[i], base);
        if (d < 0)
            return magnitude;
        magnitude = magnitude * base + d;
        if (magnitude > kMax)
            magnitude = kMax;
    }
    return negative ? -magnitude : magnitude;
}

// "  -123" or "+7": digits only after spaces and a sign, read by strtoll.
bool isPlainDecimal(const std::string &s, std::size_t &start)
{
    start = s.find_first_not_of(' ');
    if (start == std::string::npos)
        return false;
    std::size_t i = start;
    if (s[i] == '+' || s[i] == '-')
        ++i;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

std::int64_t saturated(long long v)
{
    if (v > kMax)
        return kMax;
    if (v < -kMax)
        return -kMax;
    return v;
}

[[noreturn]] void fail(const QString &text, std::int64_t got, std::int64_t expected, const char *by)
{
    std::fprintf(stderr, "ParseFieldInteger(\"%s\") = %lld, %s says %lld\n", text.toUtf8().constData(),
                 static_cast<long long>(got), by, static_cast<long long>(expected));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the rest becomes text: through the alphabet
    // above (most inputs), or as raw UTF-16 code units.
    std::u16string text;
    if (data[0] & 1) {
        for (std::size_t i = 1; i + 1 < size; i += 2)
            text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    } else {
        constexpr std::size_t n = sizeof(kAlphabet) / sizeof(kAlphabet[0]) - 1;
        for (std::size_t i = 1; i < size; ++i)
            text.push_back(kAlphabet[data[i] % n]);
    }
    // Not fromUtf16, which would drop a leading byte-order mark.
    const QString field(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
    const std::int64_t got = ParseFieldInteger(field);

    const std::int64_t expected = referenceReading(text);
    if (got != expected)
        fail(field, got, expected, "the reference reading");

    std::size_t start = 0;
    const std::string ascii = field.toStdString();
    if (field.size() == qsizetype(ascii.size()) && isPlainDecimal(ascii, start)) {
        errno = 0;
        const long long c = std::strtoll(ascii.c_str() + start, nullptr, 10);
        if (got != saturated(c))
            fail(field, got, saturated(c), "strtoll");
    }
    return 0;
}
