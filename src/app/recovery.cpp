#include "recovery.h"

#include "journal.h"
#include "messages.h"
#include "prompts.h"
#include "textfile.h"
#include "tdocwindow.h"
#include "tmainframe.h"

void offerRecovery(TMainFrame &frame)
{
    std::vector<OrphanJournal> found = orphanJournals();
    if (found.empty())
        return;
    QStringList documents;
    for (const OrphanJournal &orphan : found)
        documents.append(orphan.info.path.isEmpty() ? QString::fromUtf16(TDocWindow::kUntitled) : orphan.info.path);
    switch (Prompts::instance().askRecover(&frame, documents)) {
    case RecoverAnswer::Recover:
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

void repairInterruptedSavesAtStart()
{
    std::vector<KeptSaveCopy> kept;
    for (const QString &path : repairInterruptedSaves(&kept))
        Prompts::instance().showError(Messages::errorBoxText(Messages::saveRepaired(path)));
    for (const KeptSaveCopy &copy : kept)
        Prompts::instance().showError(Messages::errorBoxText(copy.why == KeptSaveCopy::Why::FileMissing
                                                                 ? Messages::saveCopyWaiting(copy.path, copy.copy)
                                                                 : Messages::saveCopyKept(copy.path, copy.copy)));
}
