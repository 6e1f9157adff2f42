#include "textreplace.h"

std::shared_ptr<ReplacedMatches> findReplacements(const TextSearch &search, QByteArrayView text, QByteArray replacement,
                                                  const std::function<bool(qsizetype)> &goOn)
{
    auto found = std::make_shared<ReplacedMatches>(std::move(replacement));
    for (qsizetype at = 0; const std::optional<TextMatch> match = search.findForward(text, at);) {
        found->add(match->start, text.sliced(match->start, match->end - match->start));
        at = search.after(text, *match);
        if (!goOn(at))
            return nullptr;
    }
    return found;
}

std::shared_ptr<ReplacedMatches> replacementsOf(QByteArrayView text, const std::vector<TextMatch> &matches,
                                                QByteArray replacement)
{
    auto record = std::make_shared<ReplacedMatches>(std::move(replacement));
    for (const TextMatch &match : matches)
        record->add(match.start, text.sliced(match.start, match.end - match.start));
    return record;
}
