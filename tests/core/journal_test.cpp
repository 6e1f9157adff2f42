#include "journal.h"
#include "posixfile.h"
#include "testsupport.h"
#include "textbuffer.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each position counts in the text as the edits before it left it, so a list of these only makes
// sense in order.
struct Edit {
    qsizetype position;
    qsizetype removed;
    QByteArray inserted;
};

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(state_.isValid());
        previous_ = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(state_.path()));
    }
    void TearDown() override { qputenv("XDG_STATE_HOME", previous_); }

    QString folder() const { return recoveryFolderPath(); }
    QStringList journals() const
    {
        return QDir(folder()).entryList({QStringLiteral("journal-*.orvane")}, QDir::Files | QDir::System);
    }
    QString onlyJournal() const
    {
        const QStringList names = journals();
        // An ASSERT could not be used here, as it returns without a value. A wrong count is
        // reported and the test goes on with the first name or an empty path.
        EXPECT_EQ(names.size(), 1);
        return names.isEmpty() ? QString() : folder() + u'/' + names.first();
    }

    // Runs `work` in a process that dies without cleaning up, as a killed
    // program does: `work` ends it with _exit, its journals still open.
    static void inDeadProgram(const std::function<void()> &work)
    {
        // The child works on a copy of the memory: it can read what the caller captured, but the
        // parent learns of the outcome through the files and the exit status.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            work();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The ASSERT leaves only this helper, so the calling test still runs on after a failure.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Leaves the journal of an untitled document with these edits behind.
    static void leaveJournal(const QByteArray &base, const std::vector<Edit> &edits, const JournalInfo &info = {})
    {
        inDeadProgram([&] {
            const auto journal = Journal::fromBytes(info, base);
            for (const Edit &edit : edits)
                journal->record(edit.position, edit.removed, edit.inserted);
            journal->flush();
            ::_exit(journal->hasFailed() ? 1 : 0);
        });
    }

    QTemporaryDir state_;
    QByteArray previous_;
};

// Reads the journal's text back as a start does.
bool replayed(OrphanJournal &orphan)
{
    return orphan.replay(largestOpenableFile()).status == ReplayStatus::Replayed;
}

// Over "Hello\nworld" the first edit gives "Helloabc\nworld" and the second swaps H for X, so
// position 8 in the third is right before the break.
const std::vector<Edit> kThreeEdits = {{5, 0, "abc"}, {0, 1, "X"}, {8, 0, "tail"}};
// "Hello\nworld" after each of the three edits, as a file holds it.
const QByteArray kAfterOne = "Helloabc\r\nworld";
const QByteArray kAfterTwo = "Xelloabc\r\nworld";
const QByteArray kAfterThree = "Xelloabctail\r\nworld";

TEST_F(JournalTest, ReplaysEveryEditOverTheBase)
{
    leaveJournal("Hello\r\nworld", kThreeEdits);
    std::vector<OrphanJournal> found = orphanJournals();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(replayed(found[0]));
    EXPECT_EQ(found[0].fileBytes, kAfterThree);
    EXPECT_TRUE(found[0].info.path.isEmpty());
    EXPECT_EQ(found[0].info.lineBreaks, LineBreaks::CrLf);
    EXPECT_EQ(QFileInfo(onlyJournal()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    found[0].discard();
    EXPECT_TRUE(journals().isEmpty());
}

// The edits are positions in the store's UTF-8, the base the file's own
// bytes: the base is read again in the encoding the journal names, even one
// the bytes do not declare.
TEST_F(JournalTest, ConvertedDocumentIsRecoveredInItsEncoding)
{
    JournalInfo info;
    info.encoding = Encoding::Utf8;
    info.fileEncoding = "Shift_JIS";
    // "<p>日本</p>" in Shift_JIS; "語" typed after "<p>".
    leaveJournal("<p>\x93\xfa\x96\x7b</p>\n", {{3, 0, "\xe8\xaa\x9e"}}, info);
    std::vector<OrphanJournal> found = orphanJournals();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].info.fileEncoding, "Shift_JIS");
    EXPECT_EQ(found[0].info.encoding, Encoding::Utf8);
    ASSERT_TRUE(replayed(found[0]));
    EXPECT_EQ(found[0].fileBytes, "<p>\x8c\xea\x93\xfa\x96\x7b</p>\n");
    found[0].discard();
}

TEST_F(JournalTest, DamagedTailIsDroppedAndWhatCameBeforeKept)
{
    // Each record of kThreeEdits is 25 + inserted + 4 bytes; the last is 33.
    const struct {
        const char *name;
        std::function<void(QByteArray &)> damage;
        QByteArray expected;
    } cases[] = {
        { "torn last record", [](QByteArray& bytes) { bytes.chop(3); }, kAfterTwo },
        { "only the last record's first byte", [](QByteArray& bytes) { bytes.chop(32); }, kAfterTwo },
        { "bad checksum on the last record", [](QByteArray& bytes) { bytes[bytes.size() - 6] ^= 0x20; }, kAfterTwo },
        { "bad checksum on the middle record", [](QByteArray& bytes) { bytes[bytes.size() - 33 - 6] ^= 0x01; },
            kAfterOne },
        { "garbage after the last record", [](QByteArray& bytes) { bytes.append("E\x01\x02", 3); }, kAfterThree },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        leaveJournal("Hello\r\nworld", kThreeEdits);
        const QString path = onlyJournal();
        QByteArray bytes = readBytes(path);
        row.damage(bytes);
        writeBytes(path, bytes);
        std::vector<OrphanJournal> found = orphanJournals();
        ASSERT_EQ(found.size(), 1u);
        ASSERT_TRUE(replayed(found[0]));
        EXPECT_EQ(found[0].fileBytes, row.expected);
        found[0].discard();
    }
}

// Sizes a header or record states beyond what memory allows or the file
// holds: nothing is read whole, the start never fails on it.
TEST_F(JournalTest, LimitBoundsWhatAReplayReads)
{
    leaveJournal("Hello\r\nworld", kThreeEdits);
    const QString path = onlyJournal();
    const QByteArray whole = readBytes(path);
    // The base is 12 bytes; the records make it 19 bytes as a file holds it,
    // and replaying them needs the text twice.
    const struct {
        const char *name;
        std::function<void(QByteArray &)> change;
        qint64 limit;
        ReplayStatus status;
        QByteArray text;
    } rows[] = {
        {"plenty of room", {}, 1 << 20, ReplayStatus::Replayed, kAfterThree},
        {"base alone, at the limit", [](QByteArray &bytes) { bytes.truncate(bytes.indexOf("base 12\n") + 8 + 12); },
         12, ReplayStatus::Replayed, "Hello\r\nworld"},
        {"base alone, one byte over", [](QByteArray &bytes) { bytes.truncate(bytes.indexOf("base 12\n") + 8 + 12); },
         11, ReplayStatus::TooLarge, {}},
        {"records, room for the text once only", {}, 30, ReplayStatus::TooLarge, {}},
        {"a record's length past the end of the file",
         [](QByteArray &bytes) { bytes[bytes.size() - 33 + 17 + 6] = '\x7f'; }, 1 << 20, ReplayStatus::Replayed,
         kAfterTwo},
        {"a record's length past any memory, inside the file",
         [](QByteArray &bytes) {
             bytes[bytes.size() - 33 + 17 + 2] = '\x01';
             bytes.append(QByteArray(70000, '\0'));
         },
         1 << 16, ReplayStatus::TooLarge, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray bytes = whole;
        if (row.change)
            row.change(bytes);
        writeBytes(path, bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const JournalHeader header = readJournalHeader(file.handle());
        ASSERT_EQ(header.status, JournalHeader::Status::Read);
        const JournalReplay replay = replayJournal(file.handle(), header, row.limit);
        EXPECT_EQ(replay.status, row.status);
        EXPECT_EQ(replay.fileBytes, row.text);
    }
}

// Lengths a header states are compared with what is there, never added to:
// one near the largest number is a damaged header, not an overflow.
TEST_F(JournalTest, HeaderWithLengthsPastAnyFileIsDamaged)
{
    leaveJournal("Hello", {});
    const QString path = onlyJournal();
    const QByteArray whole = readBytes(path);
    const QByteArray path0 = "path 0\n\n";
    ASSERT_TRUE(whole.contains(path0));
    for (const QByteArray &length : {QByteArray("9223372036854775800"), QByteArray("9223372036854775807"),
                                     QByteArray("9223372036854775808"), QByteArray("-1")}) {
        SCOPED_TRACE(length.toStdString());
        QByteArray bytes = whole;
        bytes.replace(path0, "path " + length + "\n/site/page.htm\n");
        writeBytes(path, bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(readJournalHeader(file.handle()).status, JournalHeader::Status::Damaged);
    }
}

// Real sparse files of tens of gigabytes, as a failing disk or another program
// may leave them: the scan reads their headers only, a base too large is
// never read, and a tail of nothing but holes is a torn tail.
TEST_F(JournalTest, HugeSparseJournalsAreNeverReadWhole)
{
    const qint64 limit = largestOpenableFile();
    const qint64 huge = std::max<qint64>(limit * 2 + 1, qint64(64) << 30);
    const struct {
        const char *name;
        bool hugeBase;  // else a huge tail of holes after the records
        ReplayStatus status;
    } rows[] = {
        {"base", true, ReplayStatus::TooLarge},
        {"tail", false, ReplayStatus::Replayed},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        leaveJournal("Hello\r\nworld", kThreeEdits);
        const QString path = onlyJournal();
        QByteArray bytes = readBytes(path);
        const qint64 records = bytes.size();
        if (row.hugeBase) {
            bytes.truncate(bytes.indexOf("base 12\n"));
            bytes.append("base " + QByteArray::number(huge) + '\n');
        }
        writeBytes(path, bytes);
        QFile file(path);
        ASSERT_TRUE(file.resize(row.hugeBase ? bytes.size() + huge : records + huge));

        std::vector<OrphanJournal> found = orphanJournals();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].baseSize(), row.hugeBase ? huge : 12);
        EXPECT_EQ(found[0].replay(limit).status, row.status);
        if (row.hugeBase) {
            const QString kept = found[0].setAside();
            EXPECT_EQ(QFileInfo(kept).size(), bytes.size() + huge);
            EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(QStringLiteral("set-aside-journal-")));
            EXPECT_TRUE(orphanJournals().empty());
            QFile::remove(kept);
        } else {
            EXPECT_EQ(found[0].fileBytes, kAfterThree);
            // Taken over, the journal loses the holes and keeps its records.
            const auto adopted = Journal::adopt(std::move(found[0]));
            ASSERT_FALSE(adopted->hasFailed());
            EXPECT_EQ(QFileInfo(path).size(), records);
        }
    }
    EXPECT_TRUE(journals().isEmpty());
}

// A journal taken over before its records were read would be cut where
// nothing is known to end: it stays for the next start instead.
TEST_F(JournalTest, JournalNotReadIsNotTakenOver)
{
    leaveJournal("Hello\r\nworld", kThreeEdits);
    const qint64 size = QFileInfo(onlyJournal()).size();
    std::vector<OrphanJournal> found = orphanJournals();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(Journal::adopt(std::move(found[0]))->hasFailed());
    EXPECT_EQ(QFileInfo(onlyJournal()).size(), size);
    found = orphanJournals();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(replayed(found[0]));
    EXPECT_EQ(found[0].fileBytes, kAfterThree);
}

TEST_F(JournalTest, JournalOfAnotherVersionIsLeftAlone)
{
    leaveJournal("Hello", kThreeEdits);
    const QString path = onlyJournal();
    QByteArray bytes = readBytes(path);
    // Both strings have the same length, so the version is the only thing that differs.
    bytes.replace("orvane-html journal 1\n", "orvane-html journal 2\n");
    writeBytes(path, bytes);
    EXPECT_TRUE(orphanJournals().empty());
    EXPECT_EQ(journals().size(), 1);
}

TEST_F(JournalTest, JournalCutShortInItsBaseIsRemoved)
{
    leaveJournal(QByteArray(1000, 'a'), kThreeEdits);
    const QString path = onlyJournal();
    QByteArray bytes = readBytes(path);
    // The records take 32, 30 and 33 bytes, 95 together, so cutting 500 also takes 405 of the
    // base's 1000. Without a whole base there is nothing to replay the edits over.
    bytes.chop(500);
    writeBytes(path, bytes);
    EXPECT_TRUE(orphanJournals().empty());
    EXPECT_TRUE(journals().isEmpty());
}

TEST_F(JournalTest, JournalOfARunningProgramIsNeverTaken)
{
    const auto live = Journal::fromBytes(JournalInfo{}, "Hello");
    live->record(0, 0, "x");
    live->flush();
    ASSERT_FALSE(live->hasFailed());
    EXPECT_TRUE(orphanJournals().empty());

    // Adopted by this program, a dead one's journal is not offered again.
    leaveJournal("Hello\r\nworld", kThreeEdits);
    std::vector<OrphanJournal> found = orphanJournals();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(replayed(found[0]));
    const auto adopted = Journal::adopt(std::move(found[0]));
    ASSERT_FALSE(adopted->hasFailed());
    EXPECT_TRUE(orphanJournals().empty());
    EXPECT_EQ(journals().size(), 2);
}

TEST_F(JournalTest, AdoptedJournalKeepsItsEditsAndTakesNewOnes)
{
    leaveJournal("Hello\r\nworld", kThreeEdits);
    {
        // A torn tail left by the first crash goes before new records follow.
        const QString path = onlyJournal();
        QByteArray bytes = readBytes(path);
        bytes.chop(3);
        writeBytes(path, bytes);
    }
    inDeadProgram([] {
        std::vector<OrphanJournal> found = orphanJournals();
        if (found.size() != 1 || !replayed(found[0]))
            ::_exit(1);
        const auto journal = Journal::adopt(std::move(found[0]));
        journal->record(0, 0, ">");
        journal->flush();
        ::_exit(journal->hasFailed() ? 1 : 0);
    });
    std::vector<OrphanJournal> found = orphanJournals();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(replayed(found[0]));
    EXPECT_EQ(found[0].fileBytes, ">" + kAfterTwo);
}

TEST_F(JournalTest, BaseIsCopiedFromTheFileItWasLoadedFrom)
{
    const QString document = state_.path() + QStringLiteral("/page.htm");
    writeBytes(document, "one\ntwo\n");
    JournalInfo info;
    info.path = document;
    info.lineBreaks = LineBreaks::Lf;
    info.file = fileIdentity(document);
    inDeadProgram([&] {
        const auto journal = Journal::fromFile(info);
        journal->record(4, 3, "2");
        journal->flush();
        ::_exit(journal->hasFailed() ? 1 : 0);
    });
    std::vector<OrphanJournal> found = orphanJournals();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(replayed(found[0]));
    EXPECT_EQ(found[0].fileBytes, "one\n2\n");
    EXPECT_EQ(found[0].info.path, document);
    EXPECT_EQ(found[0].info.lineBreaks, LineBreaks::Lf);
    EXPECT_TRUE(found[0].info.file == info.file);
    found[0].discard();

    // Changed by another program since it was loaded: not the document's base.
    writeBytes(document, "other bytes\n");
    const auto stale = Journal::fromFile(info);
    stale->flush();
    EXPECT_TRUE(stale->hasFailed());
    EXPECT_TRUE(stale->baseNotCopied());
}

// A file that can no longer be read (made mode 000 after it was opened) is
// no fault of the journal's: the journal fails as the file's, naming it, so
// that its keeper begins again from the text in memory. As this process's
// user (root runs the tests without its power over permissions) and as
// another user in a process of its own.
TEST_F(JournalTest, UnreadableFileFailsAsTheFilesNotTheJournals)
{
    constexpr uid_t other = 23458;
    const struct {
        const char *name;
        bool asOther;
    } rows[] = {{"this user", false}, {"another user", true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.asOther && ::geteuid() != 0) {
            std::printf("skipped \"%s\": only root may act as another user\n", row.name);
            continue;
        }
        const QString home = state_.path() + u'/' + QString::fromLatin1(row.name).replace(u' ', u'-');
        ASSERT_TRUE(QDir().mkpath(home));
        const QString document = home + QStringLiteral("/page.htm");
        writeBytes(document, "<p>loaded</p>\n");
        if (row.asOther) {
            // Theirs, and reachable by them.
            ASSERT_EQ(::chmod(QFile::encodeName(state_.path()).constData(), 0755), 0);
            ASSERT_EQ(std::system(("chown -R " + QByteArray::number(other) + " '" + QFile::encodeName(home) + "'")
                                      .constData()),
                      0);
        }
        const auto check = [&] {
            qputenv("XDG_STATE_HOME", QFile::encodeName(home));
            JournalInfo info;
            info.path = document;
            info.file = fileIdentity(document);
            if (::chmod(QFile::encodeName(document).constData(), 0) != 0)
                return 2;
            const auto journal = Journal::fromFile(info);
            journal->flush();
            const JournalFailure failure = journal->failure();
            const bool ok = journal->hasFailed() && journal->baseNotCopied() && failure.file == document
                && failure.reason == systemReason(EACCES);
            return ok ? 0 : 1;
        };
        if (row.asOther) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(other) == 0 && ::setuid(other) == 0;
                ::_exit(dropped ? check() : 3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else {
            EXPECT_EQ(check(), 0);
        }
        qputenv("XDG_STATE_HOME", QFile::encodeName(state_.path()));
        // Nothing of the failed journal is left.
        EXPECT_TRUE(QDir(home + QStringLiteral("/orvane-html/recovery")).entryList(QDir::Files).isEmpty());
        if (row.asOther)
            std::system(("chown -R 0:0 '" + QFile::encodeName(home) + "'").constData());
    }
}

TEST_F(JournalTest, UnsafeFolderTakesNoJournalAndOffersNone)
{
    leaveJournal("Hello", kThreeEdits);
    const QByteArray recovery = QFile::encodeName(folder());
    const QString elsewhere = state_.path() + QStringLiteral("/elsewhere");
    const struct {
        const char *name;
        std::function<bool()> plant;
        bool needsRoot;  // only root can give a folder away
    } cases[] = {
        {"a link planted at the folder",
         [&] {
             // The real folder moves aside and a link takes its name, so the path still leads to
             // the same journal.
             return QDir().rename(folder(), elsewhere) && QFile::link(elsewhere, folder());
         },
         false},
        {"another user's folder", [&] { return ::chown(recovery.constData(), 65534, gid_t(-1)) == 0; }, true},
        {"a folder others may write", [&] { return ::chmod(recovery.constData(), 0777) == 0; }, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        if (!row.plant()) {
            // A row that needs root is passed over for other users; any other failure to set up is
            // reported, as the row would test nothing.
            if (!row.needsRoot || ::geteuid() == 0)
                ADD_FAILURE() << "cannot plant it here";
            continue;
        }
        EXPECT_TRUE(orphanJournals().empty());
        const auto journal = Journal::fromBytes(JournalInfo{}, "text");
        EXPECT_TRUE(journal->hasFailed());
        // Put the folder back as it was.
        if (QFileInfo(folder()).isSymLink()) {
            // Removes the link and not the folder it leads to, which frees the name for the
            // rename.
            QFile::remove(folder());
            QDir().rename(elsewhere, folder());
        }
        ASSERT_EQ(::chown(recovery.constData(), ::geteuid(), gid_t(-1)), 0);
        ASSERT_EQ(::chmod(recovery.constData(), 0700), 0);
        // The journal left at the start is found again, so refusing the folder did not empty it.
        EXPECT_EQ(orphanJournals().size(), 1u);
    }
}

TEST_F(JournalTest, AnotherUsersJournalIsNotOffered)
{
    leaveJournal("Hello", kThreeEdits);
    // For user 65534 the chown would change nothing and the journal would still be the user's own,
    // so that case is skipped like a refused chown.
    if (::geteuid() == 65534 || ::chown(QFile::encodeName(onlyJournal()).constData(), 65534, gid_t(-1)) != 0)
        GTEST_SKIP() << "cannot give a file to another user here";
    EXPECT_TRUE(orphanJournals().empty());
}

// The page the rebase tests begin with, and the edits they make: one long
// insertion at the end, big enough for the records to outgrow the base, then
// short lines at the start, numbered from 2.
QByteArray rebasedPage()
{
    QByteArray page;
    while (page.size() < 6 * 1024 * 1024)
        page += "<p>The quick brown fox jumps over the lazy dog.</p>\r\n";
    return page;
}

QByteArray longInsertion()
{
    return QByteArray(5 * 1024 * 1024, 'L') + '\n';
}

QByteArray numberedLine(int edit)
{
    return "edit " + QByteArray::number(edit) + '\n';
}

// The page after the first `edits` edits, as a file holds it.
QByteArray rebasedText(int edits)
{
    TextBuffer text;
    text.load(rebasedPage());
    if (edits >= 1)
        text.replace(text.size(), 0, longInsertion());
    for (int edit = 2; edit <= edits; ++edit)
        text.replace(0, 0, numberedLine(edit));
    return text.fileBytes();
}

// Edits made while the journal copies a long file as its base, at once and
// in a stream, come back byte for byte over that base once it is whole.
TEST_F(JournalTest, EditsMadeDuringTheFirstCopyComeBackOverIt)
{
    const QString document = state_.path() + QStringLiteral("/long.htm");
    QByteArray page;
    while (page.size() < 48 * 1024 * 1024)
        page += "<p>The quick brown fox jumps over the lazy dog.</p>\r\n";
    writeBytes(document, page);
    JournalInfo info;
    info.path = document;
    info.file = fileIdentity(document);
    TextBuffer expected;
    expected.load(page);
    for (int edit = 2; edit <= 200; ++edit)
        expected.replace(edit % 2 == 0 ? 0 : expected.size(), 0, numberedLine(edit));
    inDeadProgram([&] {
        TextBuffer text;
        text.load(page);
        const auto journal = Journal::fromFile(info);
        for (int edit = 2; edit <= 200; ++edit) {
            const qsizetype at = edit % 2 == 0 ? 0 : text.size();
            text.replace(at, 0, numberedLine(edit));
            journal->record(at, 0, numberedLine(edit));
        }
        journal->flush();
        ::_exit(journal->hasFailed() ? 1 : 0);
    });
    std::vector<OrphanJournal> found = orphanJournals();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].baseSize(), 0);
    ASSERT_TRUE(replayed(found[0]));
    EXPECT_TRUE(found[0].fileBytes == expected.fileBytes());
}

// Once the records outgrow the base, a new base from the text as it is takes
// the journal's place: the file is about the text's size, and it replays to
// the text, the edits made while the base was written included.
TEST_F(JournalTest, ARebaseLeavesAJournalOfAboutTheTextsSize)
{
    constexpr int kEdits = 60;
    inDeadProgram([] {
        TextBuffer text;
        text.load(rebasedPage());
        const auto journal = Journal::fromBytes(JournalInfo{}, rebasedPage());
        const bool wantedBefore = journal->wantsRebase();
        text.replace(text.size(), 0, longInsertion());
        journal->record(text.size() - longInsertion().size(), 0, longInsertion());
        if (wantedBefore || !journal->wantsRebase())
            ::_exit(2);
        journal->rebase(text);
        for (int edit = 2; edit <= kEdits; ++edit) {
            text.replace(0, 0, numberedLine(edit));
            journal->record(0, 0, numberedLine(edit));
        }
        journal->flush();
        ::_exit(journal->hasFailed() || journal->wantsRebase() ? 1 : 0);
    });
    EXPECT_LT(QFileInfo(onlyJournal()).size(), rebasedText(kEdits).size() + 4096);
    EXPECT_TRUE(QDir(folder()).entryList({QStringLiteral("rebase-*")}).isEmpty());
    std::vector<OrphanJournal> found = orphanJournals();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(replayed(found[0]));
    EXPECT_TRUE(found[0].fileBytes == rebasedText(kEdits));
}

// A page the store converts (Shift_JIS, held as UTF-8) is rebased in its own
// encoding: the new base is the file's bytes, and the records after it
// positions in the store, as before the rebase.
TEST_F(JournalTest, ARebaseOfAConvertedPageKeepsItsEncoding)
{
    QByteArray page;
    while (page.size() < 6 * 1024 * 1024)
        page += "<p>\x93\xfa\x96\x7b</p>\r\n";
    TextBuffer expected;
    expected.load(page, "Shift_JIS");
    ASSERT_EQ(expected.encoding(), Encoding::Utf8);
    expected.replace(expected.size(), 0, longInsertion());
    expected.replace(3, 0, "\xe8\xaa\x9e");
    inDeadProgram([&] {
        TextBuffer text;
        text.load(page, "Shift_JIS");
        JournalInfo info;
        info.encoding = text.encoding();
        info.fileEncoding = text.fileEncoding();
        const auto journal = Journal::fromBytes(info, page);
        text.replace(text.size(), 0, longInsertion());
        journal->record(text.size() - longInsertion().size(), 0, longInsertion());
        journal->rebase(text);
        text.replace(3, 0, "\xe8\xaa\x9e");
        journal->record(3, 0, "\xe8\xaa\x9e");
        journal->flush();
        ::_exit(journal->hasFailed() ? 1 : 0);
    });
    std::vector<OrphanJournal> found = orphanJournals();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].info.fileEncoding, "Shift_JIS");
    EXPECT_EQ(found[0].baseSize(), expected.fileSize() - 2);
    ASSERT_TRUE(replayed(found[0]));
    EXPECT_TRUE(found[0].fileBytes == expected.fileBytes());
}

// A program killed (SIGKILL) at each moment of a rebase, with edits still
// coming and each few made durable: the start finds one journal, removes
// the half-made base, and gets back the text after every edit made durable,
// or after some later one; never a text that never was.
TEST_F(JournalTest, KilledAtEachMomentOfARebaseTheJournalKeepsEveryDurableEdit)
{
    enum class Moment { BeforeIt, Created, HalfWritten, BaseWritten, Renamed, EditsAfter };
    const struct {
        const char *name;
        Moment moment;
    } rows[] = {
        {"before it begins", Moment::BeforeIt},
        {"its file just made", Moment::Created},
        {"half of its base written", Moment::HalfWritten},
        {"its base written, not yet in place", Moment::BaseWritten},
        {"just put in place", Moment::Renamed},
        {"edits made after it", Moment::EditsAfter},
    };
    const qint64 newBaseSize = rebasedText(1).size();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(reports[0]);
            TextBuffer text;
            text.load(rebasedPage());
            const auto journal = Journal::fromBytes(JournalInfo{}, rebasedPage());
            const auto report = [&](int durable) {
                if (::write(reports[1], &durable, sizeof durable) != sizeof durable)
                    ::_exit(3);
            };
            text.replace(text.size(), 0, longInsertion());
            journal->record(text.size() - longInsertion().size(), 0, longInsertion());
            journal->flush();
            report(1);
            journal->rebase(text);
            for (int edit = 2;; ++edit) {
                text.replace(0, 0, numberedLine(edit));
                journal->record(0, 0, numberedLine(edit));
                if (edit % 8 == 0) {
                    journal->flush();
                    if (journal->hasFailed())
                        ::_exit(1);
                    report(edit);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        ::close(reports[1]);
        int durable = 0;
        ASSERT_EQ(::read(reports[0], &durable, sizeof durable), qint64(sizeof durable));
        const QString journal = onlyJournal();
        struct stat first {};
        ASSERT_EQ(::stat(QFile::encodeName(journal).constData(), &first), 0);
        const qint64 inodeBefore = qint64(first.st_ino);
        const auto rebaseSize = [&]() -> qint64 {
            const QStringList names = QDir(folder()).entryList({QStringLiteral("rebase-*")}, QDir::Files);
            return names.isEmpty() ? -1 : QFileInfo(folder() + u'/' + names.first()).size();
        };
        const auto renamed = [&] {
            struct stat info {};
            return ::stat(QFile::encodeName(journal).constData(), &info) == 0 && qint64(info.st_ino) != inodeBefore;
        };
        const auto reached = [&] {
            switch (row.moment) {
            case Moment::BeforeIt:
                return true;
            case Moment::Created:
                return rebaseSize() >= 0;
            case Moment::HalfWritten:
                return rebaseSize() >= newBaseSize / 2;
            case Moment::BaseWritten:
                return rebaseSize() >= newBaseSize || renamed();
            case Moment::Renamed:
            case Moment::EditsAfter:
                return renamed();
            }
            return false;
        };
        const auto start = std::chrono::steady_clock::now();
        bool hit = false;
        while (!(hit = reached()) && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        }
        if (row.moment == Moment::EditsAfter)
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        for (int read = 0; ::read(reports[0], &read, sizeof read) == qint64(sizeof read);)
            durable = read;
        ::close(reports[0]);
        ASSERT_TRUE(hit) << "the moment never came";

        std::vector<OrphanJournal> found = orphanJournals();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(QDir(folder()).entryList({QStringLiteral("rebase-*")}).isEmpty()) << "the half-made base stays";
        ASSERT_TRUE(replayed(found[0]));
        const QByteArray &text = found[0].fileBytes;
        int edits = 1;
        if (text.startsWith("edit "))
            edits = text.mid(5, text.indexOf('\r') - 5).toInt();
        EXPECT_GE(edits, durable) << "an edit made durable was lost";
        EXPECT_TRUE(text == rebasedText(edits)) << "the text is not the one after " << edits << " edits";
        if (row.moment == Moment::EditsAfter)
            EXPECT_LT(QFileInfo(found[0].path()).size(), newBaseSize + 64 * 1024) << "still the old journal";
        found[0].discard();
        EXPECT_TRUE(journals().isEmpty());
    }
}

TEST_F(JournalTest, DestroyingTheJournalRemovesIt)
{
    {
        // The inner block destroys the journal in the normal way, where the other tests leave by
        // _exit.
        const auto journal = Journal::fromBytes(JournalInfo{}, QByteArray(3 << 20, 'x'));
        journal->record(0, 0, "a");
        journal->flush();
        EXPECT_EQ(journals().size(), 1);
    }
    EXPECT_TRUE(journals().isEmpty());
}

} // namespace
