// The Search menu, the find bar and the go-to-line prompt in the real frame,
// driven with keys through the program's shortcut router.
#include "editor.h"
#include "findbar.h"
#include "framefixture.h"
#include "gotolinebar.h"
#include "recordingshell.h"
#include "searchcommands.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

class FindBarTest : public FrameFixture {
protected:
    FindBar *bar() const { return doc->searchCommands()->findBar(); }
    QLineEdit *field(const char *name) const { return doc->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QString status() const { return bar()->status(); }
    void press(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(widget, key, modifiers);
    }
    QString selected() const { return view()->selectedText(); }
    // 24 MB of `row` in the document, long enough that replacing "cell" by
    // "cells" runs between events, and the bar open with both fields filled.
    struct LongText {
        QByteArray text;
        QByteArray replaced;
    };
    LongText openLongReplace(QByteArray row)
    {
        LongText long_;
        const QByteArray replacedRow = QByteArray(row).replace("cell", "cells");
        while (long_.text.size() < 24 * 1024 * 1024) {
            long_.text += row;
            long_.replaced += replacedRow;
        }
        doc->editor()->setBytes(long_.text);
        press(view(), Qt::Key_H, Qt::ControlModifier);
        QTest::keyClicks(field("findField"), QStringLiteral("cell"));
        QTest::keyClicks(field("replaceField"), QStringLiteral("cells"));
        return long_;
    }
    // `megabytes` of lines of 'a' and then "the end", in the document, with
    // the focus in the text.
    QByteArray openLinesOfA(qsizetype megabytes)
    {
        QByteArray text(megabytes * 1024 * 1024, 'a');
        for (qsizetype i = 80; i < text.size(); i += 81)
            text[i] = '\n';
        text += "\nthe end";
        doc->editor()->setBytes(text);
        view()->setFocus();
        return text;
    }
    // How many pixels of the viewport have the match mark's colour, by
    // default the one on a light base.
    int markedPixels(const QColor &mark = QColor(0xFF, 0xE0, 0x66)) const
    {
        const QImage shot = view()->viewport()->grab().toImage();
        int marked = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                marked += shot.pixelColor(x, y) == mark;
        }
        return marked;
    }
};

TEST_F(FindBarTest, SearchMenuFollowsTextWithItsItemsAndKeys)
{
    QStringList captions;
    for (const QAction *action : frame.menuBar()->actions())
        captions.append(action->text());
    // Text comes directly before Search: the two positions in the menu bar must differ by exactly
    // one.
    ASSERT_EQ(captions.indexOf(QStringLiteral("&Search")), captions.indexOf(QStringLiteral("&Text")) + 1);
    const QMenu *search = doc->searchCommands()->menu();
    QStringList items;
    // Flattens the menu to one string per entry, a dash for a separator, so a single comparison
    // covers order, captions and keys. The default toString gives the portable form, such as
    // Ctrl+F, whatever the platform.
    for (const QAction *action : search->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text() + u' ' + action->shortcut().toString());
    EXPECT_EQ(items, QStringList({"&Find... Ctrl+F", "Find &next F3", "Find &previous Shift+F3", "-",
                                  "&Replace... Ctrl+H", "-", "&Go to line... Ctrl+G"}));
}

TEST_F(FindBarTest, FindsWithEnterAndShiftEnterCountingAndWrapping)
{
    doc->editor()->setBytes("cat one\nCat two\nconcat three\n");
    view()->setFocus();
    press(view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field("findField"));

    // The keys arrive one by one and the search follows the typing. The match must stay at 0 while
    // "c" grows to "cat", not step on to a later one with each letter.
    QTest::keyClicks(field("findField"), QStringLiteral("cat"));
    EXPECT_EQ(view()->selectionStart(), 0);
    EXPECT_EQ(selected(), QStringLiteral("cat"));
    EXPECT_EQ(status(), QStringLiteral("1 of 3"));

    press(field("findField"), Qt::Key_Return);
    EXPECT_EQ(selected(), QStringLiteral("Cat"));
    EXPECT_EQ(status(), QStringLiteral("2 of 3"));
    press(field("findField"), Qt::Key_Return);
    // The lines before "concat" take 8 characters each, so it starts at 16 and its "cat" at 19.
    EXPECT_EQ(view()->selectionStart(), 19);
    EXPECT_EQ(status(), QStringLiteral("3 of 3"));
    press(field("findField"), Qt::Key_Return);
    EXPECT_EQ(view()->selectionStart(), 0);
    EXPECT_EQ(status(), QStringLiteral("1 of 3 (wrapped)"));
    // Going backwards from the first match wraps to the last, and the status says so in this
    // direction too.
    press(field("findField"), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view()->selectionStart(), 19);
    EXPECT_EQ(status(), QStringLiteral("3 of 3 (wrapped)"));
    // F3 through the menu's key, from the find field.
    press(field("findField"), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(selected(), QStringLiteral("Cat"));

    // With case respected "Cat" drops out, leaving the matches at 0 and 19. The search goes on
    // from the selected "Cat" at 8, so it reaches 19, the second of two, without wrapping.
    bar()->findChild<QCheckBox *>(QStringLiteral("matchCase"))->setChecked(true);
    press(field("findField"), Qt::Key_F3);
    EXPECT_EQ(view()->selectionStart(), 19);
    EXPECT_EQ(status(), QStringLiteral("2 of 2"));
    // Whole words also rules out "concat". The one match left is at 0, before the current
    // selection, so reaching it counts as a wrap.
    bar()->findChild<QCheckBox *>(QStringLiteral("wholeWords"))->setChecked(true);
    press(field("findField"), Qt::Key_F3);
    EXPECT_EQ(view()->selectionStart(), 0);
    EXPECT_EQ(status(), QStringLiteral("1 of 1 (wrapped)"));

    press(field("findField"), Qt::Key_Escape);
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), view());
}

TEST_F(FindBarTest, SaysNotFoundAndWhyAPatternIsInvalid)
{
    doc->editor()->setBytes("<p>text</p>");
    press(view(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(field("findField"), QStringLiteral("none"));
    EXPECT_EQ(status(), QStringLiteral("Not found"));
    EXPECT_FALSE(view()->hasSelection());

    bar()->findChild<QCheckBox *>(QStringLiteral("regularExpression"))->setChecked(true);
    field("findField")->clear();
    // The group is still open here, which makes the pattern invalid. The next two keys complete it
    // to "<(p)>", which matches the opening tag but not "</p>", hence one match.
    QTest::keyClicks(field("findField"), QStringLiteral("<(p"));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Invalid regular expression: "))) << status().toStdString();
    QTest::keyClicks(field("findField"), QStringLiteral(")>"));
    EXPECT_EQ(status(), QStringLiteral("1 of 1"));
    EXPECT_EQ(selected(), QStringLiteral("<p>"));
}

TEST_F(FindBarTest, ReplaceAllIsOneUndoStepAndKeepsTheView)
{
    QByteArray text;
    for (int i = 1; i <= 2000; ++i)
        text += "<td>2019</td> row " + QByteArray::number(i) + "\n";
    doc->editor()->setBytes(text);
    view()->resize(400, 300);
    // An empty selection places the caret far down the text. The assertion on the scroll bar makes
    // sure the view really has scrolled, as otherwise keeping its place would prove nothing.
    view()->setSelection(text.indexOf("row 1000\n"), text.indexOf("row 1000\n"));
    const int scrolled = view()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    press(view(), Qt::Key_H, Qt::ControlModifier);
    QTest::keyClicks(field("findField"), QStringLiteral("2019"));
    QTest::keyClicks(field("replaceField"), QStringLiteral("2019-2020"));
    // Typing the search text moved the selection to a match, so "row" is selected again before its
    // place on screen is noted.
    view()->setSelection(text.indexOf("row 1000\n"), text.indexOf("row 1000\n") + 3);
    const int rowShownAt = view()->positionRect(view()->caret()).y();
    QTest::mouseClick(bar()->findChild<QPushButton *>(QStringLiteral("replaceAllButton")), Qt::LeftButton);

    EXPECT_EQ(status(), QStringLiteral("2,000 replaced"));
    EXPECT_EQ(doc->editor()->text().count(QStringLiteral("2019-2020")), 2000);
    // Each replacement adds 5 characters and 1000 of them lie before this "row", so its offset
    // grows by 5000. The selection and the scroll position must both follow that shift.
    EXPECT_EQ(view()->positionRect(view()->caret()).y(), rowShownAt) << "the same row at the same place";
    EXPECT_EQ(selected(), QStringLiteral("row"));
    EXPECT_TRUE(doc->editor()->isModified());

    view()->undo();
    EXPECT_EQ(doc->editor()->bytes(), text);
    // A second undo finds nothing more to take back. It also shows that loading the text isn't
    // itself an undo step.
    view()->undo();
    EXPECT_EQ(doc->editor()->bytes(), text) << "one undo step took it all back";
}

TEST_F(FindBarTest, RegularExpressionReplacementsInsertGroupsAndPlainOnesStayLiteral)
{
    const QByteArray page = R"(<h1 class="title">A</h1><h2 class="title">B</h2>)";
    const struct {
        const char *name;
        bool regularExpression;
        bool all;
        const char *find;
        const char *result;
    } rows[] = {
        {"regex, replace all", true, true, R"(<h([1-6]) class="title">)", R"(<h1>A</h1><h2>B</h2>)"},
        {"regex, replace", true, false, R"(<h([1-6]) class="title">)", R"(<h1>A</h1><h2 class="title">B</h2>)"},
        {"plain, replace all", false, true, R"( class="title">)", R"(<h1<h\1>A</h1><h2<h\1>B</h2>)"},
    };
    press(view(), Qt::Key_H, Qt::ControlModifier);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        doc->editor()->setBytes(page);
        bar()->findChild<QCheckBox *>(QStringLiteral("regularExpression"))->setChecked(row.regularExpression);
        for (const auto &[name, typed] : {std::pair{"findField", row.find}, std::pair{"replaceField", R"(<h\1>)"}}) {
            field(name)->selectAll();
            QTest::keyClicks(field(name), QString::fromLatin1(typed));
        }
        if (row.all) {
            QTest::mouseClick(bar()->findChild<QPushButton *>(QStringLiteral("replaceAllButton")), Qt::LeftButton);
            EXPECT_EQ(status(), QStringLiteral("2 replaced"));
        } else {
            view()->setSelection(0, 0);
            press(field("replaceField"), Qt::Key_Return);
            press(field("replaceField"), Qt::Key_Return);
        }
        EXPECT_EQ(doc->editor()->bytes(), QByteArray(row.result));
        view()->undo();
        EXPECT_EQ(doc->editor()->bytes(), page);
    }
}

TEST_F(FindBarTest, ReplaceTakesTheMatchAndMovesPastIt)
{
    doc->editor()->setBytes("a b a");
    press(view(), Qt::Key_H, Qt::ControlModifier);
    QTest::keyClicks(field("findField"), QStringLiteral("a"));
    QTest::keyClicks(field("replaceField"), QStringLiteral("aa"));
    EXPECT_EQ(view()->selectionStart(), 0);
    press(field("replaceField"), Qt::Key_Return);
    EXPECT_EQ(doc->editor()->text(), QStringLiteral("aa b a"));
    // The last "a" was at 4 and moved to 5 when the first grew by one character. The search went
    // on after the inserted "aa", not inside it.
    EXPECT_EQ(view()->selectionStart(), 5);
    press(field("replaceField"), Qt::Key_Return);
    EXPECT_EQ(doc->editor()->text(), QStringLiteral("aa b aa"));
    // The replacement holds the pattern: the next is the first again, not
    // the replacement just made.
    EXPECT_EQ(view()->selectionStart(), 0);
    // "aa b aa" holds four matches, at 0, 1, 5 and 6. Nothing follows the second replacement, so
    // the search starts over at the top.
    EXPECT_EQ(status(), QStringLiteral("1 of 4 (wrapped)"));
}

// Ctrl+H takes the selection as Ctrl+F does, and puts the caret in the find
// field with all of it selected, so that typing starts a new search.
TEST_F(FindBarTest, ReplaceTakesASelectionAsTheTextToFind)
{
    doc->editor()->setBytes("one two\nthree");
    const struct {
        const char *name;
        qsizetype from;
        qsizetype to;
        const char *findText;
        const char *focused;
    } rows[] = {
        {"oneWord", 4, 7, "two", "findField"},
        {"acrossLines", 4, 10, "two", "findField"},
        {"noSelection", 2, 2, "two", "findField"},
    };
    for (const auto &row : rows) {
        view()->setFocus();
        view()->setSelection(row.from, row.to);
        press(view(), Qt::Key_H, Qt::ControlModifier);
        EXPECT_EQ(field("findField")->text(), QString::fromLatin1(row.findText)) << row.name;
        EXPECT_EQ(QApplication::focusWidget(), field(row.focused)) << row.name;
        EXPECT_EQ(field("findField")->selectedText(), field("findField")->text()) << row.name;
    }
}

TEST_F(FindBarTest, CountsALongDocumentBetweenEvents)
{
    // Three pieces of counting: the first answer is the match, the count
    // follows.
    QByteArray text;
    const QByteArray line = "<td>cell</td> <td>cell</td>\n";
    // Whole lines of 28 bytes are added until 20 MiB is reached, giving 748,983 lines with two
    // matches each. The final status is then "1 of 1,497,966".
    while (text.size() < 20 * 1024 * 1024)
        text += line;
    const qsizetype lines = text.size() / line.size();
    doc->editor()->setBytes(text);
    press(view(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(field("findField"), QStringLiteral("cell"));
    EXPECT_EQ(view()->selectionStart(), 4);
    EXPECT_TRUE(status().startsWith(QStringLiteral("Counting... "))) << status().toStdString();
    // Waiting runs the event loop, which the count needs to go on from piece to piece.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !status().startsWith(QStringLiteral("Counting")); }, 20000));
    EXPECT_EQ(status(), QStringLiteral("1 of %1").arg(QLocale(QLocale::English).toString(2 * lines)));

    // Escape ends a count under way.
    press(field("findField"), Qt::Key_F3);
    EXPECT_TRUE(status().startsWith(QStringLiteral("Counting... ")));
    press(field("findField"), Qt::Key_Escape);
    // Gives a count that was still going time to write its next status. An empty status afterwards
    // shows that it ended.
    QTest::qWait(50);
    EXPECT_EQ(status(), QString()) << "the count went on";
}

TEST_F(FindBarTest, LongRegexSearchRunsInTheBackgroundAndEscapeDropsIt)
{
    const QByteArray text = openLinesOfA(30);
    press(view(), Qt::Key_F, Qt::ControlModifier);
    bar()->findChild<QCheckBox *>(QStringLiteral("regularExpression"))->setChecked(true);
    QTest::keyClicks(field("findField"), QStringLiteral("e[n]d$"));
    EXPECT_EQ(status(), QStringLiteral("Searching..."));
    EXPECT_FALSE(view()->hasSelection()) << "the answer comes later";
    EXPECT_TRUE(QTest::qWaitFor([&] { return view()->hasSelection(); }, 20000));
    EXPECT_EQ(view()->selectionStart(), text.size() - 3);
    // Counted in the background too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("1 of 1"); }, 20000)) << status().toStdString();

    // Escape while the search runs: the answer is dropped when it comes.
    view()->setSelection(0, 0);
    press(field("findField"), Qt::Key_F3);
    EXPECT_EQ(status(), QStringLiteral("Searching..."));
    press(field("findField"), Qt::Key_Escape);
    QTest::qWait(100);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view()->hasSelection());
    EXPECT_EQ(view()->caret(), 0);
}

// The threads of this process that run background work (Qt's own threads,
// a pool's included, come and go on their own).
int threadCount()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        count += name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == BackgroundWork::kThreadName;
    }
    return count;
}

// A search, a count or a replace-all in the background stops when the bar
// gives up on it: its thread is gone at once, not when it would have ended.
TEST_F(FindBarTest, GivingUpOnBackgroundWorkEndsItsThread)
{
    openLinesOfA(64);
    // The colours' checkpoints are built after the load on a thread of the
    // same kind.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view()->highlighter().isBuilding(); }));
    press(view(), Qt::Key_F, Qt::ControlModifier);
    auto *regex = bar()->findChild<QCheckBox *>(QStringLiteral("regularExpression"));
    const int idle = threadCount();
    const struct {
        const char *name;
        const char *pattern;
        bool regex;
        const char *status;
        // Escape in the find field, or in the text during a replace-all.
        bool inField;
    } rows[] = {
        {"search", "e[n]d$", true, "Searching...", true},
        {"count", "a", false, "Counting... ", true},
        {"replaceAll", "aaab", false, "Finding matches... ", false},
    };
    for (const auto &row : rows) {
        press(view(), Qt::Key_H, Qt::ControlModifier);
        regex->setChecked(row.regex);
        field("findField")->clear();
        view()->setSelection(0, 0);
        // Typing starts the search (and the count after it).
        QTest::keyClicks(field("findField"), QString::fromLatin1(row.pattern));
        if (QByteArrayView(row.name) == "replaceAll")
            QTest::mouseClick(bar()->findChild<QPushButton *>(QStringLiteral("replaceAllButton")), Qt::LeftButton);
        EXPECT_TRUE(status().startsWith(QString::fromLatin1(row.status))) << row.name << ": " << status().toStdString();
        EXPECT_EQ(threadCount(), idle + 1) << row.name;
        press(row.inField ? static_cast<QWidget *>(field("findField")) : view(), Qt::Key_Escape);
        EXPECT_EQ(threadCount(), idle) << row.name;
    }
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(FindBarTest, LongReplaceAllShowsProgressAndEscapeCancelsIt)
{
    view()->resize(400, 300);
    const auto [text, replaced] = openLongReplace("<td>cell</td> <td>cell</td>\r\n");
    const qsizetype matches = 2 * (text.size() / 29);
    auto *replaceAll = bar()->findChild<QPushButton *>(QStringLiteral("replaceAllButton"));

    // Escape in the middle, with some pieces made: all of it is taken back.
    QTest::mouseClick(replaceAll, Qt::LeftButton);
    EXPECT_TRUE(status().startsWith(QStringLiteral("Finding matches... "))) << status().toStdString();
    ASSERT_TRUE(handleEventsUntil([&] { return view()->document().replacedSoFar() > 0; }));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Replacing... "))) << status().toStdString();
    // The window goes on painting, and typing meanwhile changes nothing.
    PaintCounter counter(view()->viewport());
    view()->viewport()->update();
    EXPECT_TRUE(handleEventsUntil([&] { return counter.paints > 0 || !view()->isReplacing(); }));
    EXPECT_TRUE(view()->isReplacing()) << "done before a paint: make the text longer";
    EXPECT_GT(counter.paints, 0);
    QTest::keyClicks(view(), QStringLiteral("typed"));
    press(view(), Qt::Key_Escape);
    EXPECT_FALSE(view()->isReplacing());
    EXPECT_EQ(status(), QStringLiteral("Replace all cancelled: nothing was changed"));
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_TRUE(doc->editor()->bytes() == text) << "the text is as before";
    EXPECT_FALSE(doc->editor()->isModified());
    view()->undo();
    EXPECT_TRUE(doc->editor()->bytes() == text) << "nothing to undo";

    // Left to run, it is one undo step.
    QTest::mouseClick(replaceAll, Qt::LeftButton);
    ASSERT_TRUE(handleEventsUntil([&] { return status().endsWith(QStringLiteral(" replaced")); }));
    EXPECT_EQ(status(), QStringLiteral("%1 replaced").arg(QLocale(QLocale::English).toString(matches)));
    EXPECT_TRUE(doc->editor()->bytes() == replaced);
    EXPECT_TRUE(doc->editor()->isModified());
    // Its undo walks the matches between events too.
    view()->undo();
    ASSERT_TRUE(handleEventsUntil([&] { return !view()->isReplacing(); }));
    EXPECT_TRUE(doc->editor()->bytes() == text);

    // An Escape when nothing is under way closes the bar.
    press(field("findField"), Qt::Key_Escape);
    EXPECT_FALSE(bar()->isVisible());
}

// The window owns its document and takes along everything that observes it:
// closed while a replace-all finds its matches on another thread, or while
// it replaces them between events, with the journal keeping the edits, it
// leaves nothing behind that still reaches what it freed.
TEST_F(FindBarTest, AWindowDestroyedDuringAReplaceAllTakesItsObserversAlong)
{
    enum class Phase { Finding, Replacing };
    for (const Phase phase : {Phase::Finding, Phase::Replacing}) {
        SCOPED_TRACE(phase == Phase::Finding ? "finding" : "replacing");
        openLongReplace("<td>cell</td>\r\n");
        view()->setFocus();
        view()->setSelection(0, 0);
        QTest::keyClicks(view(), QStringLiteral("x"));
        ASSERT_TRUE(doc->editor()->isModified());
        QTest::mouseClick(bar()->findChild<QPushButton *>(QStringLiteral("replaceAllButton")), Qt::LeftButton);
        if (phase == Phase::Replacing)
            ASSERT_TRUE(handleEventsUntil([&] { return view()->document().replacedSoFar() > 0; }));
        ASSERT_TRUE(status().startsWith(phase == Phase::Finding ? QStringLiteral("Finding matches... ")
                                                                 : QStringLiteral("Replacing... ")))
            << status().toStdString();

        const QPointer<FindBar> findBar = bar();
        const QPointer<EditorView> text = view();
        delete doc;
        EXPECT_TRUE(findBar.isNull());
        EXPECT_TRUE(text.isNull());
        // What the journal still had to say arrives after the window went;
        // the thread of the search went with the bar.
        QTest::qWait(50);

        doc = frame.createDocWindow();
        doc->editor()->setBytes("<td>cell</td>");
        press(view(), Qt::Key_H, Qt::ControlModifier);
        QTest::keyClicks(field("findField"), QStringLiteral("cell"));
        // The new window's bar holds the last replacement, the program's.
        field("replaceField")->clear();
        QTest::keyClicks(field("replaceField"), QStringLiteral("row"));
        QTest::mouseClick(bar()->findChild<QPushButton *>(QStringLiteral("replaceAllButton")), Qt::LeftButton);
        EXPECT_EQ(status(), QStringLiteral("1 replaced"));
        EXPECT_TRUE(doc->editor()->bytes() == "<td>row</td>");
    }
}

TEST_F(FindBarTest, ASaveDuringALongReplaceAllWritesAllOfIt)
{
    const QString file = path("long.htm");
    doc->nameNewFile(file);
    const auto [text, replaced] = openLongReplace("<td>cell</td>\r\n");
    QTest::mouseClick(bar()->findChild<QPushButton *>(QStringLiteral("replaceAllButton")), Qt::LeftButton);
    ASSERT_TRUE(handleEventsUntil([&] { return view()->document().replacedSoFar() > 0; }));
    ASSERT_TRUE(view()->isReplacing()) << "done before the save: make the text longer";

    press(view(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(view()->isReplacing());
    EXPECT_EQ(status(), QStringLiteral("%1 replaced").arg(QLocale(QLocale::English).toString(text.size() / 15)));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == replaced) << "the file holds the whole replace-all";
    EXPECT_FALSE(doc->editor()->isModified());
    view()->undo();
    ASSERT_TRUE(handleEventsUntil([&] { return !view()->isReplacing(); }));
    EXPECT_TRUE(doc->editor()->bytes() == text) << "still one undo step";
}

// The undo of a long replace-all walks between events, saying how far it
// got; Escape does not leave it half made, and a save meanwhile finishes it
// first and writes the text as it was before the replace-all.
TEST_F(FindBarTest, TheUndoOfALongReplaceAllIsFinishedByEscapeOrASave)
{
    const QString file = path("long.htm");
    doc->nameNewFile(file);
    const auto [text, replaced] = openLongReplace("<td>cell</td>\r\n");
    QTest::mouseClick(bar()->findChild<QPushButton *>(QStringLiteral("replaceAllButton")), Qt::LeftButton);
    ASSERT_TRUE(handleEventsUntil([&] { return status().endsWith(QStringLiteral(" replaced")); }));
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "save");
        view()->undo();
        ASSERT_TRUE(handleEventsUntil([&] { return view()->document().replacedSoFar() > 0; }));
        ASSERT_TRUE(view()->isReplacing()) << "done before a key: make the text longer";
        EXPECT_TRUE(status().startsWith(QStringLiteral("Undoing replace all... "))) << status().toStdString();
        EXPECT_FALSE(doc->editor()->canUndo());
        press(view(), escape ? Qt::Key_Escape : Qt::Key_S, escape ? Qt::NoModifier : Qt::ControlModifier);
        EXPECT_FALSE(view()->isReplacing());
        EXPECT_TRUE(doc->editor()->bytes() == text);
        EXPECT_TRUE(status().endsWith(QStringLiteral(" replacements undone"))) << status().toStdString();
        if (escape) {
            view()->redo();
            ASSERT_TRUE(handleEventsUntil([&] { return !view()->isReplacing(); }));
            EXPECT_TRUE(doc->editor()->bytes() == replaced);
        }
    }
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == text) << "the file holds the whole undo";
    EXPECT_FALSE(doc->editor()->isModified());
}

TEST_F(FindBarTest, TheFieldsKeepTheirEditingKeys)
{
    RecordingShell shell;
    doc->editor()->setBytes("<td>cell</td>");
    QApplication::clipboard()->setText(QStringLiteral("cell"));
    press(view(), Qt::Key_F, Qt::ControlModifier);
    QLineEdit *find = field("findField");
    ASSERT_TRUE(find->hasFocus());

    // Ctrl+V is Preview and Ctrl+X is Exit in the menus: here they edit the field.
    press(find, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(find->text(), QStringLiteral("cell"));
    press(find, Qt::Key_A, Qt::ControlModifier);
    press(find, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(find->text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("cell"));
    press(find, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(find->text(), QStringLiteral("cell"));
    EXPECT_TRUE(doc->editor()->bytes() == "<td>cell</td>");
    EXPECT_TRUE(shell.requests.isEmpty()) << "no preview";
    EXPECT_TRUE(prompts.saveChangesAsked.isEmpty()) << "no exit";
    EXPECT_EQ(frame.docWindows().size(), 1);

    // Keys no field edits with still reach the menus.
    press(find, Qt::Key_F3);
    EXPECT_EQ(selected(), QStringLiteral("cell"));
}

TEST_F(FindBarTest, MarksMatchesOnScreenWhileOpen)
{
    doc->editor()->setBytes("match and match\n");
    EXPECT_EQ(markedPixels(), 0);
    press(view(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(field("findField"), QStringLiteral("match"));
    // The first is selected; the second shows the mark.
    EXPECT_GT(markedPixels(), 0);
    press(field("findField"), Qt::Key_Escape);
    EXPECT_EQ(markedPixels(), 0);
}

// At twice the scale (a 1200 x 750 window is 600 x 375 then) or with a font
// of 168 dpi, the fields keep room for a dozen characters, every part of the
// bar shows whole, and a long status is cut short with the whole of it in
// its tool tip instead of running past the window's edge.
TEST_F(FindBarTest, FitsAWindowAtTwiceTheScaleOrWithALargeFont)
{
    const struct {
        const char *name;
        qreal fontScale;
        QSize window;
    } rows[] = {
        {"twiceTheScale", 1.0, {600, 375}},
        {"largeFont", 168.0 / 96.0, {1200, 750}},
        {"usual", 1.0, {1200, 750}},
    };
    const QFont usualFont = frame.font();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFont font = usualFont;
        font.setPointSizeF(usualFont.pointSizeF() * row.fontScale);
        frame.setFont(font);
        frame.resize(row.window);
        press(view(), Qt::Key_H, Qt::ControlModifier);
        bar()->findChild<QCheckBox *>(QStringLiteral("regularExpression"))->setChecked(true);
        field("findField")->clear();
        QTest::keyClicks(field("findField"), QStringLiteral("<(p[a-"));
        QCoreApplication::processEvents();

        const int character = bar()->fontMetrics().horizontalAdvance(QLatin1Char('x'));
        for (const char *name : {"findField", "replaceField"})
            EXPECT_GE(field(name)->width(), 12 * character) << name;
        const QRect shown = bar()->rect().intersected(QRect(bar()->mapFrom(&frame, QPoint(0, 0)), frame.size()));
        for (QWidget *part : bar()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!part->isVisible())
                continue;
            const QRect place = part->geometry();
            EXPECT_TRUE(shown.contains(place)) << part->objectName().toStdString();
            if (qobject_cast<QCheckBox *>(part) || qobject_cast<QPushButton *>(part)) {
                EXPECT_GE(place.width(), part->sizeHint().width()) << part->objectName().toStdString();
            }
        }
        auto *label = bar()->findChild<QLabel *>(QStringLiteral("findStatus"));
        ASSERT_TRUE(status().startsWith(QStringLiteral("Invalid regular expression: "))) << status().toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        if (label->text() != status()) {
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
            EXPECT_EQ(label->toolTip(), status());
        }
    }
}

// A window that has not searched goes on with what was searched last in
// another one: F3 finds it, Ctrl+H shows it with its replacement and options.
TEST_F(FindBarTest, TheLastTermsAreTheProgramsNotTheWindows)
{
    doc->editor()->setBytes("cat");
    press(view(), Qt::Key_H, Qt::ControlModifier);
    QTest::keyClicks(field("findField"), QStringLiteral("cat"));
    QTest::keyClicks(field("replaceField"), QStringLiteral("dog"));
    bar()->findChild<QCheckBox *>(QStringLiteral("matchCase"))->setChecked(true);
    press(field("findField"), Qt::Key_Escape);

    TDocWindow *second = frame.createDocWindow();
    EditorView *secondView = viewOf(second);
    second->editor()->setBytes("Cat CAT cat");
    secondView->setFocus();
    press(secondView, Qt::Key_F3);
    EXPECT_EQ(secondView->selectionStart(), 8) << "the case matched";
    EXPECT_EQ(secondView->selectedText(), QStringLiteral("cat"));

    secondView->setSelection(0, 0);
    press(secondView, Qt::Key_H, Qt::ControlModifier);
    auto *secondBar = second->searchCommands()->findBar();
    EXPECT_EQ(second->findChild<QLineEdit *>(QStringLiteral("findField"))->text(), QStringLiteral("cat"));
    EXPECT_EQ(second->findChild<QLineEdit *>(QStringLiteral("replaceField"))->text(), QStringLiteral("dog"));
    EXPECT_TRUE(secondBar->findChild<QCheckBox *>(QStringLiteral("matchCase"))->isChecked());

    // And back: what the second window searched is what the first goes on with.
    auto *secondField = second->findChild<QLineEdit *>(QStringLiteral("findField"));
    secondField->clear();
    QTest::keyClicks(secondField, QStringLiteral("CAT"));
    press(secondField, Qt::Key_Escape);
    frame.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(doc->parentWidget()));
    doc->editor()->setBytes("cat CAT");
    view()->setSelection(0, 0);
    press(view(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(field("findField")->text(), QStringLiteral("CAT"));
    press(field("findField"), Qt::Key_Return);
    EXPECT_EQ(view()->selectionStart(), 4);
}

// Replace all has a key of its own in the bar, Alt+L; Alt+A opens the About
// menu as before.
TEST_F(FindBarTest, ReplaceAllHasAMnemonicOfItsOwn)
{
    doc->editor()->setBytes("a b a");
    press(view(), Qt::Key_H, Qt::ControlModifier);
    QTest::keyClicks(field("findField"), QStringLiteral("a"));
    QTest::keyClicks(field("replaceField"), QStringLiteral("c"));
    const QString caption = bar()->findChild<QPushButton *>(QStringLiteral("replaceAllButton"))->text();
    EXPECT_EQ(QKeySequence::mnemonic(caption), QKeySequence(Qt::ALT | Qt::Key_L)) << caption.toStdString();
    press(field("replaceField"), Qt::Key_L, Qt::AltModifier);
    // A mnemonic clicks the button as it shows it pressed, a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("2 replaced"); }, 2000)) << status().toStdString();
    EXPECT_EQ(doc->editor()->text(), QStringLiteral("c b c"));
}

// The mark follows the palette's colour set: a light one on a light base, a
// dark one with light text on a dark base, and back.
TEST_F(FindBarTest, TheMarkTakesItsColoursFromThePalettesSet)
{
    const QColor light(0xFF, 0xE0, 0x66);
    doc->editor()->setBytes("match and match\n");
    press(view(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(field("findField"), QStringLiteral("match"));
    ASSERT_GT(markedPixels(light), 0);

    const QPalette original = doc->palette();
    QPalette dark = original;
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    doc->setPalette(dark);
    const QTextCharFormat &mark = view()->metrics().matchMark;
    const QColor darkMark = mark.background().color();
    EXPECT_LT(darkMark.lightness(), 128);
    EXPECT_GT(mark.foreground().color().lightness(), 128);
    EXPECT_EQ(markedPixels(light), 0);
    EXPECT_GT(markedPixels(darkMark), 0);

    doc->setPalette(original);
    EXPECT_EQ(view()->metrics().matchMark.background().color(), light);
    EXPECT_GT(markedPixels(light), 0);
    EXPECT_EQ(markedPixels(darkMark), 0);
}

TEST_F(FindBarTest, GoToLineCentresTheLineWithTheCaretAtTheColumn)
{
    QByteArray text;
    for (int i = 1; i <= 500; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    doc->editor()->setBytes(text);
    view()->resize(400, 300);
    press(view(), Qt::Key_G, Qt::ControlModifier);
    QLineEdit *line = field("lineField");
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("1"));
    line->clear();
    QTest::keyClicks(line, QStringLiteral("250:3"));
    press(line, Qt::Key_Return);

    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), view());
    // Columns count from 1, so column 3 is two characters past the start of the line.
    EXPECT_EQ(view()->caret(), text.indexOf("line 250\n") + 2);
    const QRect caret = view()->positionRect(view()->caret());
    ASSERT_FALSE(caret.isEmpty());
    // The caret need not sit exactly in the middle: up to one and a half caret heights either way
    // is accepted.
    EXPECT_NEAR(caret.center().y(), view()->viewport()->height() / 2, caret.height() * 1.5);

    struct Row {
        const char *typed;
        qsizetype caret;
    };
    const Row rows[] = {
        // The last line is the empty one after the final line break.
        {"99999", text.size()},
        {"10:999", text.indexOf("line 10\n") + 7},
        {"1", 0},
    };
    for (const Row &row : rows) {
        press(view(), Qt::Key_G, Qt::ControlModifier);
        line->clear();
        QTest::keyClicks(line, QString::fromLatin1(row.typed));
        press(line, Qt::Key_Return);
        EXPECT_EQ(view()->caret(), row.caret) << row.typed;
    }

    press(view(), Qt::Key_G, Qt::ControlModifier);
    line->clear();
    // Text that isn't a number keeps the prompt open with a hint, and leaving with Escape doesn't
    // move the caret.
    QTest::keyClicks(line, QStringLiteral("ten"));
    press(line, Qt::Key_Return);
    EXPECT_TRUE(line->isVisible()) << "nothing to go to: the prompt stays";
    EXPECT_EQ(doc->findChild<QLabel *>(QStringLiteral("lineStatus"))->text(), QStringLiteral("Type a line number, or line:column"));
    press(line, Qt::Key_Escape);
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(view()->caret(), 0);
}

} // namespace
