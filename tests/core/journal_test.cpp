#include "journal.h"
#include "testsupport.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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
        EXPECT_EQ(names.size(), 1);
        return names.isEmpty() ? QString() : folder() + u'/' + names.first();
    }

    // Runs `work` in a process that dies without cleaning up, as a killed
    // program does: `work` ends it with _exit, its journals still open.
    static void inDeadProgram(const std::function<void()> &work)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            work();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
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
        EXPECT_EQ(found[0].fileBytes, row.expected);
        found[0].discard();
    }
}

TEST_F(JournalTest, JournalOfAnotherVersionIsLeftAlone)
{
    leaveJournal("Hello", kThreeEdits);
    const QString path = onlyJournal();
    QByteArray bytes = readBytes(path);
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
        if (found.size() != 1)
            ::_exit(1);
        const auto journal = Journal::adopt(std::move(found[0]));
        journal->record(0, 0, ">");
        journal->flush();
        ::_exit(journal->hasFailed() ? 1 : 0);
    });
    std::vector<OrphanJournal> found = orphanJournals();
    ASSERT_EQ(found.size(), 1u);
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
    EXPECT_TRUE(stale->baseChanged());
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
             return QDir().rename(folder(), elsewhere) && QFile::link(elsewhere, folder());
         },
         false},
        {"another user's folder", [&] { return ::chown(recovery.constData(), 65534, gid_t(-1)) == 0; }, true},
        {"a folder others may write", [&] { return ::chmod(recovery.constData(), 0777) == 0; }, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        if (!row.plant()) {
            if (!row.needsRoot || ::geteuid() == 0)
                ADD_FAILURE() << "cannot plant it here";
            continue;
        }
        EXPECT_TRUE(orphanJournals().empty());
        const auto journal = Journal::fromBytes(JournalInfo{}, "text");
        EXPECT_TRUE(journal->hasFailed());
        // Put the folder back as it was.
        if (QFileInfo(folder()).isSymLink()) {
            QFile::remove(folder());
            QDir().rename(elsewhere, folder());
        }
        ASSERT_EQ(::chown(recovery.constData(), ::geteuid(), gid_t(-1)), 0);
        ASSERT_EQ(::chmod(recovery.constData(), 0700), 0);
        EXPECT_EQ(orphanJournals().size(), 1u);
    }
}

TEST_F(JournalTest, AnotherUsersJournalIsNotOffered)
{
    leaveJournal("Hello", kThreeEdits);
    if (::geteuid() == 65534 || ::chown(QFile::encodeName(onlyJournal()).constData(), 65534, gid_t(-1)) != 0)
        GTEST_SKIP() << "cannot give a file to another user here";
    EXPECT_TRUE(orphanJournals().empty());
}

TEST_F(JournalTest, DestroyingTheJournalRemovesIt)
{
    {
        const auto journal = Journal::fromBytes(JournalInfo{}, QByteArray(3 << 20, 'x'));
        journal->record(0, 0, "a");
        journal->flush();
        EXPECT_EQ(journals().size(), 1);
    }
    EXPECT_TRUE(journals().isEmpty());
}

} // namespace
