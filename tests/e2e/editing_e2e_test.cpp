#include "documenttext.h"
#include "tdocwindow.h"
#include "testsupport.h"
#include "tmainframe.h"
#include "x11session.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString clipboardText()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    xclip.waitForFinished(10000);
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// Another program puts text on the clipboard: xclip keeps serving it from
// the background until someone else takes the clipboard.
void copyInAnotherProgram(const QByteArray &text)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    xclip.write(text);
    xclip.closeWriteChannel();
    xclip.waitForFinished(10000);
}

// Where a toolbar button of the start-up window sits within the frame: laid
// out by the same classes, style and fonts here, off screen.
QPoint toolbarButtonCentre(const char *name)
{
    TMainFrame frame;
    TDocWindow *doc = frame.createDocWindow();
    frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    auto *button = doc->findChild<QToolButton *>(QString::fromLatin1(name));
    return button->mapTo(&frame, button->rect().center());
}

class EditingOnX11 : public ::testing::Test {
protected:
    // Saves the start-up document through the real save dialog as `name`.
    QByteArray savedText(X11Session &session, const QString &name)
    {
        session.keys(QStringLiteral("ctrl+s"));
        const QString dialog = session.waitForWindow(QStringLiteral("Save As"));
        if (dialog.isEmpty())
            return "no save dialog";
        session.focus(dialog);
        session.keys(QStringLiteral("ctrl+a"));
        session.type(name);
        session.keys(QStringLiteral("Return"));
        const QString path = dir.filePath(name + QStringLiteral(".htm"));
        waitUntil([&] { return QFile::exists(path); });
        return readBytes(path);
    }

    QTemporaryDir dir;
};

TEST_F(EditingOnX11, CtrlXCutsOnlyASelectionToTheSystemClipboard)
{
    copyInAnotherProgram("before");
    X11Session session(dir.path());
    ASSERT_TRUE(session.started());

    session.keys(QStringLiteral("ctrl+x"));
    EXPECT_TRUE(session.isRunning());
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));

    session.type(QStringLiteral("hello"));
    session.keys(QStringLiteral("shift+Home ctrl+x"));
    EXPECT_TRUE(waitUntil([] { return clipboardText() == QStringLiteral("hello"); })) << clipboardText().toStdString();
    EXPECT_EQ(savedText(session, QStringLiteral("cut")), newDocumentSkeleton());
}

TEST_F(EditingOnX11, TextCopiedByAnotherProgramEnablesThePasteButton)
{
    const QPoint paste = toolbarButtonCentre("Paste3");
    X11Session session(dir.path());
    ASSERT_TRUE(session.started());
    const QString frame = session.frameWindow();
    const auto clickPaste = [&] {
        X11Session::xdotool({"mousemove", "--window", frame, QString::number(paste.x()), QString::number(paste.y()),
                             "click", "1"});
    };

    // Nothing in the window is touched: the toolbar learns of the new text
    // by itself, within a tick (given a generous margin on a busy machine).
    copyInAnotherProgram("<b>from outside</b>");
    QTest::qWait(500);
    clickPaste();
    EXPECT_EQ(savedText(session, QStringLiteral("pasted")), newDocumentSkeleton() + "<b>from outside</b>");
}

TEST_F(EditingOnX11, ColourMixerPutsThePickedColourIntoTheDocument)
{
    const QPoint colours = toolbarButtonCentre("Col1");
    X11Session session(dir.path());
    ASSERT_TRUE(session.started());
    const QString frame = session.frameWindow();
    X11Session::xdotool({"mousemove", "--window", frame, QString::number(colours.x()), QString::number(colours.y()),
                         "click", "1"});
    const QString mixer = session.waitForWindow(QStringLiteral("Colors"));
    ASSERT_FALSE(mixer.isEmpty());

    // Palette cell 9, pure red: second column, third row of 25-pixel cells
    // in the grid at (8, 264).
    X11Session::xdotool({"mousemove", "--window", mixer, "45", "326", "click", "1"});
    session.focus(mixer);
    session.keys(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([] { return clipboardText() == QStringLiteral("#FF0000"); })) << clipboardText().toStdString();

    session.focus(frame);
    EXPECT_EQ(savedText(session, QStringLiteral("red")), newDocumentSkeleton() + "#FF0000");
}

TEST_F(EditingOnX11, CtrlYAndCtrlShiftZBothRedo)
{
    X11Session session(dir.path());
    ASSERT_TRUE(session.started());
    session.type(QStringLiteral("one"));
    session.keys(QStringLiteral("Return"));
    session.type(QStringLiteral("two"));
    // Typing, then the line break, then typing again: three steps.
    session.keys(QStringLiteral("ctrl+z ctrl+z ctrl+y"));
    session.keys(QStringLiteral("ctrl+z ctrl+shift+z ctrl+y"));
    EXPECT_EQ(savedText(session, QStringLiteral("redone")), newDocumentSkeleton() + "one\r\ntwo");
}

} // namespace
