/*
 * Connects find and replace in files to the open document windows, which it looks up by file name
 * on each call and does not hold on to. A search takes snapshots of the open texts and hands back
 * byte positions found in them. The user may have typed in between, so showMatch searches again
 * near the old place, while replaceInOpen refuses unless the text is still the one searched.
 */
#include "framedocuments.h"

#include "editor.h"
#include "tdocwindow.h"
#include "tmainframe.h"

#include <algorithm>

namespace {

TDocWindow *documentOf(const TMainFrame &frame, const QString &path)
{
    const QList<TDocWindow *> docs = frame.docWindows();
    const auto found = std::find_if(docs.begin(), docs.end(), [&](TDocWindow *doc) { return doc->fileName() == path; });
    return found == docs.end() ? nullptr : *found;
}

} // namespace

std::vector<OpenText> FrameDocuments::openTexts()
{
    std::vector<OpenText> texts;
    for (TDocWindow *doc : frame_.docWindows()) {
        if (doc->fileName().isEmpty())
            continue;
        TextDocument &document = doc->document();
        texts.push_back({doc->fileName(), fileIdentity(doc->fileName()), document.snapshot(),
                         document.buffer().encoding()});
    }
    return texts;
}

void FrameDocuments::showMatch(const QString &path, const TextMatch &match, qsizetype line, const SiteSearch &search)
{
    // This comes before the lookup because the file may not have a window until showFile has run.
    frame_.showFile(path);
    TDocWindow *doc = documentOf(frame_, path);
    if (!doc)
        return;
    TextDocument &document = doc->document();
    const QByteArrayView text = document.gatheredBytes();
    const TextSearch &pattern = search.forEncoding(document.buffer().encoding());
    // The text may have changed since the search: the match where it was,
    // else the first one from the start of its line on.
    std::optional<TextMatch> found;
    // A start equal to the size is let through, since an empty match can stand at the very end.
    if (match.start <= text.size())
        found = pattern.findForward(text, match.start, match.start + 1);
    // A match at the old start but with another end counts as changed too: for 120 to 125, one
    // found from 120 to 130 is dropped.
    if (!found || found->end != match.end) {
        const qsizetype lineIndex = std::clamp<qsizetype>(line - 1, 0, document.buffer().lineCount() - 1);
        found = pattern.findForward(text, document.buffer().lineStart(lineIndex));
    }
    if (found)
        doc->editor()->selectBytes(found->start, found->end);
}

QString FrameDocuments::selectedPattern()
{
    TDocWindow *doc = frame_.activeDocWindow();
    if (!doc || !doc->document().hasSelection())
        return {};
    const TextDocument &document = doc->document();
    const qsizetype length = document.selectionEnd() - document.selectionStart();
    // Tested before decoding, so a huge selection costs nothing.
    if (length > 200)
        return {};
    const QString text = document.buffer().decode(document.selectionStart(), length);
    return text.contains(u'\n') ? QString() : text;
}

ReplaceOutcome FrameDocuments::replaceInOpen(const SiteFileHits &file, const std::vector<TextMatch> &matches,
                                             const SiteSearch &search)
{
    ReplaceOutcome outcome;
    outcome.path = file.path;
    TDocWindow *doc = documentOf(frame_, file.openPath);
    if (!doc) {
        outcome.status = ReplaceStatus::ChangedSince;
        return outcome;
    }
    TextDocument &document = doc->document();
    // The matches are positions in the snapshot's bytes. After a single inserted byte they would
    // point at the wrong text, so the whole content is compared, not just its length.
    if (document.buffer().encoding() != file.encoding || document.gatheredBytes() != file.snapshot.text) {
        outcome.status = ReplaceStatus::ChangedSince;
        return outcome;
    }
    outcome.replaced =
        doc->editor()->replaceMatches(search.forEncoding(file.encoding), matches, search.query().replacement);
    // The status keeps its initial value here, and detail carries the reason.
    if (outcome.replaced == 0) {
        outcome.detail = QStringLiteral("its window is busy with a replace of its own");
        return outcome;
    }
    outcome.status = ReplaceStatus::Replaced;
    return outcome;
}
