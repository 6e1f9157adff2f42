#include "documentjournal.h"

#include "messages.h"
#include "prompts.h"
#include "textfile.h"

#include <QTimer>

#include <utility>

DocumentJournal::DocumentJournal(TextDocument &document, QObject *parent) : QObject(parent), document_(document)
{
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
    connect(journal, &Journal::failed, this, [this, generation](const QString &reason) {
        if (generation != generation_ || !journal_)
            return;
        if (journal_->baseChanged()) {
            // Begun again from the text as it is now, edits and all.
            journal_.reset();
            begin(Base::Memory);
            return;
        }
        turnOff(reason);
    });
    if (journal->hasFailed()) {
        // Told after the edit that found it out, never in its middle.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == generation_)
                turnOff(QStringLiteral("cannot make a file in %1").arg(recoveryFolderPath()));
        });
    }
}

void DocumentJournal::turnOff(const QString &reason)
{
    journal_.reset();
    off_ = true;
    static bool told = false;
    if (!std::exchange(told, true))
        Prompts::instance().showError(Messages::errorBoxText(Messages::recoveryOff(reason)));
}

void DocumentJournal::changed(const DocumentChange &change)
{
    if (journal_)
        journal_->record(
            change.position, change.removed.size(), document_.buffer().bytes(change.position, change.inserted));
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
