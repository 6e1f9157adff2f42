// The document window's and frame's commands that hand work to the preview,
// the printer and the About box, run from their menus, buttons and keys.
#include "editor.h"
#include "previewfile.h"
#include "printing.h"
#include "recordingshell.h"
#include "scriptedprintdialogs.h"
#include "framefixture.h"
#include "taboutbox.h"
#include "tdocwindow.h"
#include "testsupport.h"
#include "tmainframe.h"

#include <QAction>
#include <QMdiArea>
#include <QMenuBar>
#include "editorview.h"
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Gives each test a recording shell in place of a real viewer, and points the runtime directory at
// the fixture's temporary one.
class WindowCommands : public FrameFixture {
protected:
    void SetUp() override
    {
        // Set before the base set-up, so anything that step runs already sees the temporary
        // directory.
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
        FrameFixture::SetUp();
    }
    // Removes the variable rather than restoring an earlier value, so later tests in this process
    // start without it.
    void TearDown() override { qunsetenv("XDG_RUNTIME_DIR"); }

    RecordingShell shell;
};

TEST_F(WindowCommands, PreviewWritesTheTextAndLeavesTheDocumentAlone)
{
    QTest::keyClicks(view(), QStringLiteral("<p>"));
    button("SpeedButton8")->click();
    // An assertion, not an expectation: with an empty list, the first() below would have nothing
    // to return.
    ASSERT_EQ(shell.urls(), QList<QUrl>{QUrl::fromLocalFile(previewFilePath())});
    EXPECT_EQ(shell.requests.first().owner, &frame);
    EXPECT_EQ(readBytes(previewFilePath()), doc->editor()->bytes());
    // Previewing is not saving: the name and title stay untitled and the typed text still counts
    // as modified.
    EXPECT_EQ(doc->fileName(), QStringLiteral("Untitled"));
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("Untitled 1"));
    EXPECT_TRUE(doc->editor()->isModified());

    // The File menu's Preview does the same, for another document.
    TDocWindow *second = frame.createDocWindow();
    second->editor()->setBytes("second");
    second->findChild<QAction *>(QStringLiteral("Preview1"))->trigger();
    // The shell keeps adding up requests: one from the button, one from this menu item.
    EXPECT_EQ(shell.requests.size(), 2);
    // The second preview replaces the first one's contents at the same path, so no "<p>" remains.
    EXPECT_EQ(readBytes(previewFilePath()), "second");
}

TEST_F(WindowCommands, PrintSendsTheTextToTheCurrentPrinter)
{
    ScriptedPrintDialogs dialogs;
    QPrinter &printer = currentPrinter();
    // PDF output to a file lets the test read back what was printed, with no real printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    doc->editor()->setBytes("printed words");

    // Queued before the key press, because the dialog is asked for while that key is being
    // handled.
    dialogs.printAnswers = {DialogAnswer::Ok};
    QTest::keyClick(view(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(dialogs.printsAsked, 1);
    ASSERT_TRUE(QFile::exists(dir.filePath("out.pdf")));
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {dir.filePath("out.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished());
    // simplified() trims and collapses whitespace, so the line and page breaks pdftotext adds
    // don't matter.
    EXPECT_EQ(QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified(), QStringLiteral("printed words"));

    dialogs.setupAnswers = {DialogAnswer::Cancel};
    button("SpeedButton7")->click();
    action("Printersetup1")->trigger();
    EXPECT_EQ(dialogs.setupsAsked, 2);
    button("SpeedButton6")->click();
    // The count includes the earlier Ctrl+P, so the button accounts for the second.
    EXPECT_EQ(dialogs.printsAsked, 2);
}

TEST_F(WindowCommands, AboutDisablesTheFrameUntilTheBoxCloses)
{
    // The callback is what enables the frame again. As a local, the box is destroyed before the
    // fixture's frame, its parent.
    TAboutBox about(&frame, [this] { frame.setFrameEnabled(true); });
    frame.setAboutBox(&about);
    QAction *aboutItem = frame.menuBar()->actions().last();
    ASSERT_EQ(aboutItem->text(), QStringLiteral("&About"));

    aboutItem->trigger();
    EXPECT_TRUE(about.isVisible());
    EXPECT_FALSE(frame.menuBar()->isEnabled());
    EXPECT_FALSE(frame.mdiArea()->isEnabled());
    EXPECT_TRUE(about.isEnabled());
    // No key reaches a menu meanwhile.
    QTest::keyClick(&about, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(frame.docWindows().size(), 1);

    about.close();
    EXPECT_FALSE(about.isVisible());
    EXPECT_TRUE(frame.menuBar()->isEnabled());
    EXPECT_TRUE(frame.mdiArea()->isEnabled());
    // The same key now opens a second document, which shows that the count of 1 above came from
    // the disabled frame.
    QTest::keyClick(view(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(frame.docWindows().size(), 2);

    // The window manager can still close the frame while the box is up.
    QSignalSpy closed(&frame, &TMainFrame::frameClosed);
    aboutItem->trigger();
    EXPECT_TRUE(frame.close());
    EXPECT_EQ(closed.count(), 1);
}

} // namespace
