// The HTML lexer over any bytes: every byte gets exactly one kind, in order,
// and lexing resumed from the state noted at a cut (taken from the first two
// input bytes) gives the same kinds as one pass over the whole.
#include "htmllexer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class Kinds : public HtmlTokenSink {
public:
    explicit Kinds(qsizetype from) : next(from) {}
    void token(qsizetype start, qsizetype end, HtmlToken kind) override
    {
        if (start != next || end <= start)
            std::abort();
        kinds.insert(kinds.end(), std::size_t(end - start), kind);
        next = end;
    }
    qsizetype next;
    std::vector<HtmlToken> kinds;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto *text = reinterpret_cast<const char *>(data + 2);
    const auto length = qsizetype(size - 2);
    const qsizetype cut = length == 0 ? 0 : (data[0] | data[1] << 8) % (length + 1);

    HtmlLexer whole;
    Kinds all(0);
    whole.feed(text, length, 0, &all);
    whole.finish(length, &all);
    if (all.next != length)
        std::abort();

    HtmlLexer head;
    Kinds first(0);
    head.feed(text, cut, 0, &first);
    HtmlLexer tail(head.state());
    Kinds second(cut - head.state().waiting());
    tail.feed(text + cut, length - cut, cut, &second);
    tail.finish(length, &second);
    first.kinds.insert(first.kinds.end(), second.kinds.begin(), second.kinds.end());
    if (first.kinds != all.kinds)
        std::abort();
    return 0;
}
