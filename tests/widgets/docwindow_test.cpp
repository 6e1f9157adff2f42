/*
 * Drives a document window the way a user does, by typed keys, menu actions, toolbar buttons and
 * its command methods, and checks the caption, the editor's content, the files on disk and the
 * questions asked. Dialogs are answered from queues that a test fills before the command runs, and
 * the prompts record what was asked. Failing commands run through a guard that turns the failure
 * into an error box, which the tests then read. The permission tests rely on the process having
 * given up the rights that bypass permission bits.
 */
#include "application.h"
#include "documenttext.h"
#include "editor.h"
#include "editorprobe.h"
#include "framefixture.h"
#include "messages.h"
#include "tdocwindow.h"
#include "testsupport.h"
#include "tmainframe.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Adds short helpers to the frame fixture, whose first document window is `doc`. The keys go to
// the view instead of the editor's setters, so typing passes through the same handling as a
// user's, including the end tag added to a typed tag.
class DocWindow : public FrameFixture {
protected:
    void type(const QString &text) { QTest::keyClicks(view(), text); }
    QString caption() const { return doc->windowTitle(); }
    // Compares the pointer only and never follows it, so it may be asked about a window that has
    // been deleted.
    bool isOpen(TDocWindow *window) const { return frame.docWindows().contains(window); }
    // Runs a command as the program does: a failure goes to the error box.
    void run(const std::function<void()> &command) { guardedCall(command); }
};

TEST_F(DocWindow, StartsWithTheSkeletonUnmodifiedWithTheCaretAtTheEnd)
{
    // Only the caption carries a number; the file name stays plain "Untitled", and that is what
    // the save dialog later proposes.
    EXPECT_EQ(caption(), QStringLiteral("Untitled 1"));
    EXPECT_EQ(doc->fileName(), QStringLiteral("Untitled"));
    EXPECT_EQ(doc->editor()->bytes(), newDocumentSkeleton());
    // Pins the skeleton's length, so a change to its content has to be made here as well.
    EXPECT_EQ(doc->editor()->bytes().size(), 241);
    EXPECT_FALSE(doc->editor()->isModified());
    // The caret is compared with the length of the text, not of the bytes: each CR LF of the
    // skeleton is a single '\n' in the text, so the two lengths differ.
    EXPECT_EQ(doc->editor()->selectionStart(), doc->editor()->text().size());
    EXPECT_EQ(doc->editor()->selectionLength(), 0);
    EXPECT_TRUE(doc->parentWidget()->isMaximized());
}

TEST_F(DocWindow, OpenFileShowsTheFileWithTheCaretAtTheStart)
{
    writeBytes(path("index.html"), "<p>one\n<p>two\n");
    doc->OpenFile(path("index.html"));
    EXPECT_EQ(caption(), QStringLiteral("index.html"));
    EXPECT_EQ(doc->fileName(), path("index.html"));
    EXPECT_EQ(doc->editor()->text(), QStringLiteral("<p>one\n<p>two\n"));
    EXPECT_EQ(doc->editor()->selectionStart(), 0);
    EXPECT_FALSE(doc->editor()->isModified());

    // All breaks of this file are lone LFs, so an unedited save has to give back the same bytes
    // and must not turn them into CR LF.
    doc->Save1Click();
    EXPECT_EQ(readBytes(path("index.html")), "<p>one\n<p>two\n");
}

TEST_F(DocWindow, OpenFailureKeepsTheSkeletonButNamesThePath)
{
    // The typed character makes the document modified, so the test can tell that a failed open
    // keeps the content and the flag as they were.
    type(QStringLiteral("x"));
    const QString missing = path("missing.htm");
    run([&] { doc->OpenFile(missing); });
    // Comparing the whole list also shows that exactly one error box came up.
    EXPECT_EQ(prompts.errors, QStringList{Messages::cannotOpenFile(missing) + u'.'});
    EXPECT_EQ(caption(), QStringLiteral("missing.htm*"));
    // The window takes the path on before the read succeeds, so the missing file's name stays with
    // the old content.
    EXPECT_EQ(doc->fileName(), missing);
    EXPECT_EQ(doc->editor()->bytes(), newDocumentSkeleton() + "x");
    EXPECT_TRUE(doc->editor()->isModified());
}

TEST_F(DocWindow, SaveOfAnUnnamedDocumentAsksForANameProposingUntitled)
{
    // Typing "<p>" also inserts "</p>" behind the caret, which is why the saved file ends in both
    // tags.
    type(QStringLiteral("<p>"));
    prompts.saveAnswers.push_back(path("page.htm"));
    doc->Save1Click();
    EXPECT_EQ(prompts.savesProposed, QStringList{QStringLiteral("Untitled")});
    EXPECT_EQ(caption(), QStringLiteral("page.htm"));
    EXPECT_EQ(doc->fileName(), path("page.htm"));
    EXPECT_FALSE(doc->editor()->isModified());
    EXPECT_EQ(readBytes(path("page.htm")), newDocumentSkeleton() + "<p></p>");

    // Named now: the next save writes without asking.
    type(QStringLiteral("x"));
    // The "x" lands between the two tags because the caret stayed there after the first save.
    doc->Save1Click();
    // Still one proposal, the one from the first save.
    EXPECT_EQ(prompts.savesProposed.size(), 1);
    EXPECT_EQ(readBytes(path("page.htm")), newDocumentSkeleton() + "<p>x</p>");
}

TEST_F(DocWindow, SaveAsCancelledChangesNothing)
{
    type(QStringLiteral("x"));
    // An empty optional stands for a cancelled dialog.
    prompts.saveAnswers.push_back(std::nullopt);
    doc->Saveas1Click();
    EXPECT_EQ(caption(), QStringLiteral("Untitled 1*"));
    EXPECT_EQ(doc->fileName(), QStringLiteral("Untitled"));
    EXPECT_TRUE(doc->editor()->isModified());
}

TEST_F(DocWindow, SaveAsReplacesAnExistingFileAndProposesTheCurrentPath)
{
    writeBytes(path("a.htm"), "a");
    writeBytes(path("b.htm"), "old b");
    doc->OpenFile(path("a.htm"));
    // The chosen file exists already. Its old content must be replaced as a whole, and the window
    // goes on under the new name.
    prompts.saveAnswers.push_back(path("b.htm"));
    doc->Saveas1Click();
    // A named document proposes its full path, where an unnamed one proposes "Untitled".
    EXPECT_EQ(prompts.savesProposed, QStringList{path("a.htm")});
    EXPECT_EQ(readBytes(path("b.htm")), "a");
    EXPECT_EQ(caption(), QStringLiteral("b.htm"));
}

TEST_F(DocWindow, FailedSaveKeepsTheModifiedFlagAndTheOldFile)
{
    writeBytes(path("locked.htm"), "old");
    doc->OpenFile(path("locked.htm"));
    // The permission is taken away after the file is opened, and reading stays allowed so that the
    // content can be checked below. The save has to fail at writing.
    QFile::setPermissions(path("locked.htm"), QFileDevice::ReadOwner);
    type(QStringLiteral("x"));
    run([&] { doc->Save1Click(); });
    EXPECT_EQ(prompts.errors, QStringList{Messages::cannotCreateFile(path("locked.htm")) + u'.'});
    EXPECT_TRUE(doc->editor()->isModified());
    // The failed save must not have emptied or shortened the file.
    EXPECT_EQ(readBytes(path("locked.htm")), "old");

    // After Save As the new name is already taken when the write fails.
    prompts.errors.clear();
    // The folder does not exist, so the write fails after the dialog has been answered. The
    // caption then shows the new name with the star for unsaved changes.
    prompts.saveAnswers.push_back(path("folder-that-is-missing/new.htm"));
    run([&] { doc->Saveas1Click(); });
    EXPECT_EQ(prompts.errors, QStringList{Messages::cannotCreateFile(path("folder-that-is-missing/new.htm")) + u'.'});
    EXPECT_EQ(caption(), QStringLiteral("new.htm*"));
    EXPECT_TRUE(doc->editor()->isModified());
}

TEST_F(DocWindow, CloseQuestion)
{
    // Each row gives the answer to the close question and whether the save dialog gets a name.
    // Only the presence of saveAs matters, as the file is named after the row: "YesAndSaved"
    // writes YesAndSaved.htm.
    const struct {
        const char *name;
        std::vector<SaveAnswer> answers;
        std::optional<QString> saveAs;
        bool closes;
        bool written;
    } rows[] = {
        {"Cancel", {SaveAnswer::Cancel}, std::nullopt, false, false},
        {"No", {SaveAnswer::No}, std::nullopt, true, false},
        {"YesAndSaved", {SaveAnswer::Yes}, QStringLiteral("saved.htm"), true, true},
        {"YesButSaveDialogCancelled", {SaveAnswer::Yes}, std::nullopt, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new window, since a row may close its own. Windows whose close was
        // cancelled stay open beside the later ones.
        TDocWindow *window = frame.createDocWindow();
        QTest::keyClicks(editorView(window), QStringLiteral("edit"));
        prompts.saveChangesAsked.clear();
        prompts.saveChangesAnswers.assign(row.answers.begin(), row.answers.end());
        const QString target = path(QString::fromLatin1(row.name) + QStringLiteral(".htm"));
        // The answer is queued for every row, though with Cancel or No the save dialog never comes
        // up. What is left over is cleared at the end of the row, or it would answer the next
        // row's dialog.
        prompts.saveAnswers.push_back(row.saveAs ? std::optional<QString>(target) : std::nullopt);

        window->Close1Click();
        // Carries out the pending deletion, so that the frame's list is up to date when isOpen
        // looks at it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // One entry means that the question came up once, even where the save dialog was cancelled
        // afterwards.
        EXPECT_EQ(prompts.saveChangesAsked, QStringList{QStringLiteral("Untitled")});
        EXPECT_EQ(isOpen(window), !row.closes);
        EXPECT_EQ(QFile::exists(target), row.written);
        // The window may be used only where it stayed open; in the other rows it has been deleted.
        if (!row.closes) {
            EXPECT_TRUE(window->editor()->isModified());
        }
        prompts.saveAnswers.clear();
    }
}

TEST_F(DocWindow, UnmodifiedDocumentClosesWithoutAQuestion)
{
    doc->Close1Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No answer is scripted, so a question would have been cancelled and the window would still be
    // there.
    EXPECT_TRUE(prompts.saveChangesAsked.isEmpty());
    EXPECT_TRUE(frame.docWindows().isEmpty());
}

TEST_F(DocWindow, CloseQuestionNamesTheFullPath)
{
    writeBytes(path("index.html"), "x");
    doc->OpenFile(path("index.html"));
    type(QStringLiteral("y"));
    prompts.saveChangesAnswers.push_back(SaveAnswer::Cancel);
    doc->Close1Click();
    // The caption shows only "index.html", but the question gives the whole path.
    EXPECT_EQ(prompts.saveChangesAsked, QStringList{path("index.html")});
}

TEST_F(DocWindow, MenusCarryTheirCaptionsAndShortcuts)
{
    // Actions are found by object name, so renaming one in the program breaks its row. The
    // ampersands belong to the captions and mark the keyboard mnemonics.
    const struct {
        const char *name;
        const char *caption;
        const char *shortcut;
    } rows[] = {
        {"New1", "&New", "Ctrl+N"},           {"Open1", "&Open...", "Ctrl+O"},
        {"Close1", "&Close", ""},             {"Save1", "&Save", "Ctrl+S"},
        {"Saveas1", "Save &as...", ""},       {"Print1", "&Print", "Ctrl+P"},
        {"Printersetup1", "Printer setup...", ""}, {"Preview1", "Pre&view", "Ctrl+V"},
        {"Exit1", "E&xit", "Ctrl+X"},         {"Cut1", "Cu&t", "Ctrl+X"},
        {"Copy1", "&Copy", "Ctrl+C"},         {"Paste1", "&Paste", "Ctrl+V"},
        {"Delete1", "De&lete", ""},           {"Selectall1", "Select &all", "Ctrl+A"},
        {"Wordwrap1", "&Word wrap", ""},      {"Is1", "&Increase Size", ""},
        {"Ds1", "&Decrease Size", ""},        {"Cut2", "Cu&t", "Ctrl+X"},
        {"Copy2", "&Copy", "Ctrl+C"},         {"Paste2", "&Paste", "Ctrl+V"},
        {"Delete2", "De&lete", ""},           {"Undo", "&Undo", "Ctrl+Z"},
        {"Redo", "&Redo", "Ctrl+Y"},          {"LivePreview", "Live &preview", "F12"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto *action = doc->findChild<QAction *>(QString::fromLatin1(row.name));
        // Stops the test here, because the next lines follow the pointer.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromLatin1(row.caption));
        EXPECT_EQ(action->shortcut().toString(), QString::fromLatin1(row.shortcut));
    }
    // These three view options are on in a new window.
    for (const char *checked : {"Wordwrap1", "SyntaxColours", "LineNumbers"})
        EXPECT_TRUE(doc->findChild<QAction *>(QString::fromLatin1(checked))->isChecked()) << checked;

    // Turns a menu into a list with "-" for each separator, so that one comparison covers
    // captions, order and grouping. A submenu appears by its own caption, as "&Encoding" does.
    const auto captions = [](const QMenu *menu) {
        QStringList texts;
        for (const QAction *action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    };
    EXPECT_EQ(captions(doc->findChild<QMenu *>(QStringLiteral("File1"))),
              QStringList({"&New", "&Open...", "&Close", "-", "&Save", "Save &as...", "-", "&Print",
                           "Printer setup...", "-", "Pre&view", "-", "E&xit"}));
    EXPECT_EQ(captions(doc->findChild<QMenu *>(QStringLiteral("Edit1"))),
              QStringList({"Cu&t", "&Copy", "&Paste", "De&lete", "-", "Select &all", "-", "&Undo", "&Redo"}));
    EXPECT_EQ(captions(doc->findChild<QMenu *>(QStringLiteral("Character1"))),
              QStringList({"&Word wrap", "-", "&Increase Size", "&Decrease Size", "-", "&Syntax colours",
                           "&Line numbers", "Live &preview", "&Encoding"}));
    EXPECT_EQ(captions(doc->contextMenu()), QStringList({"Cu&t", "&Copy", "&Paste", "De&lete"}));
}

TEST_F(DocWindow, ToolbarButtonsStandInPlaceWithTheirToolTips)
{
    // Buttons are 23 pixels wide and touch within a group, while a gap of 3 parts the groups. The
    // third button ends at 46 + 23 = 69, so the next group starts at 72.
    const struct {
        const char *name;
        int left;
        const char *toolTip;
    } rows[] = {
        {"SpeedButton1", 0, "New"},          {"SpeedButton2", 23, "Open"},
        {"SpeedButton3", 46, "Save"},        {"SpeedButton6", 72, "Print"},
        {"SpeedButton7", 95, "Printer Setup"}, {"Cut3", 121, "Cut"},
        {"Copy3", 144, "Copy"},              {"Paste3", 167, "Paste"},
        {"Delete3", 190, "Delets"},          {"SpeedButton4", 216, "Increase Size"},
        {"SpeedButton5", 239, "Decrease Size"}, {"Col1", 265, "Colours"},
        {"SpeedButton8", 291, "Preview in Browser"},
    };
    auto *bar = doc->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 29);
    EXPECT_EQ(bar->geometry().top(), 0);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto *button = bar->findChild<QToolButton *>(QString::fromLatin1(row.name));
        ASSERT_NE(button, nullptr);
        // The position is relative to the bar. With a top of 2 and a height of 22, each button
        // fits into the bar's 29 pixels.
        EXPECT_EQ(button->geometry(), QRect(row.left, 2, 23, 22));
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(row.toolTip));
        EXPECT_TRUE(button->autoRaise());
        // An icon that failed to load gives a null image, so this shows that each button has a
        // picture.
        EXPECT_FALSE(button->icon().pixmap(16).toImage().isNull());
    }
}

TEST_F(DocWindow, ToolbarAndKeysRunTheFileCommands)
{
    type(QStringLiteral("a"));
    // Only the first save needs a scripted name; Ctrl+S further down writes to the same file
    // without asking.
    prompts.saveAnswers.push_back(path("bar.htm"));
    doc->findChild<QToolButton *>(QStringLiteral("SpeedButton3"))->click();
    EXPECT_EQ(readBytes(path("bar.htm")), newDocumentSkeleton() + "a");

    type(QStringLiteral("b"));
    // The key is sent to the editor view, so the shortcut has to work while the text has the
    // focus.
    QTest::keyClick(editorView(doc), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readBytes(path("bar.htm")), newDocumentSkeleton() + "ab");
    EXPECT_FALSE(doc->editor()->isModified());
    EXPECT_EQ(doc->editor()->bytes(), newDocumentSkeleton() + "ab");  // the key typed nothing

    // The key and the button each add one window to the first, giving two and then three.
    QTest::keyClick(editorView(doc), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(frame.docWindows().size(), 2);
    doc->findChild<QToolButton *>(QStringLiteral("SpeedButton1"))->click();
    EXPECT_EQ(frame.docWindows().size(), 3);

    writeBytes(path("opened.htm"), "o");
    // Opening through the command puts the file into a further window, the fourth, unlike
    // OpenFile, which loads into the window it is called on.
    prompts.openAnswers.push_back(path("opened.htm"));
    QTest::keyClick(editorView(frame.activeDocWindow()), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(frame.docWindows().size(), 4);
    EXPECT_EQ(frame.activeDocWindow()->windowTitle(), QStringLiteral("opened.htm"));
    EXPECT_EQ(frame.activeDocWindow()->editor()->bytes(), "o");
}

TEST_F(DocWindow, Utf8WithSeparatorsShowsItsCharactersAndIsSavedAsItWas)
{
    // E2 80 A8 and E2 80 A9 are U+2028 and U+2029, and EF B7 90 and EF B7 91 are U+FDD0 and
    // U+FDD1. Only the two CR LF pairs may become '\n' in the text; the separators have to stay
    // characters of their own.
    const QByteArray bytes("<p>caf\xc3\xa9\xe2\x80\xa8one\xe2\x80\xa9two\xef\xb7\x90\r\n<p>\xef\xb7\x91\r\n");
    writeBytes(path("page.htm"), bytes);
    doc->OpenFile(path("page.htm"));
    EXPECT_EQ(doc->editor()->encoding(), Encoding::Utf8);
    EXPECT_EQ(doc->editor()->text(), QString::fromUtf16(u"<p>caf\u00e9\u2028one\u2029two\ufdd0\n<p>\ufdd1\n"));
    // Paints at once, so that drawing these characters is exercised before the save.
    view()->repaint();
    doc->Save1Click();
    EXPECT_EQ(readBytes(path("page.htm")), bytes);
}

// Needs no window: it asks the check directly about files in a folder of its own.
TEST(SaveDialog, RefusesFilesThatCannotBeWritten)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("free.htm"), "x");
    writeBytes(dir.filePath("locked.htm"), "x");
    QFile::setPermissions(dir.filePath("locked.htm"), QFileDevice::ReadOwner);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ro")));
    // The owner may still enter the folder but not create files in it, so what is tested is the
    // missing write permission and not an unreachable path.
    QFile::setPermissions(dir.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    EXPECT_TRUE(isWritableSaveTarget(dir.filePath("free.htm")));
    // The file does not exist yet, so the answer depends on the folder, which can be written.
    EXPECT_TRUE(isWritableSaveTarget(dir.filePath("new.htm")));
    EXPECT_FALSE(isWritableSaveTarget(dir.filePath("locked.htm")));
    EXPECT_FALSE(isWritableSaveTarget(dir.filePath("ro/new.htm")));
    // Gives write permission back before the temporary folder is removed, so that the subfolder
    // cannot hinder its removal.
    QFile::setPermissions(dir.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
