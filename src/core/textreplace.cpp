#include "textreplace.h"

std::shared_ptr<ReplacedMatches> findReplacements(const TextSearch &search, QByteArrayView text, QByteArray replacement,
                                                  const std::function<bool(qsizetype)> &goOn)
{
    auto found = std::make_shared<ReplacedMatches>(std::move(replacement));
    bool stopped = false;
    const TextSearch::GoOn goOnSearching = [&](qsizetype at) {
        stopped = !goOn(at);
        return !stopped;
    };
    for (qsizetype at = 0;
         const std::optional<TextMatch> match = search.findForward(text, at, text.size() + 1, goOnSearching);) {
        found->add(match->start, text.sliced(match->start, match->end - match->start));
        at = search.after(text, *match);
        if (!goOn(at))
            return nullptr;
    }
    return stopped ? nullptr : found;
}

std::shared_ptr<ReplacedMatches> replacementsOf(QByteArrayView text, const std::vector<TextMatch> &matches,
                                                QByteArray replacement)
{
    auto record = std::make_shared<ReplacedMatches>(std::move(replacement));
    for (const TextMatch &match : matches)
        record->add(match.start, text.sliced(match.start, match.end - match.start));
    return record;
}
