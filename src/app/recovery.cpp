#include "recovery.h"

#include "application.h"
#include "backgroundwork.h"
#include "journal.h"
#include "messages.h"
#include "posixfile.h"
#include "prompts.h"
#include "tdocwindow.h"
#include "textfile.h"
#include "tmainframe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>

#include <optional>

namespace {

QString documentName(const OrphanJournal &orphan)
{
    return orphan.info.path.isEmpty() ? QString::fromUtf16(TDocWindow::kUntitled) : orphan.info.path;
}

// Moved out of the way, so that the next start neither offers it nor fails on
// it again; the user learns where its bytes are.
QString setAside(OrphanJournal &orphan, qint64 limit)
{
    const QString document = documentName(orphan);
    const QString kept = orphan.setAside();
    return Messages::recoveryTooLarge(document, limit, kept.isEmpty() ? orphan.path() : kept);
}

// The journals that could not be recovered, said in one box however many.
void tell(const QStringList &problems)
{
    if (problems.isEmpty())
        return;
    constexpr int kShown = 5;
    QStringList shown = problems.mid(0, kShown);
    if (problems.size() > kShown)
        shown.append(Messages::moreJournals(int(problems.size() - kShown), recoveryFolderPath()));
    Prompts::instance().showError(Messages::errorBoxText(shown.join(QStringLiteral("\n\n"))));
}

// The user's input waits while documents come back, until the progress
// shows: then only its Cancel can act, the dialog being modal.
QEventLoop::ProcessEventsFlags eventsDuring(const QProgressDialog &progress)
{
    return progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
}

// A journal this large is read on another thread while this one goes on
// painting; a smaller one is read faster than a thread starts.
constexpr qint64 kReadAside = qint64(4) << 20;

JournalReplay replay(OrphanJournal &orphan, qint64 limit, const QProgressDialog &progress)
{
    if (orphan.baseSize() < kReadAside)
        return orphan.replay(limit);
    BackgroundWork work;
    std::optional<JournalReplay> replayed;
    work.run([&orphan, limit](JobControl &) { return orphan.replay(limit); },
             [&replayed](JournalReplay answer) { replayed = std::move(answer); });
    // Events are handled here, not in a loop of their own, which a quit
    // asked for meanwhile would end before the answer is in.
    while (!replayed)
        QCoreApplication::processEvents(eventsDuring(progress) | QEventLoop::WaitForMoreEvents);
    return std::move(*replayed);
}

void recoverAll(TMainFrame &frame, std::vector<OrphanJournal> &found, QStringList &problems)
{
    QProgressDialog progress(QStringLiteral("Recovering documents..."), QStringLiteral("Cancel"), 0, int(found.size()),
                             &frame);
    progress.setWindowTitle(QString::fromUtf16(kApplicationTitle));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    progress.setValue(0);
    // The frame paints after the first document and then every few frames'
    // time, not after each: painting between every one of hundreds of small
    // documents would cost more than recovering them.
    constexpr qint64 kPaintEvery = 30;
    QElapsedTimer sincePaint;
    for (std::size_t i = 0; i < found.size() && !progress.wasCanceled(); ++i) {
        OrphanJournal &orphan = found[i];
        // Each by the memory free now: the documents recovered before took
        // their share.
        const qint64 limit = largestOpenableFile();
        const JournalReplay replayed = replay(orphan, limit, progress);
        switch (replayed.status) {
        case ReplayStatus::Replayed:
            frame.createDocWindow()->recover(std::move(orphan));
            break;
        case ReplayStatus::TooLarge:
            problems.append(setAside(orphan, limit));
            break;
        case ReplayStatus::Unreadable:
            problems.append(Messages::journalUnreadable(documentName(orphan), orphan.path(),
                                                        replayed.error ? systemReason(replayed.error) : QString()));
            break;
        }
        if (!sincePaint.isValid() || sincePaint.elapsed() >= kPaintEvery) {
            progress.setValue(int(i + 1));
            QCoreApplication::processEvents(eventsDuring(progress));
            sincePaint.start();
        }
    }
    // Cancelled: the rest stay for the next start.
}

} // namespace

void offerRecovery(TMainFrame &frame)
{
    std::vector<OrphanJournal> found = orphanJournals();
    QStringList problems;
    // A base that alone cannot fit is never read, nor offered.
    const qint64 limit = largestOpenableFile();
    QStringList documents;
    for (auto orphan = found.begin(); orphan != found.end();) {
        if (orphan->baseSize() > limit) {
            problems.append(setAside(*orphan, limit));
            orphan = found.erase(orphan);
            continue;
        }
        documents.append(documentName(*orphan));
        ++orphan;
    }
    if (!found.empty()) {
        switch (Prompts::instance().askRecover(&frame, documents)) {
        case RecoverAnswer::Recover:
            recoverAll(frame, found, problems);
            break;
        case RecoverAnswer::Discard:
            for (OrphanJournal &orphan : found)
                orphan.discard();
            break;
        case RecoverAnswer::Later:
            break;
        }
    }
    tell(problems);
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
