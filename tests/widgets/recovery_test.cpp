/*
 * Tests that unsaved text survives a killed program, and that a window notices when another
 * program changes its file. Typing makes a window keep a journal in a recovery folder under
 * XDG_STATE_HOME, which the first fixture points at a temporary folder. Forked children leave
 * journals and half-done saves behind as a crash would, and the tests then call offerRecovery or
 * repairInterruptedSavesAtStart as a start of the program does. The second fixture adds an opened
 * page and watches the bar that reports changes on disk. Questions are answered from lists in
 * prompts, so an answer must be set before the call that asks.
 */
#include "documentjournal.h"
#include "editor.h"
#include "editorview.h"
#include "findbar.h"
#include "framefixture.h"
#include "journal.h"
#include "messages.h"
#include "recovery.h"
#include "searchcommands.h"
#include "testsupport.h"
#include "textfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Recovery : public FrameFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since it makes the frame and the document that the tests
        // use.
        FrameFixture::SetUp();
        // A folder of this test's own, empty at its start.
        previous_ = qgetenv("XDG_STATE_HOME");
        // The variable is read when a folder is needed, not once for the process: a test below
        // changes it midway and the next journal goes to the new place.
        qputenv("XDG_STATE_HOME", QFile::encodeName(state_.path()));
    }
    // A variable that was not set comes back as an empty one, which the XDG rules treat the same
    // way.
    void TearDown() override { qputenv("XDG_STATE_HOME", previous_); }

    void type(TDocWindow *window, const QString &text) { QTest::keyClicks(viewOf(window), text); }
    static QStringList journals()
    {
        // The pattern leaves out files named "set-aside-" and "rebase-", so the count is of live
        // journals.
        return QDir(recoveryFolderPath()).entryList({QStringLiteral("journal-*.orvane")}, QDir::Files);
    }
    // Leaves a journal as a killed program does: in a process that ends
    // without removing it.
    static void leaveJournal(const JournalInfo &info, const QByteArray &base, const QByteArray &typed)
    {
        // The child has its own copy of the journal object and ends by _exit, which runs no
        // destructors, so nothing gets to remove the file. Its exit status tells the parent
        // whether the writing failed.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // With a file identity in info the base is copied from that file and the base argument
            // is not used, so such callers pass {}. Otherwise the given bytes are the base.
            const auto journal = info.file.exists() ? Journal::fromFile(info) : Journal::fromBytes(info, base);
            // Puts the typed bytes at offset 0 and replaces none, so "typed " on "<p>old</p>"
            // gives back "typed <p>old</p>".
            journal->record(0, 0, typed);
            journal->flush();
            ::_exit(journal->hasFailed() ? 1 : 0);
        }
        int status = 0;
        // Waiting also makes sure the child is gone before the test looks for journals without an
        // owner.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit status to read, so WIFEXITED is checked first.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Recovers what the journals hold, counting the event loop's turns
    // meanwhile.
    int recoverCountingTurns()
    {
        int turns = 0;
        QTimer everyTurn;
        QObject::connect(&everyTurn, &QTimer::timeout, [&turns] { ++turns; });
        // A timer of interval 0 fires whenever the event loop comes round. The count stays at 0 if
        // the recovery blocks the loop from start to end.
        everyTurn.start(0);
        prompts.recoverAnswers = {RecoverAnswer::Recover};
        offerRecovery(frame);
        return turns;
    }
    // Found by its type, so this relies on a window having one bar. It exists while hidden too;
    // barShown tells the two apart.
    DiskChangeBar *bar(TDocWindow *window) const { return window->findChild<DiskChangeBar *>(); }
    bool barShown(TDocWindow *window) const { return bar(window)->isVisible(); }
    QString barText(TDocWindow *window) const { return bar(window)->findChild<QLabel *>()->text(); }
    void click(TDocWindow *window, const char *name)
    {
        QTest::mouseClick(bar(window)->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
    }

    QTemporaryDir state_;
    QByteArray previous_;
};

TEST_F(Recovery, JournalLivesWhileTheTextIsModified)
{
    writeBytes(path("page.htm"), "<p>old</p>\n");
    doc->OpenFile(path("page.htm"));
    // Opening a file is no change, so no journal is begun yet.
    EXPECT_TRUE(journals().isEmpty());
    type(doc, QStringLiteral("new "));
    ASSERT_EQ(journals().size(), 1);
    // The file is still what was loaded: it is the base, copied from disk.
    EXPECT_FALSE(readBytes(recoveryFolderPath() + u'/' + journals().first()).contains("\nfile none\n"));

    doc->Save1Click();
    EXPECT_TRUE(journals().isEmpty());

    type(doc, QStringLiteral("x"));
    EXPECT_EQ(journals().size(), 1);
    // One undo returns to the text as saved. The journal goes with the last unsaved change, not
    // just with a save.
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(doc->editor()->isModified());
    EXPECT_TRUE(journals().isEmpty());

    type(doc, QStringLiteral("y"));
    prompts.saveChangesAnswers = {SaveAnswer::No};
    doc->Close1Click();
    // A closed window is deleted by a posted event, which is delivered here by hand as no event
    // loop runs at this point. From here on doc is used as an address to compare and is not
    // followed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame.docWindows().contains(doc));
    EXPECT_TRUE(journals().isEmpty());
    // "new " was saved before; the "y" was refused at the close and must not reach the file.
    EXPECT_EQ(readBytes(path("page.htm")), "new <p>old</p>\n");
}

// The text the journal's file gives back, read as a start reads it.
QByteArray journaledText(Journal &journal)
{
    // Recorded edits may still be waiting to be written, so they are flushed before the file is
    // read.
    journal.flush();
    QFile file(journal.path());
    if (!file.open(QIODevice::ReadOnly))
        return "the journal cannot be read";
    // The header is read first because the replay needs it. Both use the same open handle.
    const JournalHeader header = readJournalHeader(file.handle());
    return replayJournal(file.handle(), header, largestOpenableFile()).fileBytes;
}

// A replace-all over a long page, its undo and its redo, each walked between
// events: after each, the journal gives back exactly the text, and holds
// about the text, not every piece ever replaced. Begun from a clean page, the
// undo gives back the file itself, and no journal is left.
TEST_F(Recovery, ReplaceAllItsUndoAndRedoAreJournaledWholeAndSmall)
{
    for (const bool typedFirst : {true, false}) {
        SCOPED_TRACE(typedFirst ? "typed first" : "clean at the start");
        QByteArray page;
        // A line is 15 bytes, so the page has 838861 of them and as many matches.
        while (page.size() < 12 * 1024 * 1024)
            page += "<td>cell</td>\r\n";
        writeBytes(path("long.htm"), page);
        doc->OpenFile(path("long.htm"));
        // Goes in at the start of the page, as the text expected after the undo shows, and makes
        // the page modified before the replace begins.
        if (typedFirst)
            type(doc, QStringLiteral("x"));
        const TextDocument &document = view()->document();
        FindBar *findBar = doc->searchCommands()->findBar();
        QTest::keyClick(view(), Qt::Key_H, Qt::ControlModifier);
        QTest::keyClicks(findBar->findChild<QLineEdit *>(QStringLiteral("findField")), QStringLiteral("cell"));
        QLineEdit *replaceField = findBar->findChild<QLineEdit *>(QStringLiteral("replaceField"));
        // The field may still hold the text of the first round, and typed keys would be added to
        // it.
        replaceField->clear();
        QTest::keyClicks(replaceField, QStringLiteral("cells"));
        const auto journalHoldsTheText = [&](const char *step) {
            SCOPED_TRACE(step);
            // Asked for anew at each step: a return to the saved text ends the journal, and a
            // later change begins another.
            Journal *journal = doc->findChild<DocumentJournal *>()->journal();
            ASSERT_NE(journal, nullptr);
            const QByteArray text = document.buffer().fileBytes();
            // Compared inside EXPECT_TRUE so that a failure does not print two texts of 12 MiB.
            EXPECT_TRUE(journaledText(*journal) == text);
            // Written anew once the text has rested a moment.
            EXPECT_TRUE(handleEventsUntil([&] {
                journal->flush();
                // The limit is the text plus 1 MiB. With 838861 replacements, even two bytes kept
                // for each would come to more than that.
                return QFileInfo(journal->path()).size() < text.size() + 1024 * 1024;
            })) << QFileInfo(journal->path()).size() << " bytes for a text of " << text.size();
            // Read a second time because the file has been written anew since the first, and that
            // version has to give the same text.
            EXPECT_TRUE(journaledText(*journal) == text);
            EXPECT_EQ(journals().size(), 1);
            // A file of this name left over would mean that a rewriting did not finish or did not
            // tidy up.
            EXPECT_TRUE(QDir(recoveryFolderPath()).entryList({QStringLiteral("rebase-*")}).isEmpty());
        };

        findBar->replaceAll();
        // The replacing goes on between events, so the bar's status is what tells that it is done.
        ASSERT_TRUE(handleEventsUntil([&] { return findBar->status().endsWith(QStringLiteral(" replaced")); }));
        journalHoldsTheText("replaced");

        // Returns before the work is done: the lines below still find the document replacing, with
        // a progress message in the bar.
        view()->undo();
        EXPECT_TRUE(document.isReplacing()) << "the undo of a long replace-all walks between events";
        EXPECT_TRUE(findBar->status().startsWith(QStringLiteral("Undoing replace all... ")))
            << findBar->status().toStdString();
        ASSERT_TRUE(handleEventsUntil([&] { return !document.isReplacing(); }));
        EXPECT_TRUE(findBar->status().endsWith(QStringLiteral(" replacements undone")))
            << findBar->status().toStdString();
        EXPECT_TRUE(document.buffer().fileBytes() == (typedFirst ? "x" + page : page));
        if (typedFirst) {
            journalHoldsTheText("undone");
        } else {
            EXPECT_FALSE(doc->editor()->isModified());
            // The undo led back to the text on disk, so there is nothing left to recover. The redo
            // then has to begin a journal from nothing.
            EXPECT_EQ(doc->findChild<DocumentJournal *>()->journal(), nullptr);
            EXPECT_TRUE(journals().isEmpty()) << "the file itself is the text";
        }

        view()->redo();
        EXPECT_TRUE(findBar->status().startsWith(QStringLiteral("Redoing replace all... ")))
            << findBar->status().toStdString();
        ASSERT_TRUE(handleEventsUntil([&] { return !document.isReplacing(); }));
        journalHoldsTheText("redone");

        // An ordinary edit after the long walk must be recorded on top of it in the same way.
        type(doc, QStringLiteral("y"));
        journalHoldsTheText("typed after");
        // Leaves nothing unsaved for the next round, which opens its page in this same window.
        doc->editor()->setModified(false);
    }
}

TEST_F(Recovery, RecoverOpensEachAsAModifiedDocumentAndWritesNoFile)
{
    writeBytes(path("page.htm"), "<p>old</p>\n");
    JournalInfo named;
    named.path = path("page.htm");
    named.lineBreaks = LineBreaks::Lf;
    // Taken while the file has its old text. It makes leaveJournal copy the base from disk, and
    // later tells whether the file has changed since.
    named.file = fileIdentity(named.path);
    leaveJournal(named, {}, "typed ");
    // An info without a path stands for a document that was never saved, which is offered as
    // "Untitled".
    leaveJournal(JournalInfo{}, newDocumentSkeleton(), "<!-- -->");
    const int before = int(frame.docWindows().size());

    prompts.recoverAnswers = {RecoverAnswer::Recover};
    offerRecovery(frame);
    ASSERT_EQ(prompts.recoveriesOffered.size(), 1);
    // Compared as sets, since the order in which the journals are found is not part of the test.
    EXPECT_EQ(QSet<QString>(prompts.recoveriesOffered[0].begin(), prompts.recoveriesOffered[0].end()),
              (QSet<QString>{path("page.htm"), QStringLiteral("Untitled")}));
    const QList<TDocWindow *> windows = frame.docWindows();
    ASSERT_EQ(int(windows.size()), before + 2);
    QMap<QString, TDocWindow *> byCaption;
    // The windows that were there before are skipped. The star in a caption marks a modified
    // document, so the caption check covers that as well.
    for (TDocWindow *window : windows.mid(before))
        byCaption[window->windowTitle()] = window;
    ASSERT_TRUE(byCaption.contains(QStringLiteral("page.htm*")));
    ASSERT_TRUE(byCaption.contains(QStringLiteral("Untitled 1*")));
    EXPECT_EQ(byCaption[QStringLiteral("page.htm*")]->editor()->bytes(), "typed <p>old</p>\n");
    EXPECT_EQ(byCaption[QStringLiteral("Untitled 1*")]->editor()->bytes(), "<!-- -->" + newDocumentSkeleton());
    // Recovery changes the window alone; the page on disk keeps its text until the user saves.
    EXPECT_EQ(readBytes(path("page.htm")), "<p>old</p>\n");
    // The file is still the one the journal was based on, so there is no change to report.
    EXPECT_FALSE(barShown(byCaption[QStringLiteral("page.htm*")]));

    // The recovered windows go on with those journals; none is offered again.
    EXPECT_EQ(journals().size(), 2);
    prompts.recoveriesOffered.clear();
    // Both journals now belong to windows of this running process, so a second look must not take
    // them for leftovers.
    offerRecovery(frame);
    EXPECT_TRUE(prompts.recoveriesOffered.isEmpty());
}

// A journal whose base alone is larger than the memory free (a real sparse
// file) is never read: set aside and said, with where it is kept, while the
// others come back; one with a tail of holes comes back whole.
TEST_F(Recovery, JournalTooLargeIsSetAsideAndTheOthersRecovered)
{
    leaveJournal(JournalInfo{}, "<p>huge</p>", "x");
    const QString hugePath = recoveryFolderPath() + u'/' + journals().first();
    // At least 64 GiB, and more than twice what can be opened, so the base is too large whatever
    // memory the machine has.
    const qint64 huge = std::max<qint64>(largestOpenableFile() * 2 + 1, qint64(64) << 30);
    QByteArray header = readBytes(hugePath);
    // Cuts off the base line with all that follows it, and the next line claims the huge size
    // instead. The rest of the header stays valid.
    header.truncate(header.indexOf("base "));
    header.append("base " + QByteArray::number(huge) + '\n');
    writeBytes(hugePath, header);
    // Growing the file leaves a hole, so it really has the size its header claims while taking up
    // next to no disk space.
    ASSERT_TRUE(QFile(hugePath).resize(header.size() + huge));
    leaveJournal(JournalInfo{}, "<p>holes after</p>", "typed ");
    // Picks the journal that is not the huge one: the lookahead (?!...) refuses names that begin
    // with that file's name.
    const QString tailPath = recoveryFolderPath() + u'/' + journals().filter(QRegularExpression(
                                 QStringLiteral("^(?!") + QFileInfo(hugePath).fileName() + u')')).first();
    // Here the hole comes after the recorded edits. Its zero bytes must be taken as the end of the
    // journal, not as further edits or as damage.
    ASSERT_TRUE(QFile(tailPath).resize(QFileInfo(tailPath).size() + huge));
    const int before = int(frame.docWindows().size());

    prompts.recoverAnswers = {RecoverAnswer::Recover};
    offerRecovery(frame);
    ASSERT_EQ(prompts.recoveriesOffered.size(), 1);
    // Two journals lay in the folder but one is offered, so the huge one has been sorted out
    // before the question.
    EXPECT_EQ(prompts.recoveriesOffered[0], QStringList{QStringLiteral("Untitled")});
    ASSERT_EQ(int(frame.docWindows().size()), before + 1);
    EXPECT_EQ(frame.docWindows().last()->editor()->bytes(), "typed <p>holes after</p>");
    const QString kept = recoveryFolderPath() + QStringLiteral("/set-aside-") + QFileInfo(hugePath).fileName();
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors[0].startsWith(QStringLiteral("The unsaved text of Untitled is larger than ")))
        << prompts.errors[0].toStdString();
    EXPECT_TRUE(prompts.errors[0].endsWith(QStringLiteral("; its journal is kept as ") + kept + u'.'))
        << prompts.errors[0].toStdString();
    // The journal is renamed with its full size and not cut, so the text in it is not lost.
    EXPECT_EQ(QFileInfo(kept).size(), header.size() + huge);
    EXPECT_FALSE(QFileInfo::exists(hugePath));

    // Not offered again, nor said again.
    prompts.errors.clear();
    prompts.recoveriesOffered.clear();
    // The new name no longer matches that of a journal, so the next start passes it by.
    offerRecovery(frame);
    EXPECT_TRUE(prompts.recoveriesOffered.isEmpty());
    EXPECT_TRUE(prompts.errors.isEmpty());
    QFile::remove(kept);
}

TEST_F(Recovery, RecoveredTextOfAFileChangedSinceSaysSo)
{
    writeBytes(path("page.htm"), "<p>old</p>\n");
    JournalInfo named;
    named.path = path("page.htm");
    named.lineBreaks = LineBreaks::Lf;
    named.file = fileIdentity(named.path);
    leaveJournal(named, {}, "typed ");
    // Written after the journal took its copy, so the base holds "old" while the disk holds
    // "theirs".
    writeBytes(path("page.htm"), "<p>theirs</p>\n");

    prompts.recoverAnswers = {RecoverAnswer::Recover};
    offerRecovery(frame);
    TDocWindow *recovered = frame.docWindows().last();
    // The text is rebuilt from the base inside the journal; building it on the present file would
    // mix the two versions.
    EXPECT_EQ(recovered->editor()->bytes(), "typed <p>old</p>\n");
    EXPECT_TRUE(barShown(recovered));
    EXPECT_EQ(barText(recovered), Messages::changedOnDisk(path("page.htm")));
    prompts.saveAnywayAnswers = {SaveAnyway::No};
    // The recovered window knows that the file has changed, so Save asks first, and No leaves the
    // other program's text in place.
    recovered->Save1Click();
    EXPECT_EQ(prompts.saveAnywayAsked, QStringList{path("page.htm")});
    EXPECT_EQ(readBytes(path("page.htm")), "<p>theirs</p>\n");
}

// A page made unreadable after it was opened cannot be copied as the
// journal's base: the text in memory is the base instead, nothing is said,
// and a kill loses nothing typed.
TEST_F(Recovery, UnreadablePageIsJournaledFromTheTextInMemory)
{
    writeBytes(path("page.htm"), "<p>loaded</p>\n");
    doc->OpenFile(path("page.htm"));
    // The window has its text already; with mode 0 the file can no longer be read to copy it.
    ASSERT_EQ(::chmod(QFile::encodeName(path("page.htm")).constData(), 0), 0);
    if (QFile(path("page.htm")).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "this process reads files whatever their mode";
    type(doc, QStringLiteral("typed "));
    // The journal based on the file gives way to one based on memory after some turns of the event
    // loop. The "file none" line in its header shows that this has happened.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        Journal *journal = doc->findChild<DocumentJournal *>()->journal();
        if (journal)
            journal->flush();
        return journal && !journal->hasFailed() && readBytes(journal->path()).contains("\nfile none\n");
    }));
    Journal *journal = doc->findChild<DocumentJournal *>()->journal();
    // Typed after the change of base, to show that later edits go to the new journal as well.
    type(doc, QStringLiteral("more "));
    journal->flush();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(u'|').toStdString();

    // What a start after a kill would read: a copy of it, unlocked.
    const QString copy = recoveryFolderPath() + QStringLiteral("/journal-copy.orvane");
    QByteArray bytes = readBytes(journal->path());
    // This process still owns the original, so the copy is given another pid and boot. Both values
    // keep their length, 10 and 36 bytes, so the rest of the header stays where it was.
    bytes.replace(bytes.indexOf("pid ") + 4, 10, "0000000001");
    bytes.replace(bytes.indexOf("boot ") + 5, 36, QByteArray(36, '-'));
    writeBytes(copy, bytes);
    std::vector<OrphanJournal> found = orphanJournals();
    // Just the copy is found: the original lies in the same folder but has a living owner.
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].replay(largestOpenableFile()).status, ReplayStatus::Replayed);
    // Both pieces typed are there, the one from before the new base and the one after it, in their
    // order.
    EXPECT_EQ(found[0].fileBytes, "typed more <p>loaded</p>\n");
    found[0].discard();
    ::chmod(QFile::encodeName(path("page.htm")).constData(), 0600);
}

// Many documents come back one at a time, the event loop turning and the
// frame painting while they do, each window with its text.
TEST_F(Recovery, RecoveringManyDocumentsKeepsTheFramePainting)
{
    constexpr int kDocuments = 40;
    // No journal has been begun in this test, so the folder must be made before files can be put
    // in it.
    ASSERT_TRUE(QDir().mkpath(recoveryFolderPath()));
    for (int i = 0; i < kDocuments; ++i) {
        // As a program of another boot left it: its number means nothing now.
        const QByteArray base = "<p>document " + QByteArray::number(i) + "</p>\n";
        // Written by hand in the journal's format: no path, no file, then the length of the base
        // and the base itself, with no edits after it. The number is padded to three digits, as in
        // journal-007.orvane.
        writeBytes(recoveryFolderPath() + QStringLiteral("/journal-%1.orvane").arg(i, 3, 10, QChar(u'0')),
                   "orvane-html journal 1\npid 0000000001\nboot " + QByteArray(36, '-')
                       + "\npath 0\n\nencoding single-byte\nbreaks lf\nfile none\nbase "
                       + QByteArray::number(base.size()) + '\n' + base);
    }
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Adds 1 for a paint event and 0 for others. Returning false lets the event go on to
            // its widget.
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    frame.installEventFilter(&counter);
    // The filter goes on the widgets present now. Windows opened by the recovery are not counted,
    // so it is the existing frame that must have been painted.
    for (QWidget *child : frame.findChildren<QWidget *>())
        child->installEventFilter(&counter);
    const int before = int(frame.docWindows().size());
    const int turns = recoverCountingTurns();
    ASSERT_EQ(int(frame.docWindows().size()), before + kDocuments);
    EXPECT_GT(turns, 0);
    EXPECT_GT(counter.paints, 0);
    // A set, so a text recovered twice in place of another would make it smaller than 40.
    QSet<QByteArray> texts;
    for (TDocWindow *window : frame.docWindows().mid(before))
        texts.insert(window->editor()->bytes());
    EXPECT_EQ(texts.size(), kDocuments);
    EXPECT_TRUE(texts.contains("<p>document 39</p>\n"));
}

// A journal of several MiB is read on another thread, the event loop turning
// meanwhile; its document comes back whole.
TEST_F(Recovery, ALargeJournalIsReadAsideAndComesBackWhole)
{
    QByteArray base;
    // 6 << 20 is 6 MiB. Each line has its own number, so a piece lost or out of place would show
    // in the comparison.
    for (int i = 0; base.size() < (6 << 20); ++i)
        base += "<p>line " + QByteArray::number(i) + "</p>\n";
    leaveJournal(JournalInfo{}, base, "typed ");
    const int before = int(frame.docWindows().size());
    const int turns = recoverCountingTurns();
    ASSERT_EQ(int(frame.docWindows().size()), before + 1);
    TDocWindow *recovered = frame.docWindows().last();
    EXPECT_EQ(recovered->editor()->bytes(), "typed " + base);
    EXPECT_TRUE(recovered->editor()->isModified());
    // Were the journal read on this thread in one go, the timer would get no turn.
    EXPECT_GT(turns, 0);
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(Recovery, DiscardRemovesTheJournals)
{
    leaveJournal(JournalInfo{}, newDocumentSkeleton(), "x");
    const int before = int(frame.docWindows().size());
    prompts.recoverAnswers = {RecoverAnswer::Discard};
    offerRecovery(frame);
    EXPECT_EQ(int(frame.docWindows().size()), before);
    EXPECT_TRUE(journals().isEmpty());
}

TEST_F(Recovery, FolderThatCannotBeWrittenNeverStopsEditing)
{
    // A plain file where the folder's parent should be.
    writeBytes(state_.path() + QStringLiteral("/orvane-html"), "in the way");
    type(doc, QStringLiteral("one"));
    // Lets a waiting error box come up before more is typed, so that a second one would be
    // counted.
    QTest::qWait(0);
    type(doc, QStringLiteral("two"));
    QTest::qWait(0);
    // Typing goes on after the first failure, but the user is told just once.
    EXPECT_EQ(prompts.errors.size(), 1) << prompts.errors.join(u'|').toStdString();
    EXPECT_TRUE(doc->editor()->text().endsWith(QStringLiteral("onetwo")));
    EXPECT_TRUE(doc->editor()->isModified());
}

// A failure met while the box of another is up is not shown over it: it
// waits for that box to close, then comes in a box of its own.
TEST_F(Recovery, FailureMetWhileABoxIsUpWaitsForIt)
{
    writeBytes(state_.path() + QStringLiteral("/orvane-html"), "in the way");
    QTemporaryDir second;
    writeBytes(second.path() + QStringLiteral("/orvane-html"), "in the way too");
    TDocWindow *other = frame.createDocWindow();
    // Starts at -1 so that a callback that never ran cannot pass for the expected 0.
    qsizetype shownMeanwhile = -1;
    prompts.whileErrorShown = [&] {
        // Another blocked folder gives the second window a failure with a path of its own, so the
        // two messages can be told apart below.
        qputenv("XDG_STATE_HOME", QFile::encodeName(second.path()));
        type(other, QStringLiteral("two"));
        // Time for the second box to appear, if it were not held back.
        QTest::qWait(20);
        // The box that is up has been counted already, so it is taken off: 0 means that no other
        // came over it.
        shownMeanwhile = prompts.errors.size() - 1;
    };
    type(doc, QStringLiteral("one"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.errors.size() == 2; }));
    EXPECT_EQ(shownMeanwhile, 0);
    EXPECT_TRUE(prompts.errors[0].contains(state_.path() + QStringLiteral("/orvane-html/recovery cannot be written")))
        << prompts.errors[0].toStdString();
    EXPECT_TRUE(prompts.errors[1].contains(second.path() + QStringLiteral("/orvane-html/recovery cannot be written")))
        << prompts.errors[1].toStdString();
}

class DiskChanges : public Recovery {
protected:
    void SetUp() override
    {
        // Must come first: path() and doc, used below, are set up there.
        Recovery::SetUp();
        writeBytes(path("page.htm"), "<p>mine</p>\n");
        doc->OpenFile(path("page.htm"));
    }
    // The change is noticed while events are handled, so the bar is waited for and not checked at
    // once.
    bool waitForBar(TDocWindow *window) { return QTest::qWaitFor([&] { return barShown(window); }); }
};

TEST_F(DiskChanges, EachChangeByAnotherProgramShowsTheBar)
{
    // The rows run in this order on one file. The third checks that the file is still watched
    // after a rename has put another in its place, and the deletion comes last because the others
    // need the file.
    const struct {
        const char *name;
        std::function<void(const QString &)> change;
        bool gone;
    } rows[] = {
        { "rewritten", [](const QString& file) { writeBytes(file, "<p>rewritten</p>\n"); }, false },
        { "replaced by a rename",
            [](const QString& file) {
                writeBytes(file + QStringLiteral(".new"), "<p>replaced</p>\n");
                // rename puts the new file in place in one step, so the name never goes missing.
                // It is then a different file under the same name, which a watch tied to the old
                // one would miss.
                ASSERT_EQ(::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                              QFile::encodeName(file).constData()),
                    0);
            },
            false },
        { "rewritten after the replace", [](const QString& file) { writeBytes(file, "<p>again</p>\n"); }, false },
        { "deleted", [](const QString& file) { ASSERT_TRUE(QFile::remove(file)); }, true },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        row.change(path("page.htm"));
        ASSERT_TRUE(waitForBar(doc));
        EXPECT_EQ(barText(doc),
            row.gone ? Messages::goneFromDisk(path("page.htm")) : Messages::changedOnDisk(path("page.htm")));
        if (row.gone) {
            // With the file gone there is nothing to load, so the bar offers no Reload.
            EXPECT_FALSE(bar(doc)->findChild<QPushButton *>(QStringLiteral("Reload"))->isVisible());
            click(doc, "KeepMyText");
            EXPECT_FALSE(barShown(doc));
        } else {
            // Brings text and file together again, so that the next row starts without a bar and
            // without changes.
            click(doc, "Reload");
            EXPECT_FALSE(barShown(doc));
            EXPECT_EQ(doc->editor()->bytes(), readBytes(path("page.htm")));
            EXPECT_FALSE(doc->editor()->isModified());
        }
    }
}

TEST_F(DiskChanges, BarSitsBetweenTheToolbarAndTheTextAndLeavesTheToolbarWhereItWas)
{
    const auto *toolbar = doc->findChild<QWidget *>(QStringLiteral("ToolBar1"));
    const QRect toolbarBefore = toolbar->geometry();
    writeBytes(path("page.htm"), "<p>theirs</p>\n");
    ASSERT_TRUE(waitForBar(doc));
    // Settles the layout now; otherwise the geometry read below could be that of before the bar
    // came.
    doc->layout()->activate();
    EXPECT_EQ(toolbar->geometry(), toolbarBefore);
    // QRect's bottom() is the last row inside the rectangle, so a widget directly beneath begins
    // one further down.
    EXPECT_EQ(bar(doc)->geometry().top(), toolbar->geometry().bottom() + 1);
    // The text sits in the window's splitter, beside where a preview opens.
    EXPECT_EQ(doc->editor()->mapTo(doc, QPoint(0, 0)).y(), bar(doc)->geometry().bottom() + 1);
}

TEST_F(DiskChanges, KeepMyTextKeepsItAndSaveAsksFirst)
{
    type(doc, QStringLiteral("ours "));
    writeBytes(path("page.htm"), "<p>theirs</p>\n");
    ASSERT_TRUE(waitForBar(doc));
    // Hides the bar but does not agree to overwriting the file: the save below still has to ask.
    click(doc, "KeepMyText");
    EXPECT_EQ(doc->editor()->bytes(), "ours <p>mine</p>\n");

    prompts.saveAnywayAnswers = {SaveAnyway::No};
    doc->Save1Click();
    EXPECT_EQ(prompts.saveAnywayAsked, QStringList{path("page.htm")});
    EXPECT_EQ(readBytes(path("page.htm")), "<p>theirs</p>\n");
    EXPECT_TRUE(doc->editor()->isModified());

    // After Yes the file on disk is the window's own text, so the save leaves the document
    // unmodified.
    prompts.saveAnywayAnswers = {SaveAnyway::Yes};
    doc->Save1Click();
    EXPECT_EQ(readBytes(path("page.htm")), "ours <p>mine</p>\n");
    EXPECT_FALSE(doc->editor()->isModified());

    // Saved over now: the next save asks nothing.
    type(doc, QStringLiteral("more "));
    doc->Save1Click();
    // Counts the two questions from before, the one refused and the one agreed to.
    EXPECT_EQ(prompts.saveAnywayAsked.size(), 2);
}

TEST_F(DiskChanges, OwnSaveShowsNoBarButTheOtherWindowOfTheFileDoes)
{
    TDocWindow *other = frame.createDocWindow();
    other->OpenFile(path("page.htm"));
    type(doc, QStringLiteral("ours "));
    doc->Save1Click();
    // Once the other window has noticed the save, this one has had its chance to take it for a
    // foreign change.
    ASSERT_TRUE(waitForBar(other));
    EXPECT_FALSE(barShown(doc));

    // The other window cannot silently save over it either.
    type(other, QStringLiteral("theirs "));
    prompts.saveAnywayAnswers = {SaveAnyway::No};
    other->Save1Click();
    EXPECT_EQ(prompts.saveAnywayAsked, QStringList{path("page.htm")});
    EXPECT_EQ(readBytes(path("page.htm")), "ours <p>mine</p>\n");
}

// A save in place (the page has a second name) killed halfway, in a process
// of its own: its text source kills it once the part past the old end is
// written.
void killSaveHalfway(const QString &file, const QByteArray &fresh)
{
    // SIGKILL ends the whole process, so the save has to run in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int asked = 0;
        saveFile(file, {fresh.size(), [&](const ByteSink &sink) {
                            // saveFile asks the source for the text more than once. The kill comes
                            // at the second request, before any of its bytes are handed over, so
                            // the new end is in the file and the old start is not yet overwritten.
                            if (++asked == 2)
                                ::raise(SIGKILL);
                            return sink(fresh.constData(), fresh.size());
                        }});
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Proves that the child died in the middle; had the save run through, it would have left by
    // _exit.
    ASSERT_TRUE(WIFSIGNALED(status));
}

// The start says what became of each cut-short save: put back, waiting for
// its file, or kept because the file changed since.
TEST_F(Recovery, TheStartSaysWhatBecameOfACutShortSave)
{
    QTemporaryDir pages;
    const QString file = pages.filePath(QStringLiteral("page.htm"));
    const QString moved = pages.filePath(QStringLiteral("moved.htm"));
    const struct {
        const char *name;
        // What happens to the page between the kill and the next start.
        std::function<void()> meanwhile;
        QString said;  // what the box says, up to the copy's path
    } rows[] = {
        {"left alone", [] {},
         QStringLiteral("The last save of %1 was cut short; the file was put back as it was before that save.").arg(file)},
        {"moved", [&] { ASSERT_TRUE(QFile::rename(file, moved)); },
         QStringLiteral("The last save of %1 was cut short, and the file is not there now").arg(file)},
        {"changed", [&] { writeBytes(file, "their page"); },
         QStringLiteral("The last save of %1 was cut short, and the file was changed since").arg(file)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Left over from the "moved" row, where the page was renamed to it.
        QFile::remove(moved);
        writeBytes(file, "<p>old</p>");
        // A hard link is the page's second name, and it is what makes the save write in place.
        // link fails if the name exists, so the link is removed at the end of each round.
        ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(pages.filePath(QStringLiteral("second.htm"))).constData()), 0);
        // The new text has 21 bytes and the old one 10, so there is a part past the old end to
        // write first.
        killSaveHalfway(file, "<p>new and longer</p>");
        row.meanwhile();
        prompts.errors.clear();

        repairInterruptedSavesAtStart();
        ASSERT_EQ(prompts.errors.size(), 1) << prompts.errors.join(u'|').toStdString();
        EXPECT_TRUE(prompts.errors[0].startsWith(row.said)) << prompts.errors[0].toStdString();
        // A page that was put back needs no copy kept, so just the other two rows name one.
        if (std::string(row.name) != "left alone") {
            // Takes the word after " kept in " as the path. This works because the path holds no
            // space.
            QString copy = prompts.errors[0].section(QStringLiteral(" kept in "), 1).section(u' ', 0, 0);
            if (copy.endsWith(u'.'))
                copy.chop(1);  // the message's full stop
            EXPECT_TRUE(QFileInfo::exists(copy)) << copy.toStdString();
        }
        QFile::remove(pages.filePath(QStringLiteral("second.htm")));
        // A copy kept from this round would otherwise still be there for the next one to find.
        QDir(recoveryFolderPath()).removeRecursively();
    }
}

} // namespace
