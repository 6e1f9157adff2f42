/*
 * Builds the record a replace-all works from, either by walking the text for matches or from
 * matches already found. Both routes feed a Recorder match by match, in text order, then take its
 * record. The Recorder decides once whether the replacement needs expanding, so a plain one is
 * stored a single time for the whole record.
 */
#include "textreplace.h"

namespace {

// The highest group a replacement can name.
constexpr int kLastGroup = 9;

// Adds `match` of `text` to the record, expanded when the replacement names
// groups.
class Recorder {
public:
    Recorder(const TextSearch &search, QByteArrayView text, QByteArray replacement)
        : search_(search), text_(text), expands_(search.isRegularExpression() && replacement.contains('\\')),
          template_(replacement), record_(std::make_shared<ReplacedMatches>(std::move(replacement)))
    {
    }

    void add(const TextMatch &match)
    {
        const QByteArrayView held = text_.sliced(match.start, match.end - match.start);
        if (expands_)
            record_->add(match.start, held, expandReplacement(template_, text_, search_.groups(text_, match, kLastGroup)));
        else
            record_->add(match.start, held);
    }
    std::shared_ptr<ReplacedMatches> take() { return std::move(record_); }

private:
    // Held by reference, as `text_` is a view: both must outlive the recorder.
    const TextSearch &search_;
    QByteArrayView text_;
    bool expands_;
    // Declared before `record_`, so it copies the replacement before the constructor moves it
    // away.
    QByteArray template_;
    std::shared_ptr<ReplacedMatches> record_;
};

} // namespace

QByteArray expandReplacement(QByteArrayView replacement, QByteArrayView text,
                             const std::vector<std::optional<TextMatch>> &groups)
{
    QByteArray made;
    made.reserve(replacement.size());
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        // A backslash at the very end sees '\0' here, matches no case below and is kept.
        const char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
        if (c != '\\' || (next != '\\' && (next < '0' || next > '9'))) {
            made.append(c);
            continue;
        }
        // One digit is read: with group 1 as "ab", \12 gives "ab2".
        ++i;
        if (next == '\\') {
            made.append('\\');
            continue;
        }
        const auto group = std::size_t(next - '0');
        if (group < groups.size() && groups[group])
            made.append(text.sliced(groups[group]->start, groups[group]->end - groups[group]->start));
    }
    return made;
}

std::shared_ptr<ReplacedMatches> findReplacements(const TextSearch &search, QByteArrayView text, QByteArray replacement,
                                                  const std::function<bool(qsizetype)> &goOn)
{
    Recorder recorder(search, text, std::move(replacement));
    // A stopped search and one with no match left both return nothing; this tells them apart, so a
    // partial record is not returned as complete.
    bool stopped = false;
    const TextSearch::GoOn goOnSearching = [&](qsizetype at) {
        stopped = !goOn(at);
        return !stopped;
    };
    // The limit is one past the size so that an empty match at the end of the text, as $ gives, is
    // found.
    for (qsizetype at = 0;
         const std::optional<TextMatch> match = search.findForward(text, at, text.size() + 1, goOnSearching);) {
        recorder.add(*match);
        at = search.after(text, *match);
        if (!goOn(at))
            return nullptr;
    }
    if (stopped)
        return nullptr;
    return recorder.take();
}

std::shared_ptr<ReplacedMatches> replacementsOf(const TextSearch &search, QByteArrayView text,
                                                const std::vector<TextMatch> &matches, QByteArray replacement)
{
    Recorder recorder(search, text, std::move(replacement));
    for (const TextMatch &match : matches)
        recorder.add(match);
    return recorder.take();
}
