// The file system failing under the real document window and frame: each case
// checks the error box the user sees, that the text in the editor is kept
// (still modified when it was not saved) and that the file on disk is either
// the old one, intact, or exactly the text.
#include "application.h"
#include "documenttext.h"
#include "editor.h"
#include "framefixture.h"
#include "journal.h"
#include "messages.h"
#include "smallfilesystem.h"
#include "tdocwindow.h"
#include "testsupport.h"
#include "textbuffer.h"
#include "textfile.h"
#include "tmainframe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "editorview.h"
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern bool gPrivateMounts;

namespace {

QString cannotOpen(const QString &path)
{
    return QStringLiteral("Cannot open file ") + path + u'.';
}

QString cannotCreate(const QString &path)
{
    return QStringLiteral("Cannot create file ") + path + u'.';
}

const QString kFailedToSave = QStringLiteral("Failed to Save Stream.");

// What the error box says under its text for errno `error`.
QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

bool isSymLink(const QString &path)
{
    struct stat info {};
    return ::lstat(nativeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The names in `folder` as the system has them, sorted.
QList<QByteArray> namesIn(const QString &folder)
{
    QList<QByteArray> names;
    if (DIR *entries = ::opendir(nativeName(folder).constData())) {
        while (const dirent *entry = ::readdir(entries)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.append(entry->d_name);
        }
        ::closedir(entries);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(nativeName(path).constData(), mode), 0) << path.toStdString();
}

// A page big enough to need several blocks of any file system.
QByteArray bigPage(int kilobytes)
{
    QByteArray page = "<html>\r\n";
    while (page.size() < kilobytes * 1024)
        page += "<p>The quick brown fox jumps over the lazy dog.</p>\r\n";
    return page + "</html>\r\n";
}

class Faults : public FrameFixture {
protected:
    void type(const QString &text) { QTest::keyClicks(view(), text); }
    // Runs a command as the program does: a failure goes to the error box.
    void run(const std::function<void()> &command) { guardedCall(command); }
    void open(const QString &file) { run([&] { doc->OpenFile(file); }); }
    void save() { run([&] { doc->Save1Click(); }); }
    // Opens `file`, which must load, and types into it.
    void openAndEdit(const QString &file, const QString &typed)
    {
        open(file);
        ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(u'|').toStdString();
        type(typed);
        ASSERT_TRUE(doc->editor()->isModified());
    }
    QByteArray text() const { return doc->editor()->bytes(); }
    bool modified() const { return doc->editor()->isModified(); }
    void roundTripUnder(const QByteArray &fileName);
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// The largest file this process may write, for one test; writing past it
// fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// Sizes around the write buffers of the layers below: a page smaller than one
// buffer must fail as loudly as a large one.
TEST_F(Faults, DiskFillsDuringSave)
{
    const QString small = path("small");
    const SmallFileSystem fileSystem(small, "1m", gPrivateMounts);
    if (!fileSystem.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here; DiskLimitDuringSave covers the write failure";

    const QString page = small + QStringLiteral("/page.htm");
    for (const int kilobytes : {1, 12, 16, 700}) {
        SCOPED_TRACE(kilobytes);
        writeBytes(page, "old page\r\n");
        doc = frame.createDocWindow();
        prompts.errors.clear();
        openAndEdit(page, QStringLiteral("typed"));
        doc->editor()->setBytes(bigPage(kilobytes).left(kilobytes * 1000));
        type(QStringLiteral("!"));
        const QByteArray edited = text();
        fileSystem.fill();

        save();
        EXPECT_EQ(prompts.errors, QStringList{kFailedToSave});
        EXPECT_EQ(prompts.lastReason, reason(ENOSPC));
        EXPECT_TRUE(modified());
        EXPECT_EQ(text(), edited);
        EXPECT_EQ(readBytes(page), "old page\r\n");
        EXPECT_EQ(filesIn(small), QStringList({QStringLiteral("filler"), QStringLiteral("page.htm")}));

        // Room again: the same text is saved whole.
        prompts.errors.clear();
        ASSERT_TRUE(QFile::remove(fileSystem.filler()));
        save();
        EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(u'|').toStdString();
        EXPECT_FALSE(modified());
        EXPECT_EQ(readBytes(page), edited);
    }
}

// With a second name the page is rewritten in place, and a failure puts its
// old bytes back: the next save must not take that for another program's
// change and ask about it.
TEST_F(Faults, DiskLimitDuringSave)
{
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "in place" : "new file");
        doc = frame.createDocWindow();
        prompts.errors.clear();
        writeBytes(path("page.htm"), "old page\r\n");
        QStringList files{QStringLiteral("page.htm")};
        if (secondName) {
            ASSERT_EQ(::link(nativeName(path("page.htm")).constData(), nativeName(path("link.htm")).constData()), 0);
            files.prepend(QStringLiteral("link.htm"));
        }
        openAndEdit(path("page.htm"), QStringLiteral("typed"));
        doc->editor()->setBytes(bigPage(64));
        type(QStringLiteral("!"));
        const QByteArray edited = text();
        {
            const FileSizeLimit limit(16 * 1024);
            save();
        }
        EXPECT_EQ(prompts.errors, QStringList{kFailedToSave});
        EXPECT_EQ(prompts.lastReason, reason(EFBIG));
        EXPECT_TRUE(modified());
        EXPECT_EQ(text(), edited);
        EXPECT_EQ(readBytes(path("page.htm")), "old page\r\n");
        EXPECT_EQ(filesIn(dir.path()), files);

        prompts.errors.clear();
        save();
        EXPECT_TRUE(prompts.saveAnywayAsked.isEmpty()) << prompts.saveAnywayAsked.join(u'|').toStdString();
        EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(u'|').toStdString();
        EXPECT_FALSE(modified());
        EXPECT_EQ(readBytes(path("page.htm")), edited);
    }
}

TEST_F(Faults, FolderBecomesReadOnly)
{
    const struct {
        const char *name;
        mode_t fileMode;
        bool saved;
    } rows[] = {
        // Only written in place, the single way to keep the user's text.
        {"WritableFile", 0644, true},
        {"ReadOnlyFile", 0444, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = path(QString::fromLatin1(row.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString page = folder + QStringLiteral("/page.htm");
        writeBytes(page, "old");
        doc = frame.createDocWindow();
        prompts.errors.clear();
        openAndEdit(page, QStringLiteral("new "));
        setMode(page, row.fileMode);
        setMode(folder, 0555);

        save();
        if (row.saved) {
            EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(u'|').toStdString();
            EXPECT_FALSE(modified());
            EXPECT_EQ(readBytes(page), text());
        } else {
            EXPECT_EQ(prompts.errors, QStringList{cannotCreate(page)});
            EXPECT_EQ(prompts.lastReason, reason(EACCES));
            EXPECT_TRUE(modified());
            EXPECT_EQ(readBytes(page), "old");
        }
        EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("page.htm")});

        // Save As a new file in the read-only folder: nowhere to create it.
        prompts.errors.clear();
        const QString other = folder + QStringLiteral("/other.htm");
        prompts.saveAnswers.push_back(other);
        type(QStringLiteral("more"));
        run([&] { doc->Saveas1Click(); });
        EXPECT_EQ(prompts.errors, QStringList{cannotCreate(other)});
        EXPECT_EQ(prompts.lastReason, reason(EACCES));
        EXPECT_TRUE(modified());
        EXPECT_FALSE(QFile::exists(other));
        setMode(folder, 0755);
    }
}

TEST_F(Faults, FileChangedBehindTheEditorIsSavedWithTheCurrentText)
{
    using Question = QString (*)(const QString &);
    const Question gone = Messages::saveOverGone;
    const Question changed = Messages::saveOverChanged;
    const struct {
        const char *name;
        std::function<void(const QString &)> change;
        bool asks;  // whether Save asks first: the file's bytes or the file itself changed
        Question question;
    } rows[] = {
        {"Deleted", [](const QString &file) { ASSERT_TRUE(QFile::remove(file)); }, true, gone},
        {"Moved",
         [](const QString &file) {
             ASSERT_TRUE(::rename(nativeName(file).constData(), nativeName(file + QStringLiteral(".moved")).constData()) == 0);
         },
         true, gone},
        {"ReplacedByAnotherFile",
         [](const QString &file) {
             writeBytes(file + QStringLiteral(".theirs"), "their text");
             ASSERT_TRUE(::rename(nativeName(file + QStringLiteral(".theirs")).constData(), nativeName(file).constData()) == 0);
         },
         true, changed},
        {"Overwritten", [](const QString &file) { writeBytes(file, "their longer text, longer than ours"); }, true,
         changed},
        {"UnreadableButWritable", [](const QString &file) { setMode(file, 0200); }, false, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString page = path(QString::fromLatin1(row.name) + QStringLiteral(".htm"));
        writeBytes(page, "<p>old</p>\n");
        doc = frame.createDocWindow();
        prompts.errors.clear();
        openAndEdit(page, QStringLiteral("ours "));
        row.change(page);

        prompts.saveAnywayAsked.clear();
        prompts.saveAnywayQuestions.clear();
        prompts.saveAnywayAnswers = {SaveAnyway::Yes};
        save();
        EXPECT_EQ(prompts.saveAnywayAsked, row.asks ? QStringList{page} : QStringList());
        EXPECT_EQ(prompts.saveAnywayQuestions, row.question ? QStringList{row.question(page)} : QStringList());
        prompts.saveAnywayAnswers.clear();
        EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(u'|').toStdString();
        EXPECT_FALSE(modified());
        setMode(page, 0644);
        EXPECT_EQ(readBytes(page), QByteArray("ours <p>old</p>\n"));
    }
}

TEST_F(Faults, FolderRemovedWhileOpen)
{
    const QString folder = path("gone");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString page = folder + QStringLiteral("/page.htm");
    writeBytes(page, "old");
    openAndEdit(page, QStringLiteral("kept "));
    ASSERT_TRUE(QDir(folder).removeRecursively());

    prompts.saveAnywayAnswers = {SaveAnyway::Yes};
    save();
    EXPECT_EQ(prompts.errors, QStringList{cannotCreate(page)});
    EXPECT_EQ(prompts.lastReason, reason(ENOENT));
    EXPECT_TRUE(modified());
    EXPECT_EQ(text(), "kept old");
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Paths that are no regular file: opening shows the error and leaves the text
// alone; saving to them never writes anything there and never waits.
TEST_F(Faults, PathsThatAreNotFiles)
{
    ASSERT_EQ(::mkfifo(nativeName(path("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // A folder is named as one; the system has no words for the others.
    const struct {
        const char *name;
        QString path;
        QString reason;
    } rows[] = {
        {"Directory", path("folder"), reason(EISDIR)},
        {"Fifo", path("fifo"), QString()},
        {"Zeros", QStringLiteral("/dev/zero"), QString()},
        {"RandomBytes", QStringLiteral("/dev/urandom"), QString()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        doc = frame.createDocWindow();
        type(QStringLiteral("mine"));
        const QByteArray before = text();
        prompts.errors.clear();

        open(row.path);
        EXPECT_EQ(prompts.errors, QStringList{cannotOpen(row.path)});
        EXPECT_EQ(prompts.lastReason, row.reason);
        EXPECT_EQ(text(), before);
        EXPECT_TRUE(modified());

        prompts.errors.clear();
        save();
        EXPECT_EQ(prompts.errors, QStringList{cannotCreate(row.path)});
        EXPECT_EQ(prompts.lastReason, row.reason);
        EXPECT_EQ(text(), before);
        EXPECT_TRUE(modified());
    }
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
    EXPECT_TRUE(QDir(path("folder")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

TEST_F(Faults, DanglingSymbolicLinkCannotBeOpenedButSavesItsTarget)
{
    ASSERT_TRUE(QFile::link(path("target.htm"), path("link.htm")));
    type(QStringLiteral("mine"));
    const QByteArray typed = text();

    open(path("link.htm"));
    EXPECT_EQ(prompts.errors, QStringList{cannotOpen(path("link.htm"))});
    EXPECT_EQ(text(), typed);

    prompts.errors.clear();
    save();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(u'|').toStdString();
    EXPECT_FALSE(modified());
    EXPECT_TRUE(isSymLink(path("link.htm")));
    EXPECT_EQ(readBytes(path("target.htm")), typed);
}

TEST_F(Faults, LoopingSymbolicLinkNeverHangsNorLosesTheText)
{
    ASSERT_TRUE(QFile::link(path("b.htm"), path("a.htm")));
    ASSERT_TRUE(QFile::link(path("a.htm"), path("b.htm")));
    type(QStringLiteral("mine"));
    const QByteArray typed = text();

    open(path("a.htm"));
    EXPECT_EQ(prompts.errors, QStringList{cannotOpen(path("a.htm"))});
    EXPECT_EQ(text(), typed);

    // A loop has no target to write: either the error box with the text kept
    // unsaved, or the text lands whole at the path the user named.
    prompts.errors.clear();
    save();
    if (prompts.errors.isEmpty()) {
        EXPECT_FALSE(modified());
        EXPECT_EQ(readBytes(path("a.htm")), typed);
    } else {
        EXPECT_EQ(prompts.errors, QStringList{cannotCreate(path("a.htm"))});
        EXPECT_TRUE(modified());
        EXPECT_TRUE(isSymLink(path("a.htm")));
    }
    EXPECT_EQ(text(), typed);
}

// Opened and saved unedited under `fileName`, every byte of the file comes
// back; a new document saved under a like name in the same folder is written.
void Faults::roundTripUnder(const QByteArray &fileName)
{
    ASSERT_LE(fileName.size(), 255);
    const QString name = QFile::decodeName(fileName);
    ASSERT_EQ(QFile::encodeName(name), fileName) << "the name does not survive Qt's decoding";
    const QString file = path(name);
    const QByteArray original = allByteValues() + "\r\n<p>end</p>\n";
    writeBytes(file, original);

    doc = frame.createDocWindow();
    prompts.errors.clear();
    open(file);
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(u'|').toStdString();
    EXPECT_EQ(doc->windowTitle(), name);
    save();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(u'|').toStdString();
    EXPECT_EQ(readBytes(file), savedUnedited(original));

    const QString copy = path(QStringLiteral("c") + name.mid(1));
    doc = frame.createDocWindow();
    type(QStringLiteral("<p>"));
    prompts.saveAnswers.push_back(copy);
    run([&] { doc->Saveas1Click(); });
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(u'|').toStdString();
    EXPECT_FALSE(modified());
    EXPECT_EQ(readBytes(copy), newDocumentSkeleton() + "<p></p>");
}

TEST_F(Faults, AwkwardFileNamesRoundTrip)
{
    const struct {
        const char *name;
        QByteArray fileName;
    } rows[] = {
        {"Spaces", "my page  with spaces .htm"},
        {"Newline", "two\nlines.htm"},
        {"LongUtf8", QByteArray(100, 'a') + QByteArray("\xc3\xa9").repeated(70) + ".htm"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        roundTripUnder(row.fileName);
    }
}

// A temporary name "<name>.XXXXXX" cannot stand beside a 255-byte name.
TEST_F(Faults, FileNameOfTheLongestLengthRoundTrips)
{
    for (const QByteArray &fileName : {QByteArray(251, 'n') + ".htm", QByteArray(125, 'a') + QByteArray("\xc3\xa9").repeated(63) + ".htm"}) {
        SCOPED_TRACE(fileName.size());
        roundTripUnder(fileName);
    }
}

// Qt shows such a name with U+FFFD in place of the stray bytes, so the file
// cannot be reached through it: the open fails with its error box, and the
// file and the window's text stay as they were.
TEST_F(Faults, FileNameThatIsNotUtf8FailsCleanly)
{
    const QByteArray raw = nativeName(dir.path()) + "/caf\xe9 \xff\xfe.htm";
    // The temporary folder goes through Qt's names too, and would be left
    // behind with this file in it.
    const auto removeRaw = qScopeGuard([&raw] { ::unlink(raw.constData()); });
    {
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }
    type(QStringLiteral("mine"));
    const QByteArray typed = text();
    const QString shown = QFile::decodeName(raw);
    open(shown);
    EXPECT_EQ(prompts.errors, QStringList{cannotOpen(shown)});
    EXPECT_EQ(text(), typed);
    EXPECT_TRUE(modified());
    struct stat info {};
    ASSERT_EQ(::stat(raw.constData(), &info), 0);
    EXPECT_EQ(info.st_size, 1);
    // Qt cannot reach it to remove it with the folder.
    ::unlink(raw.constData());
}

// Each failure to keep a journal is told, naming what failed: the folder
// that cannot be made, then a journal on a disk that filled up. The same
// failure met again, in another window, is not told twice.
TEST_F(Faults, EachJournalFailureIsToldOnce)
{
    const QString state = path("state");
    const SmallFileSystem fileSystem(state, "1m", gPrivateMounts);
    if (!fileSystem.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const QByteArray previous = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", nativeName(state));
    const QString folder = recoveryFolderPath();
    writeBytes(path("page.htm"), "<p>page</p>\n");

    // A plain file where the folder's parent should be.
    writeBytes(state + QStringLiteral("/orvane-html"), "in the way");
    openAndEdit(path("page.htm"), QStringLiteral("one "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.errors.isEmpty(); }));
    const QString first = QStringLiteral("Recovery is off for now: ") + folder + QStringLiteral(" cannot be written (");
    EXPECT_TRUE(prompts.errors[0].startsWith(first)) << prompts.errors[0].toStdString();
    TDocWindow *other = frame.createDocWindow();
    QTest::keyClicks(editorView(other), QStringLiteral("two"));
    QTest::qWait(50);
    EXPECT_EQ(prompts.errors.size(), 1) << prompts.errors.join(u'|').toStdString();

    // The folder can be made now, but the disk is full.
    ASSERT_TRUE(QFile::remove(state + QStringLiteral("/orvane-html")));
    save();
    ASSERT_FALSE(modified());
    fileSystem.fill();
    type(QStringLiteral("three "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.errors.size() == 2; }));
    const QString second = QStringLiteral("Recovery is off for now: ") + folder + QStringLiteral("/journal-");
    EXPECT_TRUE(prompts.errors[1].startsWith(second)) << prompts.errors[1].toStdString();
    EXPECT_TRUE(prompts.errors[1].contains(QStringLiteral(".orvane cannot be written (No space left on device).")))
        << prompts.errors[1].toStdString();
    EXPECT_TRUE(modified());
    EXPECT_TRUE(text().startsWith("one three "));
    qputenv("XDG_STATE_HOME", previous);
}

// A journal whose records outgrew its base, on a disk with room for a few
// more records but not for a new base: the rebase gives up and leaves no
// file behind, the journal goes on as it was, and what was typed after is
// still made durable and brought back whole.
TEST_F(Faults, ARebaseOnAFullDiskLeavesTheJournalAsItWas)
{
    const QString state = path("state");
    const SmallFileSystem fileSystem(state, "16m", gPrivateMounts);
    if (!fileSystem.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const QByteArray previous = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", nativeName(state));
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", previous); });
    const QByteArray page = bigPage(5 * 1024);
    const QByteArray rewritten(4 * 1024 * 1024 + 1, 'R');
    const QByteArray typed = "typed after the rebase was refused ";
    TextBuffer expected;
    expected.load(page);
    expected.replace(0, rewritten.size(), rewritten);
    for (int i = 0; i < 50; ++i)
        expected.replace(0, 0, typed);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TextBuffer text;
        text.load(page);
        const auto journal = Journal::fromBytes(JournalInfo{}, page);
        text.replace(0, rewritten.size(), rewritten);
        journal->record(0, rewritten.size(), rewritten);
        journal->flush();
        if (journal->hasFailed() || !journal->wantsRebase())
            ::_exit(2);
        // Another file takes all but 256 KiB of the disk.
        struct statvfs disk {};
        ::statvfs(nativeName(state).constData(), &disk);
        const qint64 room = qint64(disk.f_bavail) * qint64(disk.f_frsize) - 256 * 1024;
        const int filler = ::open(nativeName(fileSystem.filler()).constData(), O_WRONLY | O_CREAT, 0644);
        if (room <= 0 || filler < 0 || ::ftruncate(filler, 0) != 0 || ::fallocate(filler, 0, 0, room) != 0)
            ::_exit(3);
        ::close(filler);
        journal->rebase(text);
        for (int i = 0; i < 50; ++i) {
            text.replace(0, 0, typed);
            journal->record(0, 0, typed);
        }
        journal->flush();
        ::_exit(journal->hasFailed() ? 4 : journal->wantsRebase() ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no rebase was wanted, 3: the disk was not filled, 4: the journal "
                                         "failed, 5: a rebase was asked for again";
    const QList<QByteArray> names = namesIn(recoveryFolderPath());
    ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
    EXPECT_TRUE(names[0].startsWith("journal-"));
    std::vector<OrphanJournal> found = orphanJournals();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].replay(largestOpenableFile()).status, ReplayStatus::Replayed);
    EXPECT_TRUE(found[0].fileBytes == expected.fileBytes());
    found[0].discard();
}

TEST_F(Faults, FileLargerThanTheProgramMayTakeIsRefused)
{
    // Sparse: it takes no room on disk, only in the editor. Twice the limit,
    // as the memory free may grow between this line and the open.
    const qint64 size = largestOpenableFile() * 2 + 1;
    QFile sparse(path("huge.htm"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(size));
    sparse.close();
    type(QStringLiteral("mine"));
    const QByteArray typed = text();

    // Through the frame's Open, as the user does it.
    prompts.openAnswers.push_back(path("huge.htm"));
    run([&] { frame.Open1Click(); });
    ASSERT_EQ(prompts.errors.size(), 1);
    const QString prefix = QStringLiteral("Cannot open file ") + path("huge.htm") + QStringLiteral(": it is larger than ");
    EXPECT_TRUE(prompts.errors[0].startsWith(prefix)) << prompts.errors[0].toStdString();
    EXPECT_TRUE(prompts.errors[0].endsWith(QStringLiteral(" MB, the most the editor can open with the memory free now.")))
        << prompts.errors[0].toStdString();
    EXPECT_EQ(text(), typed);
    EXPECT_TRUE(modified());
    EXPECT_EQ(QFileInfo(path("huge.htm")).size(), size);
}

// The address space this process may take, for one test: what it has mapped
// now and `headRoom` more.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(qint64 headRoom)
    {
        ::getrlimit(RLIMIT_AS, &saved_);
        QFile statm(QStringLiteral("/proc/self/statm"));
        statm.open(QIODevice::ReadOnly);
        const qint64 used = statm.readAll().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
        rlimit limit = saved_;
        limit.rlim_cur = rlim_t(used + headRoom);
        ::setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &saved_); }

private:
    rlimit saved_{};
};

// A page the window could not read keeps the window named after it, holding
// the skeleton and closing without a question; but saving from it asks
// before the page is replaced, No keeps the page (and the window, when the
// save came from closing it), Yes writes. A path where nothing was creates
// its file without a question.
TEST_F(Faults, PageThatCouldNotBeOpenedIsNeverReplacedUnasked)
{
    constexpr qint64 kMiB = qint64(1) << 20;
    const auto sparse = [](const QString &file, qint64 size) {
        QFile page(file);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        ASSERT_TRUE(page.resize(size));
    };
    enum class How { CommandLine, OpenDialog };
    const struct {
        const char *name;
        std::function<void(const QString &)> make;
        std::function<void(const std::function<void()> &)> around;  // how the open is run
        How how;
        bool refused;
    } rows[] = {
        {"TooLargeForTheMemoryFree", [&](const QString &file) { sparse(file, largestOpenableFile() * 2 + 1); },
         [](const std::function<void()> &open) { open(); }, How::OpenDialog, true},
        {"Unreadable",
         [](const QString &file) {
             writeBytes(file, QByteArray(4100, 'u'));
             setMode(file, 0200);
         },
         [](const std::function<void()> &open) { open(); }, How::CommandLine, true},
#if !defined(__SANITIZE_ADDRESS__)
        {"RefusedUnderAnAddressSpaceLimit", [&](const QString &file) { sparse(file, 250 * kMiB); },
         [&](const std::function<void()> &open) {
             const AddressSpaceLimit limit(200 * kMiB);
             open();
         },
         How::CommandLine, true},
#endif
        {"DidNotExist", [](const QString &) {}, [](const std::function<void()> &open) { open(); }, How::CommandLine,
         false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString page = path(QString::fromLatin1(row.name) + QStringLiteral(".htm"));
        row.make(page);
        const auto onDisk = [&] {
            struct stat info {};
            return ::stat(nativeName(page).constData(), &info) == 0 ? std::pair{qint64(info.st_size), info.st_mode}
                                                                     : std::pair{qint64(-1), mode_t(0)};
        };
        const auto before = onDisk();
        const int windows = frame.docWindows().size();
        prompts.errors.clear();
        prompts.saveChangesAsked.clear();
        prompts.openAnswers.push_back(page);
        row.around([&] {
            if (row.how == How::OpenDialog)
                run([&] { frame.Open1Click(); });
            else
                frame.openFiles({page});
        });
        ASSERT_EQ(frame.docWindows().size(), windows + 1);
        doc = frame.docWindows().last();
        EXPECT_EQ(prompts.errors.size(), row.refused ? 1 : 0);
        if (row.refused) {
            EXPECT_TRUE(prompts.errors.value(0).startsWith(QStringLiteral("Cannot open file ") + page))
                << prompts.errors.value(0).toStdString();
        }
        EXPECT_EQ(doc->windowTitle(), fileNamePart(page));
        EXPECT_EQ(text(), newDocumentSkeleton());
        EXPECT_FALSE(modified());
        bool canClose = false;
        doc->FormCloseQuery(canClose);
        EXPECT_TRUE(canClose);
        EXPECT_TRUE(prompts.saveChangesAsked.isEmpty());

        type(QStringLiteral("x"));
        const QString question = Messages::replaceNotOpened(page);
        prompts.saveAnywayQuestions.clear();
        save();
        EXPECT_EQ(prompts.saveAnywayQuestions, row.refused ? QStringList{question} : QStringList());
        if (row.refused) {
            EXPECT_EQ(onDisk(), before);
            EXPECT_TRUE(modified());
            // Closing asks to save; No to the question keeps the window.
            prompts.saveChangesAnswers = {SaveAnswer::Yes};
            doc->FormCloseQuery(canClose);
            EXPECT_FALSE(canClose);
            EXPECT_EQ(prompts.saveAnywayQuestions, QStringList({question, question}));
            EXPECT_EQ(onDisk(), before);

            prompts.saveAnywayAnswers = {SaveAnyway::Yes};
            save();
            EXPECT_EQ(prompts.saveAnywayQuestions.size(), 3);
        }
        EXPECT_TRUE(prompts.errors.size() == (row.refused ? 1 : 0)) << prompts.errors.join(u'|').toStdString();
        EXPECT_FALSE(modified());
        setMode(page, 0644);
        EXPECT_EQ(readBytes(page), text());

        // Saved from this window: the next save asks nothing.
        prompts.saveAnywayQuestions.clear();
        type(QStringLiteral("y"));
        save();
        EXPECT_TRUE(prompts.saveAnywayQuestions.isEmpty());
        EXPECT_EQ(readBytes(page), text());
        QFile::remove(page);
    }
}

// Another program puts a symbolic link where the opened page was: the save
// says so and names where the link leads; No writes nothing, Yes writes
// through the link, as every save of a link does. A page that was a link
// when it was opened saves through it without a question.
TEST_F(Faults, PageReplacedByASymbolicLinkIsNotWrittenThroughUnasked)
{
    const QString page = path("page.htm");
    const QString other = path("other.htm");
    writeBytes(page, "<p>ours</p>");
    writeBytes(other, "<p>theirs</p>");
    openAndEdit(page, QStringLiteral("x"));
    ASSERT_TRUE(QFile::remove(page));
    ASSERT_TRUE(QFile::link(other, page));

    const QString question = Messages::saveOverLink(page, other);
    EXPECT_EQ(question, page + QStringLiteral(" was replaced by another program with a link to ") + other
                  + QStringLiteral(". Save anyway?"));
    save();
    EXPECT_EQ(prompts.saveAnywayQuestions, QStringList{question});
    EXPECT_TRUE(modified());
    EXPECT_TRUE(isSymLink(page));
    EXPECT_EQ(readBytes(other), "<p>theirs</p>");

    prompts.saveAnywayAnswers = {SaveAnyway::Yes};
    save();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(u'|').toStdString();
    EXPECT_FALSE(modified());
    EXPECT_TRUE(isSymLink(page));
    EXPECT_EQ(readBytes(other), "x<p>ours</p>");

    // Now known as the link it is.
    prompts.saveAnywayQuestions.clear();
    type(QStringLiteral("y"));
    save();
    EXPECT_TRUE(prompts.saveAnywayQuestions.isEmpty());
    EXPECT_EQ(readBytes(other), "xy<p>ours</p>");

    // A link from the start, to a file that stays as it was opened.
    doc = frame.createDocWindow();
    openAndEdit(page, QStringLiteral("z"));
    save();
    EXPECT_TRUE(prompts.saveAnywayQuestions.isEmpty());
    EXPECT_TRUE(isSymLink(page));
    EXPECT_EQ(readBytes(other), "zxy<p>ours</p>");
}

// A name that is not valid UTF-8, given as the command line gives it (the
// bytes decoded, stray ones as U+FFFD): the page is refused with its error,
// never shown as a new empty one, and Ctrl+S asks for a name rather than
// writing a second file beside it.
TEST_F(Faults, FileNameThatIsNotUtf8IsNeverShownAsANewPage)
{
    const QByteArray rawName = "caf\xe9 \xff.html";
    const QByteArray raw = nativeName(dir.path()) + '/' + rawName;
    {
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "<p>caf\xe9</p>", 11), 11);
        ::close(fd);
    }
    const QString shown = QFile::decodeName(raw);
    ASSERT_NE(QFile::encodeName(shown), raw);
    const int windows = frame.docWindows().size();
    frame.openFiles({shown});
    ASSERT_EQ(frame.docWindows().size(), windows + 1);
    doc = frame.docWindows().last();
    EXPECT_EQ(prompts.errors, QStringList{cannotOpen(shown)});
    EXPECT_EQ(doc->windowTitle(), fileNamePart(shown));
    EXPECT_EQ(text(), newDocumentSkeleton());

    type(QStringLiteral("x"));
    save();
    EXPECT_EQ(prompts.savesProposed, QStringList{shown});
    EXPECT_TRUE(modified());
    EXPECT_EQ(namesIn(dir.path()), QList<QByteArray>{rawName});
    struct stat info {};
    ASSERT_EQ(::stat(raw.constData(), &info), 0);
    EXPECT_EQ(info.st_size, 11);

    // A name the user gives is saved to, and the next Ctrl+S writes it again.
    prompts.saveAnswers.push_back(path("cafe.html"));
    save();
    EXPECT_FALSE(modified());
    EXPECT_EQ(readBytes(path("cafe.html")), text());
    type(QStringLiteral("y"));
    save();
    EXPECT_EQ(prompts.savesProposed.size(), 2);
    EXPECT_EQ(readBytes(path("cafe.html")), text());
    ASSERT_EQ(::stat(raw.constData(), &info), 0);
    EXPECT_EQ(info.st_size, 11);
    EXPECT_EQ(namesIn(dir.path()), QList<QByteArray>({"cafe.html", rawName}));
    // Qt cannot reach it to remove it with the folder.
    ::unlink(raw.constData());
}

} // namespace
