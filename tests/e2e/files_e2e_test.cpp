#include "documenttext.h"
#include "testsupport.h"
#include "x11session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class FilesOnX11 : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    // Starts the program on `file` with its address space limited to `mib`
    // MiB: the program inherits the limit, which this process keeps only
    // while it starts the program.
    void startUnderAddressSpaceLimit(std::optional<X11Session> &session, rlim_t mib, const QString &file)
    {
        rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
        rlimit limit = saved;
        limit.rlim_cur = mib << 20;
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
        session.emplace(dir.path(), QStringList{file});
        ::setrlimit(RLIMIT_AS, &saved);
        ASSERT_TRUE(session->started());
    }
    QTemporaryDir dir;
};

TEST_F(FilesOnX11, TypedTextIsSavedThroughTheRealSaveDialog)
{
    X11Session session(dir.path());
    ASSERT_TRUE(session.started());

    session.type(QStringLiteral("<p>Hello</p>"));
    session.keys(QStringLiteral("ctrl+s"));
    const QString dialog = session.waitForWindow(QStringLiteral("Save As"));
    ASSERT_FALSE(dialog.isEmpty());
    session.focus(dialog);
    // The dialog proposes "Untitled"; a bare name gets ".htm".
    session.keys(QStringLiteral("ctrl+a"));
    session.type(QStringLiteral("page"));
    session.keys(QStringLiteral("Return"));

    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path("page.htm")); }));
    EXPECT_TRUE(waitUntil([&] { return readBytes(path("page.htm")) == newDocumentSkeleton() + "<p>Hello</p>"; }))
        << readBytes(path("page.htm")).toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("page.htm")});

    // Saved and named: Ctrl+S now writes at once, without a dialog.
    session.focus(session.frameWindow());
    session.type(QStringLiteral("!"));
    session.keys(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return readBytes(path("page.htm")) == newDocumentSkeleton() + "<p>Hello</p>!"; }));
}

TEST_F(FilesOnX11, ExitAsksAboutChangesAndCancelKeepsTheProgramRunning)
{
    X11Session session(dir.path());
    ASSERT_TRUE(session.started());
    session.type(QStringLiteral("x"));

    session.keys(QStringLiteral("alt+f x"));
    QString question = session.waitForWindow(QStringLiteral("Confirm"));
    ASSERT_FALSE(question.isEmpty());
    session.focus(question);
    session.keys(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return X11Session::xdotool({"search", "--onlyvisible", "--name", "^Confirm$"}).isEmpty(); }));
    EXPECT_TRUE(session.isRunning());

    session.focus(session.frameWindow());
    session.keys(QStringLiteral("alt+f x"));
    question = session.waitForWindow(QStringLiteral("Confirm"));
    ASSERT_FALSE(question.isEmpty());
    session.focus(question);
    session.keys(QStringLiteral("alt+n"));
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(FilesOnX11, AFileThatCannotBeOpenedShowsTheErrorBox)
{
    X11Session session(dir.path());
    ASSERT_TRUE(session.started());
    session.keys(QStringLiteral("ctrl+o"));
    const QString dialog = session.waitForWindow(QStringLiteral("Open"));
    ASSERT_FALSE(dialog.isEmpty());
    session.focus(dialog);
    session.type(QStringLiteral("missing.htm"));
    session.keys(QStringLiteral("Return"));
    EXPECT_TRUE(session.acceptErrorBox());
    EXPECT_TRUE(session.isRunning());
}

// The preview goes to the desktop's opener; a stand-in first on PATH records
// what it was asked to open instead of starting a browser.
TEST_F(FilesOnX11, PreviewHandsThePreviewFileToTheDesktop)
{
    const QString bin = path("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    // The script appends each argument on a line of its own to the file named by
    // ORVANE_TEST_RECORD, so a second call or an extra argument would show up as another line.
    writeBytes(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$ORVANE_TEST_RECORD\"\n");
    // Without the execute bit the search along PATH would pass over the script. The bits are set
    // after writing because they take the write permission away.
    QFile::setPermissions(bin + "/xdg-open", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QDir().mkpath(path("runtime")));
    // The XDG base directory specification wants the runtime directory open to its owner alone,
    // mode 0700.
    QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment environment;
    // `bin` comes first so that its `xdg-open` wins; the rest of PATH stays for the tools the
    // script and the program may need.
    environment.insert(QStringLiteral("PATH"), bin + u':' + qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    environment.insert(QStringLiteral("ORVANE_TEST_RECORD"), path("opened.txt"));
    X11Session session(dir.path(), {}, environment);
    ASSERT_TRUE(session.started());

    session.type(QStringLiteral("<p>preview</p>"));
    session.keys(QStringLiteral("alt+f v"));
    const QString preview = path("runtime/orvane-html/rozazuda.html");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path("opened.txt")); }));
    // The whole record is compared: one call with one argument, the file's encoded URL.
    EXPECT_EQ(readBytes(path("opened.txt")), QUrl::fromLocalFile(preview).toEncoded() + "\n");
    // The document was never saved, so the preview has to be written from the window's text.
    EXPECT_EQ(readBytes(preview), newDocumentSkeleton() + "<p>preview</p>");
}

// The desktop's own opener, with nothing on PATH to start.
TEST_F(FilesOnX11, PreviewWithNoOpenerInstalledShowsTheErrorBox)
{
    ASSERT_TRUE(QDir().mkpath(path("empty-bin")));
    ASSERT_TRUE(QDir().mkpath(path("runtime")));
    QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), path("empty-bin"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    X11Session session(dir.path(), {}, environment);
    ASSERT_TRUE(session.started());

    session.keys(QStringLiteral("alt+f v"));
    EXPECT_TRUE(session.acceptErrorBox());
    EXPECT_TRUE(session.isRunning());
    EXPECT_TRUE(QFile::exists(path("runtime/orvane-html/rozazuda.html")));
}

TEST_F(FilesOnX11, FilesNamedOnTheCommandLineOpenEachInItsOwnWindow)
{
    writeBytes(path("a.htm"), "A");
    ASSERT_TRUE(QDir().mkpath(path("sub")));
    writeBytes(path("sub/b.htm"), "B");
    X11Session session(dir.path(), {QStringLiteral("a.htm"), path("sub/b.htm")});
    ASSERT_TRUE(session.started());

    // The last file named is the active window, and the frame names it.
    EXPECT_TRUE(waitUntil([&] { return session.frameTitle() == QStringLiteral("Orvane HTML  - [b.htm]"); }))
        << session.frameTitle().toStdString();
    session.type(QStringLiteral("2"));
    session.keys(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return readBytes(path("sub/b.htm")) == "2B"; }));

    // No start-up window besides them: the next window is the first file,
    // and the one after it the last again.
    session.keys(QStringLiteral("ctrl+F6"));
    session.type(QStringLiteral("1"));
    session.keys(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return readBytes(path("a.htm")) == "1A"; })) << readBytes(path("a.htm")).toStdString();
    session.keys(QStringLiteral("ctrl+F6"));
    session.type(QStringLiteral("3"));
    session.keys(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return readBytes(path("sub/b.htm")) == "23B"; }));
}

// A file of tens of megabytes, with a line of megabytes in it, edited at both
// ends through real key presses: every other byte is saved as it was.
TEST_F(FilesOnX11, ALargeFileIsEditedAtBothEndsAndSavedWhole)
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 12 * 1000 * 1000; ++i)
        bytes += "<p class=\"row\">line " + QByteArray::number(i) + " caf\xe9 \x93quoted\x94</p>" + (i % 3 ? "\r\n" : "\n");
    QByteArray longLine;
    while (longLine.size() < 2 * 1000 * 1000)
        longLine += "<b>word</b> ";
    bytes.insert(bytes.size() / 2, longLine + "\r\n");
    writeBytes(path("large.htm"), bytes);

    X11Session session(dir.path(), {QStringLiteral("large.htm")});
    ASSERT_TRUE(session.started());
    session.keys(QStringLiteral("ctrl+End"));
    session.type(QStringLiteral("<end>"));
    session.keys(QStringLiteral("ctrl+Home"));
    session.type(QStringLiteral("<start>"));
    session.keys(QStringLiteral("ctrl+s"));

    // Each start tag typed gets its end tag after the caret.
    const QByteArray expected = "<start></start>" + withCrLf(bytes) + "<end></end>";
    EXPECT_TRUE(waitUntil([&] { return readBytes(path("large.htm")) == expected; }));
}

TEST_F(FilesOnX11, ANewFileOnTheCommandLineIsCreatedByTheFirstSave)
{
    X11Session session(dir.path(), {QStringLiteral("new.htm")});
    ASSERT_TRUE(session.started());
    EXPECT_TRUE(waitUntil([&] { return session.frameTitle() == QStringLiteral("Orvane HTML  - [new.htm]"); }))
        << session.frameTitle().toStdString();
    EXPECT_FALSE(QFile::exists(path("new.htm")));
    session.type(QStringLiteral("<p>"));
    session.keys(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] {
        return QFile::exists(path("new.htm")) && readBytes(path("new.htm")) == newDocumentSkeleton() + "<p></p>";
    }));
    EXPECT_TRUE(waitUntil([&] { return session.frameTitle() == QStringLiteral("Orvane HTML  - [new.htm]"); }));
}

TEST_F(FilesOnX11, APathThatCannotBeReadOnTheCommandLineShowsItsErrorAndTheProgramRuns)
{
    // A folder: it exists and cannot be read as a file, even by root.
    ASSERT_TRUE(QDir().mkpath(path("folder.htm")));
    X11Session session(dir.path(), {QStringLiteral("folder.htm")});
    ASSERT_TRUE(session.started());
    EXPECT_TRUE(session.acceptErrorBox());
    EXPECT_TRUE(session.isRunning());
}

// Under a file-size limit (ulimit -f) a save that would pass it fails with
// the error box; the program keeps running, and every window's text with it.
TEST_F(FilesOnX11, AFileSizeLimitFailsTheSaveWithoutEndingTheProgram)
{
    // 20,000 bytes are already above the 16,384 allowed below, so saving the page with one more
    // character must fail.
    const QByteArray old(20000, 'o');
    writeBytes(path("page.htm"), old);
    // Only the program gets the limit: this process writes nothing while it
    // is set, and keeps the signal's default so as not to hand on an ignore.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limit = saved;
    // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit again,
    // so changing that would make the restore fail.
    limit.rlim_cur = 16 * 1024;
    // A child process inherits the limits in force when it is started, so the session is created
    // between setting and restoring.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    X11Session session(dir.path(), {QStringLiteral("page.htm")});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(session.started());

    session.type(QStringLiteral("x"));
    session.keys(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(session.acceptErrorBox());
    EXPECT_TRUE(session.isRunning());
    // The failed save must neither cut the old page short nor leave part of the new one in its
    // place.
    EXPECT_EQ(readBytes(path("page.htm")), old);
}

// Near an address-space limit a file the program could open but then not run
// with is refused with the error box, and the program stays responsive.
TEST_F(FilesOnX11, AFileThatWouldNotLeaveRoomUnderTheAddressSpaceLimitIsRefused)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#else
    QFile sparse(path("big.htm"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(qint64(250) << 20));
    sparse.close();
    std::optional<X11Session> session;
    ASSERT_NO_FATAL_FAILURE(startUnderAddressSpaceLimit(session, 932, QStringLiteral("big.htm")));

    EXPECT_TRUE(session->acceptErrorBox());
    session->keys(QStringLiteral("ctrl+o"));
    EXPECT_FALSE(session->waitForWindow(QStringLiteral("Open")).isEmpty());
    EXPECT_TRUE(session->isRunning());
#endif
}

// Under an address-space limit that leaves the program a few hundred MB
// above its own size, a small page named on the command line opens and saves.
TEST_F(FilesOnX11, ASmallPageOpensUnderAnAddressSpaceLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#else
    writeBytes(path("small.htm"), "<p>small</p>\n");
    std::optional<X11Session> session;
    ASSERT_NO_FATAL_FAILURE(startUnderAddressSpaceLimit(session, 700, QStringLiteral("small.htm")));

    session->type(QStringLiteral("x"));
    session->keys(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return readBytes(path("small.htm")) == "x<p>small</p>\n"; }))
        << readBytes(path("small.htm")).toStdString();
#endif
}

// A name that is not valid UTF-8, as a shell passes it: the program says it
// cannot open it, and Ctrl+S asks for a name instead of writing a second file
// beside it under a mangled one.
TEST_F(FilesOnX11, AFileNameThatIsNotUtf8IsRefusedAndNeverWrittenUnderAnotherName)
{
    const QByteArray rawName = "caf\xe9 \xff.html";
    const QByteArray raw = QFile::encodeName(dir.path()) + '/' + rawName;
    const QByteArray page = "<p>caf\xe9</p>";
    {
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, page.constData(), std::size_t(page.size())), page.size());
        ::close(fd);
    }
    // The program is started by a script that hands it the name's bytes.
    QTemporaryDir tools;
    const QString script = tools.filePath(QStringLiteral("start"));
    const QByteArray program = qgetenv("ORVANE_PROGRAM");
    writeBytes(script, "#!/bin/sh\nexec '" + program + "' \"$(printf 'caf\\351 \\377.html')\"\n");
    ASSERT_TRUE(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    qputenv("ORVANE_PROGRAM", QFile::encodeName(script));
    X11Session session(dir.path());
    qputenv("ORVANE_PROGRAM", program);
    ASSERT_TRUE(session.started());

    EXPECT_TRUE(session.acceptErrorBox());
    session.focus(session.frameWindow());
    session.type(QStringLiteral("x"));
    session.keys(QStringLiteral("ctrl+s"));
    const QString dialog = session.waitForWindow(QStringLiteral("Save As"));
    EXPECT_FALSE(dialog.isEmpty());
    if (!dialog.isEmpty()) {
        session.focus(dialog);
        session.keys(QStringLiteral("Escape"));
        EXPECT_TRUE(waitUntil([&] { return X11Session::xdotool({"search", "--onlyvisible", "--name", "^Save As$"}).isEmpty(); }));
    }
    EXPECT_TRUE(session.isRunning());

    // Qt leaves out names it cannot decode: the folder is read as it is.
    QList<QByteArray> names;
    if (DIR *folder = ::opendir(QFile::encodeName(dir.path()).constData())) {
        while (const dirent *entry = ::readdir(folder)) {
            if (entry->d_name[0] != '.')
                names.append(entry->d_name);
        }
        ::closedir(folder);
    }
    EXPECT_EQ(names, QList<QByteArray>{rawName});
    QByteArray bytes(64, '\0');
    const int fd = ::open(raw.constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    bytes.truncate(qsizetype(std::max<ssize_t>(0, ::read(fd, bytes.data(), std::size_t(bytes.size())))));
    ::close(fd);
    EXPECT_EQ(bytes, page);
    // Qt cannot reach it to remove it with the folder.
    ::unlink(raw.constData());
}

TEST(CommandLineWithoutDisplay, HelpVersionAndMistakes)
{
    const struct {
        QStringList arguments;
        int exitCode;
        QByteArray stdoutStart;
        QByteArray stderrText;
    } rows[] = {
        {{"--help"}, 0, "Usage: orvane-html [options] [FILE...]\n", ""},
        {{"--version"}, 0, "orvane-html 3.2.0\n", ""},
        {{"--no-such-option"}, 2, "", "orvane-html: Unknown option 'no-such-option'. Try 'orvane-html --help'.\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With these three gone Qt has no display to connect to, so the program must answer before
        // it needs one.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        // The program's path comes from ORVANE_PROGRAM. If that is unset nothing starts, and the
        // wait below fails the test.
        program.start(qEnvironmentVariable("ORVANE_PROGRAM"), row.arguments);
        ASSERT_TRUE(program.waitForFinished(20000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), row.exitCode);
        // Only the start of the output is fixed, so the list of options in the help can change;
        // the error text must match in full.
        EXPECT_TRUE(program.readAllStandardOutput().startsWith(row.stdoutStart));
        EXPECT_EQ(program.readAllStandardError(), row.stderrText);
    }
}

} // namespace
