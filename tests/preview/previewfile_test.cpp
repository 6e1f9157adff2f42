/*
 * Tests where the preview file goes, what is written there, and when writing is refused. Each test
 * gets its own runtime folder through XDG_RUNTIME_DIR, plants something in it or changes its
 * permissions, calls writePreviewFile and then checks both the result and the disk. A refusal must
 * also leave the planted thing and whatever it points to untouched. The last test takes the other
 * route, the shared temporary folder, where a taken name leads to a fresh folder instead of a
 * refusal.
 */
#include "previewfile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // A value of nullopt unsets the variable. The old value is read in the initializer list,
    // before the body overwrites it. Only the pointer to the name is kept, so the name must
    // outlive the object, as a literal does.
    ScopedEnv(const char *name, std::optional<QByteArray> value)
        : name_(name)
        , old_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    // Nested objects are destroyed in reverse order, so each puts back what the one around it had
    // set.
    ~ScopedEnv() { set(old_); }
    // A copy would restore the old value a second time, perhaps after someone else had changed it.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    void set(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char *name_;
    // Holds nullopt when the variable was unset, which is not the same as set but empty.
    std::optional<QByteArray> old_;
};

// Uses lstat, so a link reports its own type and not its target's. If the path is missing the
// check fails and the mode is 0.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode;
}

class PreviewFile : public ::testing::Test {
protected:
    QString runtimePath() const { return runtime.path(); }
    QString folder() const { return runtime.filePath(QStringLiteral("orvane-html")); }
    QString previewPath() const { return folder() + QStringLiteral("/rozazuda.html"); }
    QString outside(const QString &name) const { return elsewhere.filePath(name); }

    // The umask can take bits away from mkdir's mode, so chmod sets the exact one. A failed ASSERT
    // here ends only this helper, not the test that called it.
    void makeFolder(mode_t mode) const
    {
        ASSERT_TRUE(QDir().mkdir(folder()));
        ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), mode), 0);
    }

    QTemporaryDir runtime;
    QTemporaryDir elsewhere;
    // Must stay declared after runtime: its initializer reads that folder's path, and it is
    // destroyed first, so the variable is restored before the folder is removed.
    ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())};
};

TEST_F(PreviewFile, FolderIsInTheRuntimeFolderElseAPerUserTemporaryFolder)
{
    writeBytes(outside(QStringLiteral("plain-file")), "x");
    // Keeps the fallback inside a folder of this test, away from the real temporary folder.
    const ScopedEnv tmp("TMPDIR", QFile::encodeName(elsewhere.path()));
    const QString fallback = elsewhere.path() + QStringLiteral("/orvane-html-") + QString::number(::geteuid());

    // A runtime folder counts only if it is an absolute path to an existing folder; every other
    // row ends at the fallback, which carries the user's id, as in orvane-html-1000.
    const struct {
        const char *name;
        std::optional<QByteArray> runtimeDir;
        QString folder;
    } rows[] = {
        {"runtime folder", QFile::encodeName(runtimePath()), runtimePath() + QStringLiteral("/orvane-html")},
        {"runtime folder with trailing slash", QFile::encodeName(runtimePath() + QStringLiteral("/")),
         runtimePath() + QStringLiteral("/orvane-html")},
        {"unset", std::nullopt, fallback},
        {"empty", QByteArray(), fallback},
        {"relative", QByteArrayLiteral("run/user"), fallback},
        {"missing", QFile::encodeName(outside(QStringLiteral("missing"))), fallback},
        {"a file", QFile::encodeName(outside(QStringLiteral("plain-file"))), fallback},
    };
    for (const auto &row : rows) {
        const ScopedEnv env("XDG_RUNTIME_DIR", row.runtimeDir);
        EXPECT_EQ(previewFolderPath(), row.folder) << row.name;
        EXPECT_EQ(previewFilePath(), row.folder + QStringLiteral("/rozazuda.html")) << row.name;
    }
}

TEST_F(PreviewFile, WritesExactlyTheBytesAndReplacesThemEachTime)
{
    // All go to the same path in turn. The empty content and the short page come last, so bytes
    // left over from an earlier write would show.
    std::vector<QByteArray> contents;
    for (const ByteFixture &fixture : byteFixtures())
        contents.push_back(fixture.bytes);
    contents.push_back(QByteArray());
    contents.push_back(QByteArrayLiteral("<html>short</html>"));

    for (const QByteArray &bytes : contents) {
        const PreviewResult result = writePreviewFile(bytes);
        ASSERT_EQ(result.status, PreviewStatus::Written) << result.reason.toStdString();
        EXPECT_EQ(result.path, previewPath());
        EXPECT_TRUE(result.reason.isEmpty());
        EXPECT_EQ(readBytes(previewPath()), bytes);
    }
    // No temporary file is left behind.
    const QStringList entries = QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(entries, QStringList{QStringLiteral("rozazuda.html")});
}

TEST_F(PreviewFile, CreatesAMissingFolderForThisUserOnly)
{
    // With no umask, any mode wider than 0700 given to mkdir would show.
    const mode_t oldMask = ::umask(0);
    const PreviewResult result = writePreviewFile("x");
    ::umask(oldMask);

    ASSERT_EQ(result.status, PreviewStatus::Written) << result.reason.toStdString();
    const mode_t mode = modeOf(folder());
    EXPECT_TRUE(S_ISDIR(mode));
    // The mask 07777 also covers the set-id and sticky bits, so the mode must be 0700 and nothing
    // more.
    EXPECT_EQ(mode & 07777, 0700u);
    EXPECT_EQ(QFileInfo(folder()).ownerId(), ::geteuid());
    // The file too was made with a umask of 0, so its lack of group and other bits is not the
    // umask's doing.
    EXPECT_EQ(modeOf(previewPath()) & 077, 0u);
}

TEST_F(PreviewFile, UsesAnExistingFolderOfOursThatOthersCannotWrite)
{
    // Others may read and enter this folder; that alone is no ground for refusal, unlike the write
    // bits in the rows of RefusesAFolderThatIsNotSafelyOurs.
    makeFolder(0755);
    writeBytes(previewPath(), "old preview");
    const PreviewResult result = writePreviewFile("new preview");
    ASSERT_EQ(result.status, PreviewStatus::Written) << result.reason.toStdString();
    EXPECT_EQ(readBytes(previewPath()), "new preview");
}

TEST_F(PreviewFile, NeverWritesThroughWhatIsPlantedAtThePreviewPath)
{
    const QString victim = outside(QStringLiteral("victim.txt"));
    // Stays missing throughout: if it ever exists, a write went through the dangling link.
    const QString missingVictim = outside(QStringLiteral("created-through-link.txt"));
    makeFolder(0700);

    const struct {
        const char *name;
        std::function<void()> plant;
    } rows[] = {
        {"link to a file", [&] { ASSERT_TRUE(QFile::link(victim, previewPath())); }},
        {"dangling link", [&] { ASSERT_TRUE(QFile::link(missingVictim, previewPath())); }},
        {"link to a folder", [&] { ASSERT_TRUE(QFile::link(elsewhere.path(), previewPath())); }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkdir(previewPath())); }},
    };
    for (const auto &row : rows) {
        writeBytes(victim, "precious");
        row.plant();
        // Noted before the write, to tell afterwards whether the planted link or folder was
        // replaced by something of another type.
        const mode_t planted = modeOf(previewPath());

        const PreviewResult result = writePreviewFile("<html>attack</html>");
        EXPECT_EQ(result.status, PreviewStatus::Refused) << row.name;
        EXPECT_EQ(result.path, previewPath()) << row.name;
        EXPECT_FALSE(result.reason.isEmpty()) << row.name;

        EXPECT_EQ(readBytes(victim), "precious") << row.name;
        EXPECT_FALSE(QFileInfo::exists(missingVictim)) << row.name;
        EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("rozazuda.html")))) << row.name;
        EXPECT_EQ(modeOf(previewPath()) & S_IFMT, planted & S_IFMT) << row.name;

        // The first call removes a link but not a folder, the second an empty folder but not a
        // link. One of them clears the path for the next row.
        QFile::remove(previewPath());
        QDir().rmdir(previewPath());
    }
}

TEST_F(PreviewFile, RefusesAFolderThatIsNotSafelyOurs)
{
    const QString linkTarget = outside(QStringLiteral("their-folder"));
    // The first row's target is private and ours, so being a link is the only ground for refusing
    // it. The second row links to the same name, which dangles because the first row's clean-up
    // removed the target. The sticky bit does not excuse a folder that everyone can write.
    const struct {
        const char *name;
        std::function<void()> plant;
    } rows[] = {
        {"link to a private folder",
         [&] {
             ASSERT_TRUE(QDir().mkdir(linkTarget));
             ASSERT_EQ(::chmod(QFile::encodeName(linkTarget).constData(), 0700), 0);
             ASSERT_TRUE(QFile::link(linkTarget, folder()));
         }},
        {"dangling link", [&] { ASSERT_TRUE(QFile::link(linkTarget, folder())); }},
        {"a file", [&] { writeBytes(folder(), "not a folder"); }},
        {"writable by everyone", [&] { makeFolder(0777); }},
        {"writable by everyone, sticky", [&] { makeFolder(01777); }},
        {"writable by the group", [&] { makeFolder(0770); }},
    };
    for (const auto &row : rows) {
        row.plant();
        const PreviewResult result = writePreviewFile("<html></html>");
        EXPECT_EQ(result.status, PreviewStatus::Refused) << row.name;
        EXPECT_EQ(result.path, previewPath()) << row.name;
        EXPECT_FALSE(result.reason.isEmpty()) << row.name;
        EXPECT_FALSE(QFileInfo::exists(linkTarget + QStringLiteral("/rozazuda.html"))) << row.name;
        EXPECT_FALSE(QFileInfo(previewPath()).isFile()) << row.name;

        // A file or link is removed by name first; a real folder survives that and goes with the
        // recursive removal.
        QFile::remove(folder());
        QDir(folder()).removeRecursively();
        QDir(linkTarget).removeRecursively();
    }
}

TEST_F(PreviewFile, RefusesAFolderOfAnotherUser)
{
    constexpr uid_t nobody = 65534;
    makeFolder(0700);
    // Giving a folder away normally takes privileges, hence the skip. The group of -1 leaves the
    // group unchanged, and a process already running as this user would still own the folder.
    if (::geteuid() == nobody || ::chown(QFile::encodeName(folder()).constData(), nobody, gid_t(-1)) != 0)
        GTEST_SKIP() << "cannot give a folder to another user here";

    const PreviewResult result = writePreviewFile("<html></html>");
    EXPECT_EQ(result.status, PreviewStatus::Refused);
    EXPECT_EQ(result.path, previewPath());
    // The mode is 0700, so the owner is the only thing wrong, and the reason must say so.
    EXPECT_TRUE(result.reason.contains(QStringLiteral("another user"))) << result.reason.toStdString();
}

TEST_F(PreviewFile, FailsWhenTheFolderCannotBeCreated)
{
    // With 0500 the folder can be entered and listed, but nothing can be made in it, as long as
    // the process does not override permissions. The mode is put back before the checks, so a
    // failing one cannot leave the folder locked.
    ASSERT_EQ(::chmod(QFile::encodeName(runtimePath()).constData(), 0500), 0);
    const PreviewResult result = writePreviewFile("<html></html>");
    ::chmod(QFile::encodeName(runtimePath()).constData(), 0700);

    // A folder that cannot be made is Failed; Refused is for something already there that must not
    // be used.
    EXPECT_EQ(result.status, PreviewStatus::Failed);
    EXPECT_EQ(result.path, previewPath());
    EXPECT_FALSE(result.reason.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

// Anyone may create our name in the shared temporary folder first, as a link
// or a folder of their own: previews then go to a fresh folder that is ours,
// the same one for the rest of the session, and the planted one is left alone.
TEST_F(PreviewFile, ANameTakenInTheSharedTemporaryFolderGetsAFreshPrivateFolder)
{
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const struct {
        const char *name;
        // Returns false when the row cannot be set up here, for example without the right to
        // change owners; the row is then skipped, not failed.
        std::function<bool(const QString &)> plant;
    } rows[] = {
        {"a link", [&](const QString &taken) { return QFile::link(outside(QStringLiteral("theirs")), taken); }},
        {"another user's folder",
         [&](const QString &taken) {
             return ::geteuid() != 65534 && QDir().mkdir(taken) && ::chown(QFile::encodeName(taken).constData(), 65534, gid_t(-1)) == 0;
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A new shared folder for each row: the fresh folder must lie in the current one, so a
        // choice remembered from the row before must not be used again.
        QTemporaryDir shared;
        const ScopedEnv tmp("TMPDIR", QFile::encodeName(shared.path()));
        const QString taken = shared.path() + QStringLiteral("/orvane-html-") + QString::number(::geteuid());
        if (!row.plant(taken)) {
            std::printf("skipped \"%s\": cannot plant it here\n", row.name);
            continue;
        }

        const PreviewResult first = writePreviewFile("<p>first</p>");
        ASSERT_EQ(first.status, PreviewStatus::Written) << first.reason.toStdString();
        const QString folder = QFileInfo(first.path).path();
        // The fresh name is the taken one with a dash and more after it, such as
        // orvane-html-1000-, so it still shows whose it is.
        EXPECT_TRUE(folder.startsWith(taken + u'-')) << folder.toStdString();
        EXPECT_EQ(modeOf(folder) & 07777, 0700u);
        EXPECT_EQ(QFileInfo(folder).ownerId(), ::geteuid());
        EXPECT_EQ(readBytes(first.path), "<p>first</p>");
        // After the write, previewFilePath must give the fresh folder too, not the taken name.
        EXPECT_EQ(previewFilePath(), first.path);

        const PreviewResult second = writePreviewFile("<p>second</p>");
        EXPECT_EQ(second.path, first.path);
        EXPECT_EQ(readBytes(second.path), "<p>second</p>");
        EXPECT_FALSE(QFileInfo::exists(outside(QStringLiteral("theirs"))));
        EXPECT_FALSE(QFileInfo::exists(taken + QStringLiteral("/rozazuda.html")));
        // Removing the planted entry takes write access to the shared folder, not ownership of the
        // entry, so another user's empty folder can go as well.
        QFile::remove(taken);
        QDir().rmdir(taken);
    }
}

} // namespace
