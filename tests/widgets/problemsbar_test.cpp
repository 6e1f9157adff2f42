// The page's checks in a real document window: after a pause in typing, on
// demand, the marks, the list, F8 and Shift+F8, Escape, the switch.
#include "editor.h"
#include "editorview.h"
#include "framefixture.h"
#include "markupcommands.h"
#include "problemsbar.h"
#include "settings.h"
#include "textdocument.h"

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QSignalSpy>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ProblemsBarTest : public FrameFixture {
protected:
    ProblemsBar *bar() const { return doc->markupCommands()->problemsBar(); }
    QListWidget *list() const { return bar()->findChild<QListWidget *>(QStringLiteral("ProblemsList")); }
    QStringList listed() const
    {
        QStringList lines;
        for (int i = 0; i < list()->count(); ++i)
            lines << list()->item(i)->text();
        return lines;
    }
    QStringList shown() const
    {
        QStringList lines;
        for (const ProblemsBar::Shown &s : bar()->shownProblems())
            lines << s.text;
        return lines;
    }
    // Waits for the check under way, or the one a pause starts.
    bool waitForCheck(int timeout = 5000)
    {
        return QTest::qWaitFor([this] { return !bar()->isChecking() && !bar()->shownProblems().empty(); }, timeout);
    }
    QString selected() const { return view()->selectedText(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view(), key, modifiers);
    }
    // A page saved in the test's folder, with a picture beside it.
    void openPage(const QByteArray &text)
    {
        QFile picture(path(QStringLiteral("logo.png")));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("png");
        picture.close();
        QFile page(path(QStringLiteral("page.html")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(text);
        page.close();
        doc->OpenFile(path(QStringLiteral("page.html")));
        view()->setFocus();
    }
    // Pixels of the text in the red of an error's mark and in the amber of a
    // warning's, or a blend of them with the white base.
    std::pair<int, int> markPixels() const
    {
        const QImage shot = view()->viewport()->grab().toImage();
        int red = 0;
        int amber = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() - c.green() > 60 && c.red() - c.blue() > 60 && std::abs(c.green() - c.blue()) < 40;
                amber += c.red() - c.blue() > 60 && c.green() - c.blue() > 20;
            }
        }
        return {red, amber};
    }
};

const QByteArray kPage = "<!doctype html><html lang=en><head><meta charset=utf-8><title>t</title></head><body>\n<p id=a>x</p>\n<img src=logo.png>\n<a href=gone.html>g</a> <a href=#a>a</a>\n<i id=a></i>\n</body></html>\n";

TEST_F(ProblemsBarTest, MarksAppearAfterAPauseAndTheListOnDemand)
{
    // In black on white, so that only the marks have colour.
    doc->editor()->setSyntaxColours(false);
    openPage(kPage);
    EXPECT_EQ(markPixels(), std::make_pair(0, 0));
    ASSERT_TRUE(waitForCheck());
    const QStringList expected{"3:2 <img> has no alt text", "4:9 File not found: gone.html", "5:7 Duplicate id \"a\" (first on line 2)"};
    EXPECT_EQ(shown(), expected);
    EXPECT_FALSE(bar()->isVisible());
    const auto [red, amber] = markPixels();
    EXPECT_GT(red, 3);
    EXPECT_GT(amber, 3);

    action("CheckPage")->trigger();
    EXPECT_TRUE(bar()->isVisible());
    ASSERT_TRUE(waitForCheck());
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(bar()->status(), QStringLiteral("2 errors, 1 warning"));
}

// The frame's status bar counts the problems of the window the user is in.
TEST_F(ProblemsBarTest, StatusBarCountsTheProblems)
{
    QLabel *count = frame.findChild<QLabel *>(QStringLiteral("ProblemsCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_FALSE(count->isVisible());
    openPage(kPage);
    ASSERT_TRUE(waitForCheck());
    EXPECT_EQ(count->text(), QStringLiteral("2 errors, 1 warning"));
    EXPECT_TRUE(count->isVisible());

    // The new document's text declares no doctype.
    TDocWindow *second = frame.createDocWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.activeDocWindow() == second; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return count->text() == QStringLiteral("0 errors, 1 warning"); }, 5000));
    EXPECT_TRUE(count->isVisible());
    // Neither is modified: closing asks nothing.
    frame.findChild<QMdiArea *>()->closeAllSubWindows();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !count->isVisible(); }, 2000));
}

// Hovering over a marked range shows its message; elsewhere no tip.
TEST_F(ProblemsBarTest, ToolTipOverAMark)
{
    openPage(kPage);
    ASSERT_TRUE(waitForCheck());
    EditorView *text = view();
    const auto tipAt = [&](qsizetype position) {
        const QPoint point = positionInViewport(text, position).center() + QPoint(2, 0);
        QHelpEvent help(QEvent::ToolTip, point, text->viewport()->mapToGlobal(point));
        QApplication::sendEvent(text->viewport(), &help);
        const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        // It goes after a moment.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        return tip;
    };
    EXPECT_EQ(tipAt(kPage.indexOf("gone.html") + 3), QStringLiteral("File not found: gone.html"));
    EXPECT_EQ(tipAt(kPage.indexOf("<img") + 2), QStringLiteral("<img> has no alt text"));
    EXPECT_EQ(tipAt(kPage.indexOf("<!doctype") + 3), QString());
    EXPECT_EQ(tipAt(kPage.indexOf("logo.png") + 3), QString());
}

TEST_F(ProblemsBarTest, F8WalksTheProblemsRoundThePage)
{
    openPage(kPage);
    ASSERT_TRUE(waitForCheck());
    doc->editor()->moveCaretToStart();
    const QStringList walk{"img", "gone.html", "a", "img"};
    for (const QString &next : walk) {
        press(Qt::Key_F8);
        EXPECT_EQ(selected(), next);
    }
    press(Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_EQ(selected(), QStringLiteral("a"));
    press(Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_EQ(selected(), QStringLiteral("gone.html"));
}

// The marks move with the text until the next check; one whose text was
// edited is left out until then.
TEST_F(ProblemsBarTest, MarksFollowEditsUntilTheNextCheck)
{
    openPage(kPage);
    ASSERT_TRUE(waitForCheck());
    const TextDocument &document = view()->document();
    const qsizetype gone = kPage.indexOf("gone.html");
    doc->editor()->selectBytes(gone, gone + 1);
    QTest::keyClicks(view(), QStringLiteral("G"));
    const qsizetype paragraph = kPage.indexOf("<p id=a>");
    doc->editor()->selectBytes(paragraph, paragraph);
    QTest::keyClicks(view(), QStringLiteral("xyz"));
    std::vector<ProblemsBar::Shown> now = bar()->shownProblems();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(document.buffer().bytes(now[0].start, now[0].end - now[0].start), QByteArray("img"));
    EXPECT_EQ(document.buffer().bytes(now[1].start, now[1].end - now[1].start), QByteArray("a"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return bar()->shownProblems().size() == 3; }, 5000));
    EXPECT_EQ(shown()[1], QStringLiteral("4:9 File not found: Gone.html"));
    EXPECT_EQ(shown()[0], QStringLiteral("3:2 <img> has no alt text"));
}

TEST_F(ProblemsBarTest, CheckWhileTypingIsASwitchRemembered)
{
    QAction *whileTyping = action("CheckWhileTyping");
    ASSERT_TRUE(whileTyping->isChecked());
    whileTyping->trigger();
    EXPECT_FALSE(readSetting(QStringLiteral("markup/checkWhileTyping"), true));
    openPage(kPage);
    QTest::qWait(ProblemsBar::kPause * 3);
    EXPECT_TRUE(bar()->shownProblems().empty());
    EXPECT_EQ(bar()->status(), QStringLiteral("Not checked yet"));
    action("CheckPage")->trigger();
    ASSERT_TRUE(waitForCheck());
    EXPECT_EQ(bar()->shownProblems().size(), 3u);

    TDocWindow *second = frame.createDocWindow();
    EXPECT_FALSE(second->findChild<QAction *>(QStringLiteral("CheckWhileTyping"))->isChecked());
    whileTyping->trigger();
    EXPECT_TRUE(readSetting(QStringLiteral("markup/checkWhileTyping"), false));
}

// The page's checks follow the help's items in the menu, behind a separator.
TEST_F(ProblemsBarTest, MenuItemsAfterTheHelpsItems)
{
    const QList<QAction *> items = doc->markupCommands()->menu()->actions();
    QStringList names;
    for (QAction *item : items)
        names << (item->isSeparator() ? QStringLiteral("-") : item->objectName());
    const QStringList tail{"IndentNewLines", "-", "CheckPage", "NextProblem", "PreviousProblem", "CheckWhileTyping",
                           "CheckSpelling"};
    EXPECT_EQ(names.mid(names.size() - tail.size()), tail);
    EXPECT_EQ(action("NextProblem")->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(action("PreviousProblem")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F8));
}

// A large page is checked only on demand, in the background, and Escape in
// the text cancels it.
TEST_F(ProblemsBarTest, ALargePageOnlyOnDemandAndEscapeCancels)
{
    QByteArray text;
    while (text.size() <= 64 * 1024 * 1024)
        text += "<p><img src=logo.png> <a href=#nowhere>x</a></p>\n";
    doc->editor()->setBytes(text);
    view()->setFocus();
    QTest::qWait(ProblemsBar::kPause * 3);
    EXPECT_FALSE(bar()->isChecking());
    EXPECT_TRUE(bar()->shownProblems().empty());
    action("CheckPage")->trigger();
    EXPECT_TRUE(bar()->isChecking());
    press(Qt::Key_Escape);
    EXPECT_FALSE(bar()->isChecking());
    EXPECT_EQ(bar()->status(), QStringLiteral("Check cancelled"));
    EXPECT_TRUE(bar()->shownProblems().empty());
    EXPECT_EQ(view()->document().buffer().size(), text.size());
}

} // namespace
