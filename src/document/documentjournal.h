#pragma once

#include "journal.h"
#include "textdocument.h"

#include <QObject>
#include <QTimer>

#include <memory>

// Keeps the recovery journal of a document window's text: one exists exactly
// while the text has unsaved changes. It begins before the first edit after a
// load or save, with the file as its base when the file is still what was
// loaded or saved (copied by the journal's thread), else with a copy of the
// text then.
class DocumentJournal : public QObject, private DocumentObserver {
    Q_OBJECT
public:
    // The document must outlive the keeper.
    explicit DocumentJournal(TextDocument &document, QObject *parent = nullptr);
    ~DocumentJournal() override;

    // The document's file (empty when untitled) and the version of it the
    // text was loaded from or saved to (none when it is not on disk).
    void setFile(const QString &path, const FileIdentity &file);
    // Takes over a journal left by a program that is gone, whose text the
    // document now holds.
    void adopt(OrphanJournal &&orphan);
    // The journal, while the text has unsaved changes and it works.
    Journal *journal() const { return journal_.get(); }

private:
    void aboutToChange(qsizetype position, qsizetype removedLength) override;
    void changed(const DocumentChange &change) override;
    void reset() override;
    void modifiedChanged(bool modified) override;
    enum class Base { FileWhenClean, Memory };
    void begin(Base base);
    void watch(Journal *journal);
    // No journal can be kept until the text is clean again; the user is
    // told what failed.
    void turnOff(const JournalFailure &failure);

    // Asks for a rebase once the records outgrew the base and the text has
    // rested a moment: the journal's thread shares the text's bytes while it
    // writes them, and a key typed meanwhile would copy them all.
    void rebaseWhenIdle();

    TextDocument &document_;
    QTimer rebaseTimer_;
    QString path_;
    FileIdentity file_;
    std::unique_ptr<Journal> journal_;
    quint64 generation_ = 0;
    // A journal failed: none is tried again before the text is clean.
    bool off_ = false;
    // The text is what was loaded or saved. Not the document's modified flag:
    // the history records an edit before its observers hear of it.
    bool clean_ = true;
};
