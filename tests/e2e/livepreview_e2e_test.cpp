/*
 * Drives the live preview pane as a user would and reads back what its page shows. The fixture
 * builds a small document folder, opens it in a real frame and leaves the caret at the end of the
 * text. Most tests then press F12, wait for the web view to appear, act through keys or clicks,
 * and poll the page by script until the expected state arrives. Pane, page and rendering process
 * work asynchronously, so results are mostly awaited under a time limit. Between them the tests
 * cover display, linked resources, clicked links, a killed or hung page, scrolling and a missing
 * plugin.
 */
#include "editor.h"
#include "livepreview.h"
#include "messages.h"
#include "recordingshell.h"
#include "scriptedprompts.h"
#include "tdocwindow.h"
#include "testsupport.h"
#include "tmainframe.h"
#include "x11session.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The program's frame on the test's X display, with the real plugin, real
// key presses and clicks (XTEST, through xdotool), and a shell that records
// what it is asked to open. The page is read back by scripts the test runs
// in a world of its own beside the page's.
class LivePreviewOnX11 : public ::testing::Test {
protected:
    // The order matters: the files exist before the document opens, and the frame is exposed and
    // active before a test sends a key.
    void SetUp() override
    {
        LivePreview::setPluginPath(QStringLiteral(ORVANE_PREVIEW_PLUGIN));
        ASSERT_TRUE(dir.isValid());
        // The size is part of the tests: the width of 40 is read back from the page to show that
        // the image was loaded.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("img.png"))));
        writeBytes(dir.filePath(QStringLiteral("style.css")), "h1 { color: rgb(255, 0, 0); }\n");
        // The source ends inside an open paragraph, so text typed at its end becomes paragraph
        // text: typing zebra makes the source end in <p>zebra.
        writeBytes(dir.filePath(QStringLiteral("index.htm")),
                   "<!DOCTYPE html>\n<html><head><title>t</title><link rel=\"stylesheet\" href=\"style.css\"></head>\n"
                   "<body><h1>Heading</h1>\n<p><a id=\"out\" href=\"https://example.org/away\">away</a>"
                   " <a id=\"near\" href=\"other.htm#x\">near</a></p>\n<img src=\"img.png\">\n<p>");
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        // No window manager gives the focus: the keys go where X has it.
        X11Session::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(frame.winId())});
        // A key sent before the frame is active could be lost, so a failure stops the test here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame.isActiveWindow(); }, 10000));
        doc = frame.createDocWindow();
        doc->OpenFile(dir.filePath(QStringLiteral("index.htm")));
        doc->editor()->moveCaretToEnd();
        QTest::qWait(100);
    }

    // The plugin path is set on the class, not on an object, so a test's own path would outlast
    // its fixture if it were not replaced here.
    void TearDown() override { LivePreview::setPluginPath(QString()); }

    static void keys(const QString &sequence) { X11Session::xdotool({QStringLiteral("key"), sequence}); }
    static void type(const QString &text)
    {
        // The delay is in milliseconds between keystrokes.
        X11Session::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }
    // Takes Qt's global coordinates and passes them on unchanged as screen pixels, which agree at
    // a scale of one. Move and click go in one xdotool call, so the press lands where the pointer
    // has just been put.
    static void click(QPoint global)
    {
        X11Session::xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                             QStringLiteral("click"), QStringLiteral("1")});
    }

    // Looked up afresh on each call, and null while the pane has no view. Tests use that null to
    // tell an open pane from a closed one.
    QWebEngineView *webView() const { return doc->findChild<QWebEngineView *>(); }

    // What the script gives back, or an invalid value when the page gives
    // nothing within the time.
    QVariant evaluate(const QString &script) const
    {
        QWebEngineView *view = webView();
        if (!view)
            return {};
        // The script's result comes through a callback, so a flag marks its arrival. The value
        // alone would not do, since a script may validly give back nothing.
        bool answered = false;
        QVariant value;
        view->page()->runJavaScript(script, QWebEngineScript::UserWorld, [&](const QVariant &v) {
            value = v;
            answered = true;
        });
        // Waiting this way keeps the event loop running, which the callback needs in order to
        // arrive.
        if (!QTest::qWaitFor([&] { return answered; }, 10000))
            return {};
        return value;
    }
    bool pageShows(const QString &text) const
    {
        // The body can still be missing while a page loads, so the script falls back to an empty
        // text. An unanswered script also converts to an empty string, and the poll simply asks
        // again.
        return QTest::qWaitFor(
            [&] { return evaluate(QStringLiteral("document.body ? document.body.innerText : ''")).toString().contains(text); },
            20000);
    }
    QWidget *troubleBar() const { return doc->findChild<QWidget *>(QStringLiteral("PreviewTroubleBar")); }

    // Members are destroyed in reverse order, so the frame goes first, while the shell, the
    // prompts and the folder still exist.
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    RecordingShell shell;
    TMainFrame frame;
    TDocWindow *doc = nullptr;
};

TEST_F(LivePreviewOnX11, OpensOnItsKeyAndShowsWhatIsTyped)
{
    QAction *item = doc->findChild<QAction *>(QStringLiteral("LivePreview"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QStringLiteral("Live &preview"));
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F12));
    keys(QStringLiteral("F12"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return webView() != nullptr; }, 10000));
    EXPECT_TRUE(item->isChecked());
    ASSERT_TRUE(pageShows(QStringLiteral("Heading")));

    type(QStringLiteral("zebra"));
    EXPECT_TRUE(pageShows(QStringLiteral("zebra")));
    EXPECT_TRUE(doc->editor()->text().endsWith(QStringLiteral("<p>zebra")));
    EXPECT_TRUE(doc->editor()->isModified());
    // The file is as it was: the pane shows the text, not the file.
    EXPECT_FALSE(readBytes(dir.filePath(QStringLiteral("index.htm"))).contains("zebra"));

    keys(QStringLiteral("F12"));
    // The view has to be gone, not just hidden: findChild would still find a hidden one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return webView() == nullptr; }, 10000));
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(doc->editor()->text().endsWith(QStringLiteral("<p>zebra")));
}

TEST_F(LivePreviewOnX11, LoadsTheStyleSheetAndImageOfTheDocumentsFolder)
{
    keys(QStringLiteral("F12"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return webView() != nullptr; }, 10000));
    ASSERT_TRUE(pageShows(QStringLiteral("Heading")));
    // Headings are black by default, so red can only come from style.css, found through the
    // relative link in the page.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return evaluate(QStringLiteral("getComputedStyle(document.querySelector('h1')).color")).toString()
                   == QStringLiteral("rgb(255, 0, 0)");
        },
        10000));
    // naturalWidth stays 0 until the image has been loaded and decoded, then gives the file's own
    // 40 pixels.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return evaluate(QStringLiteral("document.images[0].naturalWidth")).toInt() == 40; }, 10000));
}

TEST_F(LivePreviewOnX11, ALinkClickedGoesToTheShellAndThePaneStays)
{
    keys(QStringLiteral("F12"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return webView() != nullptr; }, 10000));
    ASSERT_TRUE(pageShows(QStringLiteral("Heading")));
    // Kept to compare at the end: none of the three clicks may navigate the pane itself.
    const QUrl page = webView()->page()->url();
    // Gives the middle of the link on the screen: the script measures it in the page's viewport,
    // and the view maps that point to global coordinates. If the script gives no pair, the check
    // fails and the null point is returned. EXPECT is used because gtest's ASSERT cannot stand in
    // a function that returns a value.
    const auto linkCentre = [&](const char *id) {
        const QVariantList box = evaluate(QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                         ".getBoundingClientRect();return [r.x+r.width/2,r.y+r.height/2];})()")
                                              .arg(QLatin1String(id)))
                                     .toList();
        EXPECT_EQ(box.size(), 2);
        return box.size() == 2 ? webView()->mapToGlobal(QPoint(box[0].toInt(), box[1].toInt())) : QPoint();
    };
    click(linkCentre("out"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.requests.size() == 1; }, 10000));
    EXPECT_EQ(shell.urls(), QList<QUrl>{QUrl(QStringLiteral("https://example.org/away"))});
    EXPECT_EQ(shell.requests[0].owner, doc->window());

    // A relative link leaves as the file it names.
    click(linkCentre("near"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.requests.size() == 2; }, 10000));
    // The page's other.htm#x is expected as a file address in the document's folder with the
    // fragment x kept. The test never creates that file, as only the request is checked.
    QUrl other = QUrl::fromLocalFile(dir.filePath(QStringLiteral("other.htm")));
    other.setFragment(QStringLiteral("x"));
    EXPECT_EQ(shell.requests[1].url, other);

    // With nothing to open it, the user is told.
    shell.opens = false;
    click(linkCentre("out"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.errors.isEmpty(); }, 10000));
    EXPECT_EQ(prompts.errors, QStringList{QStringLiteral(
                                  "Cannot show https://example.org/away: no web browser or program to open it could be started.")});
    // A mistaken navigation would start a little after the click, so it gets time to show before
    // the address is compared.
    QTest::qWait(300);
    EXPECT_EQ(webView()->page()->url(), page);
    EXPECT_TRUE(pageShows(QStringLiteral("Heading")));
}

TEST_F(LivePreviewOnX11, AKilledRenderingProcessIsSaidAndReloadBringsThePageBack)
{
    keys(QStringLiteral("F12"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return webView() != nullptr; }, 10000));
    ASSERT_TRUE(pageShows(QStringLiteral("Heading")));
    const qint64 pid = webView()->page()->renderProcessPid();
    // kill treats 0 and negative numbers as process groups, so without this check the signal could
    // hit the test's own group.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    // The bar may not exist yet, hence the null check before asking whether it is visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return troubleBar() && troubleBar()->isVisible(); }, 10000));
    EXPECT_TRUE(doc->findChild<QLabel *>(QStringLiteral("PreviewTroubleText"))->text().contains(QStringLiteral("stopped")));
    EXPECT_TRUE(doc->editor()->text().endsWith(QStringLiteral("<p>")));

    // The page is shown again with the text typed meanwhile.
    doc->editor()->setFocus();
    type(QStringLiteral("after"));
    auto *reload = doc->findChild<QPushButton *>(QStringLiteral("PreviewReload"));
    ASSERT_TRUE(reload);
    click(reload->mapToGlobal(reload->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !troubleBar()->isVisible(); }, 10000));
    EXPECT_TRUE(pageShows(QStringLiteral("after")));
    // A different process id shows that the page is drawn by a new process.
    EXPECT_NE(webView()->page()->renderProcessPid(), pid);
    EXPECT_TRUE(doc->editor()->text().endsWith(QStringLiteral("<p>after")));
}

TEST_F(LivePreviewOnX11, APageThatHangsIsSaidAndReloadBringsItBack)
{
    keys(QStringLiteral("F12"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return webView() != nullptr; }, 10000));
    ASSERT_TRUE(pageShows(QStringLiteral("Heading")));
    // The timer lets this script return first; the endless loop then blocks the page's own thread.
    // It runs in the page's world, unlike the scripts of evaluate.
    webView()->page()->runJavaScript(QStringLiteral("setTimeout(function(){for(;;){}},0)"), QWebEngineScript::MainWorld);
    // Gives the loop time to start before the next key makes the pane turn to the page.
    QTest::qWait(200);
    // The caret moves to another element: the pane asks the page to show it.
    type(QStringLiteral("x"));
    // The limit is twice the one for a killed process, since a hang shows only by an answer that
    // fails to come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return troubleBar() && troubleBar()->isVisible(); }, 20000));
    EXPECT_TRUE(doc->findChild<QLabel *>(QStringLiteral("PreviewTroubleText"))->text().contains(QStringLiteral("does not respond")));
    EXPECT_TRUE(doc->editor()->text().endsWith(QStringLiteral("<p>x")));

    auto *reload = doc->findChild<QPushButton *>(QStringLiteral("PreviewReload"));
    click(reload->mapToGlobal(reload->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !troubleBar()->isVisible(); }, 10000));
    EXPECT_TRUE(pageShows(QStringLiteral("Heading")));
    // Any answer proves that scripts run again, which the endless loop would prevent.
    EXPECT_EQ(evaluate(QStringLiteral("1+1")).toInt(), 2);
}

TEST_F(LivePreviewOnX11, KeepsItsScrollAcrossUpdatesAndFollowsTheCaret)
{
    // Two hundred paragraphs, numbered 0 to 199, make the page taller than the view, so that it
    // can scroll at all.
    QByteArray long_page = "<!DOCTYPE html><html><body>\n";
    for (int i = 0; i < 200; ++i)
        long_page += "<p>paragraph " + QByteArray::number(i) + "</p>\n";
    long_page += "<p id=\"last\">end</p>\n</body></html>\n";
    writeBytes(dir.filePath(QStringLiteral("long.htm")), long_page);
    doc->OpenFile(dir.filePath(QStringLiteral("long.htm")));
    keys(QStringLiteral("F12"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return webView() != nullptr; }, 10000));
    // The highest number is awaited, so the long page is there to its end before the scroll
    // position is read.
    ASSERT_TRUE(pageShows(QStringLiteral("paragraph 199")));
    EXPECT_EQ(evaluate(QStringLiteral("window.scrollY")).toInt(), 0);

    // The caret in the last paragraph brings it into view.
    doc->editor()->select(doc->editor()->text().indexOf(QStringLiteral("end</p>")) + 1, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return evaluate(QStringLiteral("window.scrollY")).toInt() > 0; }, 10000));
    const int scrolled = evaluate(QStringLiteral("window.scrollY")).toInt();
    // True only if the whole paragraph lies within the viewport, from its top edge to its bottom
    // edge.
    const QVariant lastInView = evaluate(QStringLiteral(
        "(function(){var r=document.getElementById('last').getBoundingClientRect();return r.top>=0&&r.bottom<=innerHeight;})()"));
    EXPECT_TRUE(lastInView.toBool());

    // An edit there shows, and the page stays where it was.
    type(QStringLiteral("Q"));
    // The caret was put one place past the start of end</p>, between e and n, so the typed Q gives
    // eQnd.
    ASSERT_TRUE(pageShows(QStringLiteral("eQnd")));
    EXPECT_EQ(evaluate(QStringLiteral("window.scrollY")).toInt(), scrolled);
}

TEST_F(LivePreviewOnX11, WithoutTheEngineTheItemSaysSoAndNothingChanges)
{
    // Replaces the path from SetUp before the pane is first opened; the folder none is never
    // created, so no plugin can be found there.
    LivePreview::setPluginPath(dir.filePath(QStringLiteral("none/orvane-livepreview.so")));
    QAction *item = doc->findChild<QAction *>(QStringLiteral("LivePreview"));
    const QString before = doc->editor()->text();
    try {
        // Called directly rather than by F12, so that the exception reaches this catch instead of
        // being thrown inside the event loop.
        doc->livePreviewClick();
        ADD_FAILURE() << "no error";
    } catch (const UserError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("web engine is not installed"))) << error.what();
    }
    // A failed opening must leave no trace: the item unchecked, no view made and the text as it
    // was.
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(webView(), nullptr);
    EXPECT_EQ(doc->editor()->text(), before);
}

} // namespace
