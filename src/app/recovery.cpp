/*
 * Lists the orphan journals, asks one question about them together and applies the answer to the
 * whole list.
 */
#include "recovery.h"

#include "journal.h"
#include "prompts.h"
#include "tdocwindow.h"
#include "tmainframe.h"

void offerRecovery(TMainFrame &frame)
{
    std::vector<OrphanJournal> found = orphanJournals();
    if (found.empty())
        return;
    QStringList documents;
    // A document that was never given a path is listed under the untitled name.
    for (const OrphanJournal &orphan : found)
        documents.append(orphan.info.path.isEmpty() ? QString::fromUtf16(TDocWindow::kUntitled) : orphan.info.path);
    switch (Prompts::instance().askRecover(&frame, documents)) {
    case RecoverAnswer::Recover:
        // Each journal is moved into its new document window, so the list must not be used
        // afterwards.
        for (OrphanJournal &orphan : found)
            frame.createDocWindow()->recover(std::move(orphan));
        break;
    case RecoverAnswer::Discard:
        for (OrphanJournal &orphan : found)
            orphan.discard();
        break;
    case RecoverAnswer::Later:
        break;
    }
}
