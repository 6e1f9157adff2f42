/*
 * Drives a real main frame, its folder pane and the model behind it against temporary folders on
 * disk, through menu actions, keys and clicks. The fixture builds a site and a settings folder for
 * each test, and a scripted answer stands for the folder dialog. The model reads folders some time
 * after it is asked, so tests wait for rows before they look at them. Parameterized cases change
 * the disk under an open pane and check rows, expansion and the current entry; the last test uses
 * the model without a window.
 */
#include "configfolder.h"
#include "editor.h"
#include "editorprobe.h"
#include "foldermodel.h"
#include "folderpane.h"
#include "messages.h"
#include "recentlist.h"
#include "scriptedprompts.h"
#include "session.h"
#include "sessionprint.h"
#include "sessionstart.h"
#include "sitemenu.h"
#include "tdocwindow.h"
#include "testsupport.h"
#include "tmainframe.h"

#include <QAction>
#include <QDir>
#include <QFont>
#include <QSignalSpy>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

class FolderPaneFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The names mix shown types, a suffix in capitals, two files that are not site files, and
        // hidden ones. .git/index.html and .cache/sub/a.html have names that would show, so they
        // stay out just because a folder above them is hidden.
        for (const char *name : {"index.html", "style.css", "app.js", "logo.png", "Photo.JPG", "notes.txt", "README",
                                 ".hidden.html", ".git/config", ".git/index.html", "sub/page.htm", "sub/deeper/x.svg",
                                 ".cache/sub/a.html"})
            put(QString::fromLatin1(name));
        // A folder is listed even when it holds nothing to show.
        ASSERT_TRUE(QDir(site.path()).mkdir(QStringLiteral("empty")));
        // Qt reports a child of a hidden window as not visible, so the pane's isVisible() means
        // something only once the frame is shown.
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }

    void put(const QString &name)
    {
        const QString path = site.filePath(name);
        // The name may contain folders, as sub/deeper/x.svg does, and creating a file does not
        // create the folders above it.
        QDir().mkpath(QFileInfo(path).path());
        // Every file gets HTML text, images included, so logo.png is listed for its name and not
        // its content.
        writeBytes(path, "<p>" + name.toUtf8() + "</p>\n");
    }
    FolderPane *pane() const { return frame.site()->folderPane(); }
    FolderModel *model() const { return pane()->model(); }
    QAction *action(const char *name) const { return frame.findChild<QAction *>(QString::fromLatin1(name)); }
    void openFolderThroughTheMenu(const QString &path)
    {
        // The answer must be in place before the trigger, because the dialog is asked for while
        // the action runs.
        prompts.folderAnswers = {path};
        action("openFolder")->trigger();
    }
    // The index is invalid for an entry the model no longer has, which the tests of removed
    // folders rely on.
    QModelIndex indexOf(const QString &name) const { return model()->index(site.filePath(name)); }
    // The names shown under `folder`, once the model has read it.
    QStringList shownUnder(const QString &folder) const
    {
        const QModelIndex parent = folder.isEmpty() ? pane()->tree()->rootIndex() : indexOf(folder);
        QStringList names;
        // qWaitFor runs the event loop between tries, which lets a requested read arrive. It stops
        // at the first non-empty list; for a folder without rows it runs into its timeout and the
        // caller gets an empty list.
        QTest::qWaitFor([&] {
            if (model()->canFetchMore(parent))
                model()->fetchMore(parent);
            names.clear();
            for (int row = 0; row < model()->rowCount(parent); ++row)
                names.append(model()->index(row, 0, parent).data().toString());
            // Sorting by character code puts "Photo.JPG" before "app.js" in every locale, so the
            // expected lists can include it. The model's own order is checked through rowsUnder
            // instead.
            std::sort(names.begin(), names.end());
            return !names.isEmpty();
        });
        return names;
    }
    // A new RecentList is made for each call, so the tests compare the stored entries and not what
    // a menu happens to show.
    QStringList recentFolders() const { return RecentList(QStringLiteral("recent/folders")).entries(); }
    void press(const QString &name, Qt::Key key = Qt::Key_Return)
    {
        // The key acts on the tree's current entry, so that is set first.
        pane()->tree()->setCurrentIndex(indexOf(name));
        QTest::keyClick(pane()->tree(), key);
    }

    // Members are built in this order and destroyed in reverse: the settings folder and the
    // prompts are in place before the frame starts and outlast it, and the site is deleted after
    // the frame is gone.
    ConfigFolder config;
    ScriptedPrompts prompts;
    QTemporaryDir site;
    TMainFrame frame;
};

TEST_F(FolderPaneFixture, ShowsTheSitesFilesOnTheLeftAndLeavesOutHiddenOnes)
{
    EXPECT_FALSE(pane()->isVisible());
    // With no folder opened yet there is nothing for the menu item to show, so it is disabled and
    // not just unchecked.
    EXPECT_FALSE(action("folderPaneShown")->isEnabled());
    openFolderThroughTheMenu(site.path());
    EXPECT_TRUE(pane()->isVisible());
    EXPECT_EQ(frame.dockWidgetArea(pane()), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(action("folderPaneShown")->isEnabled());
    EXPECT_TRUE(action("folderPaneShown")->isChecked());
    EXPECT_EQ(pane()->folder(), site.path());
    EXPECT_EQ(pane()->windowTitle(), QDir(site.path()).dirName());

    // notes.txt, README and all names with a leading dot are missing from the seven entries.
    EXPECT_EQ(shownUnder(QString()),
              QStringList({"Photo.JPG", "app.js", "empty", "index.html", "logo.png", "style.css", "sub"}));
    EXPECT_EQ(shownUnder(QStringLiteral("sub")), QStringList({"deeper", "page.htm"}));
    EXPECT_EQ(shownUnder(QStringLiteral("sub/deeper")), QStringList({"x.svg"}));
}

TEST_F(FolderPaneFixture, EnterOrADoubleClickOpensAFileOnceAndThenActivatesIt)
{
    openFolderThroughTheMenu(site.path());
    ASSERT_FALSE(shownUnder(QString()).isEmpty());
    press(QStringLiteral("index.html"));
    ASSERT_EQ(frame.docWindows().size(), 1);
    TDocWindow *index = frame.docWindows()[0];
    EXPECT_EQ(index->fileName(), site.filePath(QStringLiteral("index.html")));
    EXPECT_FALSE(index->editor()->isModified());

    const QModelIndex style = indexOf(QStringLiteral("style.css"));
    // visualRect gives a place that can be clicked only for an entry inside the viewport, so the
    // row is scrolled into view first.
    pane()->tree()->scrollTo(style);
    const QPoint at = pane()->tree()->visualRect(style).center();
    // The first click of a double click selects.
    QTest::mouseClick(pane()->tree()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(pane()->tree()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(frame.docWindows().size(), 2);
    EXPECT_EQ(frame.activeDocWindow()->fileName(), site.filePath(QStringLiteral("style.css")));

    // Key_Enter is the key of the number pad, and Return was used above; both must work. The file
    // is already open, so its window is activated and the count stays at two.
    press(QStringLiteral("index.html"), Qt::Key_Enter);
    EXPECT_EQ(frame.docWindows().size(), 2);
    EXPECT_EQ(frame.activeDocWindow(), index);

    // On a folder, Enter opens and closes it.
    press(QStringLiteral("sub"));
    EXPECT_TRUE(pane()->tree()->isExpanded(indexOf(QStringLiteral("sub"))));
    press(QStringLiteral("sub"));
    EXPECT_FALSE(pane()->tree()->isExpanded(indexOf(QStringLiteral("sub"))));
    // Neither press on the folder may have opened a document.
    EXPECT_EQ(frame.docWindows().size(), 2);
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(FolderPaneFixture, OpenFilesAreBoldAndModifiedOnesItalicToo)
{
    openFolderThroughTheMenu(site.path());
    ASSERT_FALSE(shownUnder(QString()).isEmpty());
    // An entry without a font of its own counts as not open; italics tell a modified document from
    // one that is merely open.
    const auto mark = [&](const char *name) {
        const QVariant font = indexOf(QString::fromLatin1(name)).data(Qt::FontRole);
        if (!font.isValid())
            return QStringLiteral("plain");
        return font.value<QFont>().italic() ? QStringLiteral("modified") : QStringLiteral("open");
    };
    // The view redraws an entry's font when the model signals dataChanged, so correct fonts alone
    // are not enough: the two opened files must bring at least two signals.
    QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);
    press(QStringLiteral("index.html"));
    // This file is opened past the pane, so its mark has to come from the frame's windows and not
    // from the pane's own opening of files.
    frame.openFiles({site.filePath(QStringLiteral("style.css"))});
    EXPECT_EQ(mark("index.html"), QStringLiteral("open"));
    EXPECT_EQ(mark("style.css"), QStringLiteral("open"));
    EXPECT_EQ(mark("app.js"), QStringLiteral("plain"));
    EXPECT_GE(changed.count(), 2);

    TDocWindow *index = frame.docWindows()[0];
    QTest::keyClicks(editorView(index), QStringLiteral("x"));
    EXPECT_EQ(mark("index.html"), QStringLiteral("modified"));
    // Undoing the one edit brings the document back to its unmodified state, and the mark must
    // follow in that direction too.
    index->editor()->undo();
    EXPECT_EQ(mark("index.html"), QStringLiteral("open"));

    // The second window is style.css, opened after index.html.
    frame.docWindows()[1]->Close1Click();
    // The window goes after this event, its mark after that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(mark("style.css"), QStringLiteral("plain"));
    EXPECT_EQ(mark("index.html"), QStringLiteral("open"));
}

TEST_F(FolderPaneFixture, TheMenuItemAndThePanesOwnCloseAgree)
{
    openFolderThroughTheMenu(site.path());
    QAction *shown = action("folderPaneShown");
    shown->trigger();
    EXPECT_FALSE(pane()->isVisible());
    shown->trigger();
    EXPECT_TRUE(pane()->isVisible());
    // Closing the pane directly goes past the menu action, whose check mark must still follow.
    pane()->close();
    EXPECT_FALSE(pane()->isVisible());
    EXPECT_FALSE(shown->isChecked());
    // A cancelled folder dialog changes nothing.
    prompts.folderAnswers = {std::nullopt};
    action("openFolder")->trigger();
    // The pane that was closed stays closed, and it still holds its earlier folder.
    EXPECT_FALSE(pane()->isVisible());
    EXPECT_EQ(pane()->folder(), site.path());
}

TEST_F(FolderPaneFixture, RecentFoldersOpenAgainAndOneThatIsGoneIsDropped)
{
    QTemporaryDir other;
    // The folder still exists while it is opened and recorded; it is removed further down, once it
    // is in the list.
    const QString gone = site.filePath(QStringLiteral("empty"));
    openFolderThroughTheMenu(gone);
    openFolderThroughTheMenu(other.path());
    // The path is cleaned before it is recorded: "/sub/../" leads back to the site, and the list
    // must hold the plain site path rather than a second spelling of it.
    openFolderThroughTheMenu(site.path() + QStringLiteral("/sub/../"));
    EXPECT_EQ(recentFolders(), QStringList({site.path(), other.path(), gone}));

    QMenu *site1 = frame.findChild<QMenu *>(QStringLiteral("Site1"));
    QStringList items;
    for (const QAction *item : site1->actions())
        items.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(items, QStringList({"Open folder...", "Folder pane", "-", "Find in files...", "Replace in files...",
                                  "Undo replace in files", "-", "Recent files", "Recent folders", "-",
                                  "Reopen last session at start"}));
    // The menu is never popped up here, so the signal is sent by hand for whatever fills the
    // submenus before they are shown.
    Q_EMIT site1->aboutToShow();
    QMenu *entries = frame.findChild<QMenu *>(QStringLiteral("recentFolders"));
    ASSERT_EQ(entries->actions().size(), 3);
    // Entry 1 is the other folder. Opening it moves it to the front, so site, other, gone becomes
    // other, site, gone.
    entries->actions()[1]->trigger();
    EXPECT_EQ(pane()->folder(), other.path());
    EXPECT_EQ(recentFolders(), QStringList({other.path(), site.path(), gone}));

    ASSERT_TRUE(QDir(gone).removeRecursively());
    // Entry 2 is the removed folder both before and after that reordering. Choosing it reports an
    // error, leaves the open folder as it was and drops the entry.
    entries->actions()[2]->trigger();
    EXPECT_EQ(prompts.errors, QStringList{Messages::errorBoxText(Messages::recentGone(gone))});
    EXPECT_EQ(pane()->folder(), other.path());
    EXPECT_EQ(recentFolders(), QStringList({other.path(), site.path()}));
}

TEST_F(FolderPaneFixture, TheSessionKeepsTheFolderAndReopensIt)
{
    openFolderThroughTheMenu(site.path());
    const Session session = sessionOf(frame);
    EXPECT_EQ(session.folder, site.path());
    EXPECT_TRUE(session.documents.empty());

    // A second frame stands for the next start of the program; it gets its folder from the session
    // alone.
    TMainFrame next;
    next.show();
    reopenSession(next, session);
    EXPECT_TRUE(next.site()->folderPane()->isVisible());
    EXPECT_EQ(next.site()->folder(), site.path());
    EXPECT_TRUE(prompts.errors.isEmpty());

    QTemporaryDir gone;
    const QString goneFolder = gone.path();
    // The path was valid a moment ago, so the session names a folder that has since disappeared.
    gone.remove();
    TMainFrame third;
    third.show();
    reopenSession(third, Session{goneFolder, {}, -1});
    EXPECT_FALSE(third.site()->folderPane()->isVisible());
    EXPECT_EQ(prompts.lastReason, goneFolder);
    // The session read back equals a newly made one, so the folder that failed is not kept in it.
    EXPECT_EQ(readSession(), Session{});
}

struct SiteFileCase {
    const char *name;
    bool shown;
};

class SiteFiles : public ::testing::TestWithParam<SiteFileCase> {};

// isSiteFile judges the name alone; none of these files exists.
TEST_P(SiteFiles, ArePagesStyleSheetsScriptsAndImages)
{
    EXPECT_EQ(FolderModel::isSiteFile(QString::fromUtf8(GetParam().name)), GetParam().shown) << GetParam().name;
}

// Case does not matter, and the last suffix decides: page.html.bak is out although it contains
// ".html". A suffix needs a name in front of it, so "html" and ".html" are both out.
INSTANTIATE_TEST_SUITE_P(Names, SiteFiles,
                         ::testing::Values(SiteFileCase{"index.html", true}, SiteFileCase{"INDEX.HTM", true},
                                           SiteFileCase{"page.xhtml", true}, SiteFileCase{"inc.shtml", true},
                                           SiteFileCase{"site.css", true}, SiteFileCase{"app.js", true},
                                           SiteFileCase{"mod.mjs", true}, SiteFileCase{"logo.svg", true},
                                           SiteFileCase{"photo.JpEg", true}, SiteFileCase{"a.png", true},
                                           SiteFileCase{"b.gif", true}, SiteFileCase{"c.webp", true},
                                           SiteFileCase{"d.avif", true}, SiteFileCase{"favicon.ico", true},
                                           SiteFileCase{"e.bmp", true}, SiteFileCase{"notes.txt", false},
                                           SiteFileCase{"html", false}, SiteFileCase{".html", false},
                                           SiteFileCase{"page.html~", false}, SiteFileCase{"page.html.bak", false},
                                           SiteFileCase{"archive.tar.gz", false}, SiteFileCase{"Makefile", false}),
                         [](const auto &info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so
                             // "index.html" becomes "index_html". The names must stay distinct
                             // after that. The cast is needed because isalnum is undefined for
                             // negative char values.
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// What the pane shows of a folder, in its order, but for "Photo.JPG": where
// a capital sorts depends on the locale the tests run in.
QStringList rowsUnder(const FolderModel &model, const QModelIndex &parent)
{
    // Unlike shownUnder, this neither asks the model to read nor sorts, so it shows what the pane
    // has taken in by itself and in which order.
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names.append(model.index(row, 0, parent).data().toString());
    names.removeOne(QStringLiteral("Photo.JPG"));
    return names;
}

struct DiskChange {
    const char *name;
    // Done to the site while its folder and "sub" are open in the pane.
    void (*change)(QDir site);
    // The rows expected afterwards, in the model's order. An empty `sub` means that the folder
    // itself is gone, not that it has no rows.
    QStringList top;
    QStringList sub;
};

// FolderPaneFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PaneFollowsTheDisk : public FolderPaneFixture, public ::testing::WithParamInterface<DiskChange> {};

TEST_P(PaneFollowsTheDisk, ShowsWhatChangedInTheFoldersOpen)
{
    openFolderThroughTheMenu(site.path());
    ASSERT_FALSE(shownUnder(QString()).isEmpty());
    QTreeView *tree = pane()->tree();
    // The folder has to be expanded and read before the change, because a closed one is not
    // followed.
    tree->expand(indexOf(QStringLiteral("sub")));
    ASSERT_FALSE(shownUnder(QStringLiteral("sub")).isEmpty());
    tree->setCurrentIndex(indexOf(QStringLiteral("sub/page.htm")));
    // A persistent index moves with its entry when rows come and go, and turns invalid when the
    // entry is removed. It therefore shows whether the model reports its changes row by row
    // instead of starting afresh.
    const QPersistentModelIndex page(indexOf(QStringLiteral("sub/page.htm")));

    GetParam().change(QDir(site.path()));
    const QModelIndex root = tree->rootIndex();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowsUnder(*model(), root) == GetParam().top; }, 5000))
        << rowsUnder(*model(), root).join(u' ').toStdString();
    // Looked up after the wait, since the change may have moved the row: with "assets" added,
    // "sub" goes from row 1 to row 2.
    const QModelIndex sub = indexOf(QStringLiteral("sub"));
    if (GetParam().sub.isEmpty()) {
        EXPECT_FALSE(sub.isValid());
        EXPECT_FALSE(page.isValid());
        return;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowsUnder(*model(), sub) == GetParam().sub; }, 5000))
        << rowsUnder(*model(), sub).join(u' ').toStdString();
    // The folder stays open and the entry the user was on stays current.
    EXPECT_TRUE(tree->isExpanded(sub));
    if (GetParam().sub.contains(QStringLiteral("page.htm"))) {
        EXPECT_EQ(QModelIndex(page), indexOf(QStringLiteral("sub/page.htm")));
        EXPECT_EQ(tree->currentIndex(), QModelIndex(page));
    } else {
        EXPECT_FALSE(page.isValid());
    }
    // Whatever changed, each top entry's path must lead back to the same index, and its parent
    // must still be the root.
    for (int row = 0; row < model()->rowCount(root); ++row) {
        const QModelIndex entry = model()->index(row, 0, root);
        EXPECT_EQ(model()->index(model()->filePath(entry)), entry);
        EXPECT_EQ(entry.parent(), root);
    }
}

// Folders come first, then files, each group by name. Photo.JPG is left out because rowsUnder
// drops it.
const QStringList kTop{"empty", "sub", "app.js", "index.html", "logo.png", "style.css"};
const QStringList kSub{"deeper", "page.htm"};

void touch(const QString &path)
{
    // Opening for writing creates an empty file. A failed assertion here ends this function but
    // not its caller.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// A hundred files at once in the open subfolder.
void aHundred(QDir site)
{
    // Even numbers padded to three digits, n000 to n198, so that the order by name is also the
    // order by number.
    for (int i = 0; i < 100; ++i)
        touch(site.filePath(QStringLiteral("sub/n%1.html").arg(i * 2, 3, 10, QChar(u'0'))));
}

QStringList aHundredShown(bool withPage)
{
    // "deeper" leads as the only folder, and page.htm follows the n files by name.
    QStringList names{QStringLiteral("deeper")};
    for (int i = 0; i < 100; ++i)
        names.append(QStringLiteral("n%1.html").arg(i * 2, 3, 10, QChar(u'0')));
    if (withPage)
        names.append(QStringLiteral("page.htm"));
    return names;
}

// The change functions capture nothing, which lets them convert to the plain function pointer in
// DiskChange. The case names are used as test names unchanged, so they must be single words of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Changes, PaneFollowsTheDisk,
    ::testing::Values(
        DiskChange{"NothingThatShows",
                   [](QDir site) {
                       // Both files are new on disk, but neither may produce a row.
                       touch(site.filePath(QStringLiteral("notes2.txt")));
                       touch(site.filePath(QStringLiteral(".hidden2.html")));
                   },
                   kTop, kSub},
        DiskChange{"FileAdded", [](QDir site) { touch(site.filePath(QStringLiteral("images.html"))); },
                   {"empty", "sub", "app.js", "images.html", "index.html", "logo.png", "style.css"},
                   kSub},
        DiskChange{"FileRemoved", [](QDir site) { ASSERT_TRUE(site.remove(QStringLiteral("style.css"))); },
                   {"empty", "sub", "app.js", "index.html", "logo.png"}, kSub},
        DiskChange{"FileRenamed",
                   [](QDir site) { ASSERT_TRUE(site.rename(QStringLiteral("index.html"), QStringLiteral("zz.html"))); },
                   {"empty", "sub", "app.js", "logo.png", "style.css", "zz.html"}, kSub},
        DiskChange{"FolderAdded", [](QDir site) { ASSERT_TRUE(site.mkdir(QStringLiteral("assets"))); },
                   {"assets", "empty", "sub", "app.js", "index.html", "logo.png", "style.css"}, kSub},
        DiskChange{"FileBecomesAFolder",
                   [](QDir site) {
                       // The name stays and the kind changes, so the entry has to move from the
                       // files to the head of the folders.
                       ASSERT_TRUE(site.remove(QStringLiteral("app.js")));
                       ASSERT_TRUE(site.mkdir(QStringLiteral("app.js")));
                   },
                   {"app.js", "empty", "sub", "index.html", "logo.png", "style.css"}, kSub},
        DiskChange{"InTheOpenSubfolder",
                   [](QDir site) {
                       // One file comes and the current entry goes in the same folder, so the
                       // persistent index must end up invalid while "sub" stays expanded.
                       touch(site.filePath(QStringLiteral("sub/about.html")));
                       ASSERT_TRUE(site.remove(QStringLiteral("sub/page.htm")));
                   },
                   kTop, {"deeper", "about.html"}},
        DiskChange{"AHundredAtOnce", aHundred, kTop, aHundredShown(true)},
        DiskChange{"AHundredAndTheCurrentOneGone",
                   [](QDir site) {
                       // The current entry, which sorted after all the new files, disappears
                       // together with their arrival.
                       aHundred(site);
                       ASSERT_TRUE(site.remove(QStringLiteral("sub/page.htm")));
                   },
                   kTop, aHundredShown(false)},
        DiskChange{"OpenSubfolderRemoved",
                   [](QDir site) { ASSERT_TRUE(QDir(site.filePath(QStringLiteral("sub"))).removeRecursively()); },
                   {"empty", "app.js", "index.html", "logo.png", "style.css"}, {}},
        DiskChange{"OpenSubfolderRenamed",
                   [](QDir site) { ASSERT_TRUE(site.rename(QStringLiteral("sub"), QStringLiteral("pages"))); },
                   {"empty", "pages", "app.js", "index.html", "logo.png", "style.css"}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A folder closed in the tree is not followed; opened again, it is read
// again for what changed meanwhile.
TEST_F(FolderPaneFixture, AFolderOpenedAgainShowsWhatChangedWhileClosed)
{
    openFolderThroughTheMenu(site.path());
    ASSERT_FALSE(shownUnder(QString()).isEmpty());
    QTreeView *tree = pane()->tree();
    tree->expand(indexOf(QStringLiteral("sub")));
    ASSERT_EQ(shownUnder(QStringLiteral("sub")), kSub);
    tree->collapse(indexOf(QStringLiteral("sub")));
    // The file arrives while the folder is collapsed, so the expansion below has to bring it in.
    // rowsUnder does not ask for a read itself.
    touch(site.filePath(QStringLiteral("sub/later.html")));
    tree->expand(indexOf(QStringLiteral("sub")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return rowsUnder(*model(), indexOf(QStringLiteral("sub"))) == QStringList({"deeper", "later.html", "page.htm"}); },
        5000));
}

// Rows coming in many runs above an open folder: it stays open, with its
// entries, and the entry the user was on stays current.
TEST_F(FolderPaneFixture, ManyRunsAboveAnOpenFolderLeaveItOpen)
{
    const QTemporaryDir many;
    const QDir top(many.path());
    // Creates d000, d002 and so on up to d098, leaving a gap after each name for the second round.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(top.mkdir(QStringLiteral("d%1").arg(i * 2, 3, 10, QChar(u'0'))));
    touch(many.filePath(QStringLiteral("d098/inside.html")));
    openFolderThroughTheMenu(many.path());
    QTreeView *tree = pane()->tree();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->rowCount(tree->rootIndex()) == 50; }, 5000));
    const QString open = many.filePath(QStringLiteral("d098"));
    tree->expand(model()->index(open));
    // The open folder must have been read before its entry can be made current.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->rowCount(model()->index(open)) == 1; }, 5000));
    tree->setCurrentIndex(model()->index(open + QStringLiteral("/inside.html")));

    // Each odd number falls into a gap, so the new rows arrive as fifty separate runs and not as
    // one block.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(top.mkdir(QStringLiteral("d%1").arg(i * 2 + 1, 3, 10, QChar(u'0'))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->rowCount(tree->rootIndex()) == 100; }, 5000));
    // The folder started at row 49, and the 49 new names d001 to d097 sort above it: 49 + 49 = 98.
    // d099 comes after it.
    EXPECT_EQ(model()->index(open).row(), 98);
    EXPECT_TRUE(tree->isExpanded(model()->index(open)));
    EXPECT_EQ(tree->currentIndex(), model()->index(open + QStringLiteral("/inside.html")));
    EXPECT_EQ(tree->currentIndex().parent(), model()->index(open));
}

// A burst of changes is read once for many, not once for each.
TEST_F(FolderPaneFixture, ABurstOfChangesIsReadInFewGoes)
{
    openFolderThroughTheMenu(site.path());
    ASSERT_FALSE(shownUnder(QString()).isEmpty());
    QSignalSpy read(model(), &FolderModel::folderRead);
    const QModelIndex root = pane()->tree()->rootIndex();
    // Counted beforehand so that the wait below looks for exactly the new files on top of the rows
    // already there.
    const int before = model()->rowCount(root);
    constexpr int kFiles = 2000;
    for (int i = 0; i < kFiles; ++i)
        touch(site.filePath(QStringLiteral("burst-%1.html").arg(i)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model()->rowCount(root) == before + kFiles; }, 10000));
    // Fewer than 200 reads for 2000 files, so changes that come close together must share a read.
    EXPECT_LT(read.count(), kFiles / 10);
}

// Each folder is read when asked for: a link to a folder above is one more
// level to open, never an endless walk; a folder that cannot be read shows
// empty.
TEST(FolderModelReading, SurvivesLinkLoopsAndUnreadableFolders)
{
    QTemporaryDir site;
    writeBytes(site.filePath(QStringLiteral("index.html")), "<p>");
    ASSERT_TRUE(QDir(site.path()).mkpath(QStringLiteral("a/locked")));
    writeBytes(site.filePath(QStringLiteral("a/locked/secret.html")), "<p>");
    // The link inside "a" points at the site itself, so a/loop contains "a" again, and so on
    // without end.
    ASSERT_TRUE(QFile::link(site.path(), site.filePath(QStringLiteral("a/loop"))));
    // With no permissions at all, the folder can be seen from above but its content cannot be
    // listed.
    ASSERT_TRUE(QFile::setPermissions(site.filePath(QStringLiteral("a/locked")), QFileDevice::Permissions()));

    FolderModel model;
    QSignalSpy read(&model, &FolderModel::folderRead);
    model.setFolder(site.path());
    // setFolder only starts the read. Each request in this test is followed by one wait for the
    // signal that its read is done.
    ASSERT_TRUE(read.wait());
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("a"));
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("index.html"));
    EXPECT_TRUE(model.isDir(model.index(0, 0)));
    // A folder not yet read claims to have children, so the tree can offer to open it. The locked
    // folder loses that claim once its read has found nothing.
    EXPECT_TRUE(model.hasChildren(model.index(0, 0)));

    const QModelIndex a = model.index(0, 0);
    model.fetchMore(a);
    ASSERT_TRUE(read.wait());
    ASSERT_EQ(model.rowCount(a), 2);
    const QModelIndex locked = model.index(0, 0, a);
    const QModelIndex loop = model.index(1, 0, a);
    EXPECT_EQ(locked.data().toString(), QStringLiteral("locked"));
    // The path keeps the way through the link instead of its target. Otherwise the entry would
    // share the site's own path, and the lookup by path could not tell the two apart.
    EXPECT_EQ(model.filePath(loop), site.filePath(QStringLiteral("a/loop")));
    EXPECT_EQ(model.index(site.filePath(QStringLiteral("a/loop"))), loop);

    model.fetchMore(locked);
    ASSERT_TRUE(read.wait());
    EXPECT_EQ(model.rowCount(locked), 0);
    EXPECT_FALSE(model.hasChildren(locked));
    model.fetchMore(loop);
    ASSERT_TRUE(read.wait());
    // The linked level shows the same two entries as the top and stops there: its "a" is not read
    // until someone asks.
    EXPECT_EQ(model.rowCount(loop), 2);
    EXPECT_EQ(model.filePath(model.index(1, 0, loop)), site.filePath(QStringLiteral("a/loop/index.html")));
    // The permissions are given back so that the temporary folder can list and delete what lies
    // inside when it cleans up.
    QFile::setPermissions(site.filePath(QStringLiteral("a/locked")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                       QFileDevice::ExeOwner);
}

} // namespace
