/*
 * Runs previewInBrowser from the document's bytes to the request the shell gets, with real files
 * and a shell that records. The fixture points XDG_RUNTIME_DIR at a temporary folder, so
 * previewPath can spell out where the file must land without asking the code under test. The tests
 * then look at both ends: the bytes on disk and shell.requests.
 */
#include "messages.h"
#include "preview.h"
#include "previewfile.h"
#include "recordingshell.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class Preview : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", oldRuntimeDir); }

    QString previewPath() const { return runtime.filePath(QStringLiteral("orvane-html/rozazuda.html")); }

    QTemporaryDir runtime;
    QByteArray oldRuntimeDir;
    RecordingShell shell;
    QWidget owner;
};

TEST_F(Preview, HandsTheWrittenFileToTheShellEachTime)
{
    const QByteArray first = withCrLf(allByteValues());
    const QByteArray second = QByteArrayLiteral("<html>\r\n<body>second</body>\r\n</html>\r\n");

    previewInBrowser(first, QString(), &owner);
    EXPECT_EQ(readBytes(previewPath()), first);
    previewInBrowser(second, QString(), &owner);
    EXPECT_EQ(readBytes(previewPath()), second);

    // Both previews use one path, so the second request has the same address as the first and must
    // still be made.
    ASSERT_EQ(shell.requests.size(), 2);
    for (const RecordingShell::Request &request : shell.requests) {
        EXPECT_EQ(request.url.scheme(), QStringLiteral("file"));
        EXPECT_EQ(request.url.toLocalFile(), previewPath());
        EXPECT_EQ(request.url, QUrl::fromLocalFile(previewFilePath()));
        EXPECT_EQ(request.owner, &owner);
    }
}

TEST_F(Preview, AFileThatCannotBeWrittenIsAnErrorAndNothingOpens)
{
    // The folder is planted as a link to somewhere else.
    QTemporaryDir elsewhere;
    // The link leads to a real folder, so a write that followed it could succeed. The error must
    // come from refusing the link, and the empty target shows that nothing went through.
    ASSERT_TRUE(QFile::link(elsewhere.path(), runtime.filePath(QStringLiteral("orvane-html"))));

    try {
        previewInBrowser("<html></html>", QString(), &owner);
        FAIL() << "the preview did not fail";
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Cannot create file ") + previewPath());
    }
    EXPECT_TRUE(shell.requests.isEmpty());
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

} // namespace
