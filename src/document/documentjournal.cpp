#include "documentjournal.h"

#include "messages.h"
#include "prompts.h"
#include "textfile.h"

#include <QSet>
#include <QTimer>

#include <utility>

namespace {

// How long the text rests before the journal is written anew.
constexpr int kRestBeforeRebaseMs = 1000;

} // namespace

DocumentJournal::DocumentJournal(TextDocument &document, QObject *parent) : QObject(parent), document_(document)
{
    rebaseTimer_.setSingleShot(true);
    rebaseTimer_.setInterval(kRestBeforeRebaseMs);
    connect(&rebaseTimer_, &QTimer::timeout, this, &DocumentJournal::rebaseWhenIdle);
    document_.addObserver(this);
}

DocumentJournal::~DocumentJournal()
{
    document_.removeObserver(this);
}

void DocumentJournal::setFile(const QString &path, const FileIdentity &file)
{
    path_ = path;
    file_ = file;
}

void DocumentJournal::adopt(OrphanJournal &&orphan)
{
    journal_ = Journal::adopt(std::move(orphan));
    watch(journal_.get());
}

void DocumentJournal::aboutToChange(qsizetype, qsizetype)
{
    if (!journal_ && !off_)
        begin(Base::FileWhenClean);
}

void DocumentJournal::begin(Base base)
{
    const TextBuffer &buffer = document_.buffer();
    JournalInfo info;
    info.path = path_;
    info.encoding = buffer.encoding();
    info.fileEncoding = buffer.fileEncoding();
    info.lineBreaks = buffer.lineBreaks();
    // The file saves copying the text on the keyboard's time, but only while
    // it still holds what the clean text was.
    if (base == Base::FileWhenClean && clean_ && file_.exists() && fileIdentity(path_) == file_) {
        info.file = file_;
        journal_ = Journal::fromFile(info);
    } else {
        journal_ = Journal::fromBytes(info, buffer.fileBytes());
    }
    watch(journal_.get());
}

void DocumentJournal::watch(Journal *journal)
{
    // Counted, not compared by address: a failure still queued when its
    // journal went may arrive after a new one took the same address.
    const quint64 generation = ++generation_;
    connect(journal, &Journal::failed, this, [this, generation] {
        if (generation != generation_ || !journal_)
            return;
        if (journal_->baseNotCopied()) {
            // Begun again from the text as it is now, edits and all.
            journal_.reset();
            begin(Base::Memory);
            return;
        }
        turnOff(journal_->failure());
    });
    if (journal->hasFailed()) {
        // Told after the edit that found it out, never in its middle.
        QTimer::singleShot(0, this, [this, generation, failure = journal->failure()] {
            if (generation == generation_)
                turnOff(failure);
        });
    }
}

namespace {

// Each failure is told, once: the same one again (a folder that stays
// unwritable, met by every document) is not, and those met while a box is
// up wait for it to close and go together in the next.
void tellRecoveryOff(const QString &text)
{
    static QSet<QString> told;
    static QStringList waiting;
    static bool telling = false;
    if (told.contains(text))
        return;
    told.insert(text);
    waiting.append(text);
    if (telling)
        return;
    telling = true;
    while (!waiting.isEmpty())
        Prompts::instance().showError(std::exchange(waiting, {}).join(QStringLiteral("\n\n")));
    telling = false;
}

} // namespace

void DocumentJournal::turnOff(const JournalFailure &failure)
{
    journal_.reset();
    off_ = true;
    tellRecoveryOff(Messages::errorBoxText(Messages::recoveryOff(failure.file, failure.reason)));
}

void DocumentJournal::changed(const DocumentChange &change)
{
    if (journal_) {
        journal_->record(
            change.position, change.removed.size(), document_.buffer().bytes(change.position, change.inserted));
        if (journal_->wantsRebase())
            rebaseTimer_.start();
    }
    clean_ = !document_.isModified();
}

void DocumentJournal::reset()
{
    journal_.reset();
    off_ = false;
    clean_ = !document_.isModified();
}

void DocumentJournal::modifiedChanged(bool modified)
{
    clean_ = !modified;
    if (modified)
        return;
    journal_.reset();
    off_ = false;
}

void DocumentJournal::rebaseWhenIdle()
{
    // Not between the pieces of a replace-all or its undo: after the last.
    if (!journal_ || !journal_->wantsRebase())
        return;
    if (document_.isReplacing())
        rebaseTimer_.start();
    else
        journal_->rebase(document_.buffer());
}
