// The walk over a folder, the search in its files against a plain reference,
// and what a replace in files does to each kind of file, on real files.
#include "sitereplace.h"
#include "sitesearch.h"
#include "smallfilesystem.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Set by the fault tests' entry: small file systems may be mounted here.
extern bool gPrivateMounts;

namespace {

// Makes the parent folders first, so a fixture can name a nested path such as "sub/deeper/x.css"
// without building each level itself. An existing file of that name gets the new bytes.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    writeBytes(path, bytes);
}

// A site with every kind of entry the walk meets.
class SiteTree {
public:
    // The order counts: files first, then links, and "locked" loses its permissions last, because
    // secret.html could not be written into it afterwards.
    SiteTree()
    {
        // Each file holds its own name in a paragraph. The names cover the cases the rows below
        // tell apart: dot files and dot folders, a name without a suffix, a suffix in capitals, an
        // image, and a folder nobody may open.
        for (const char *name : {"index.html", "about.htm", "style.css", "app.js", "logo.svg", "feed.xml",
                                 "notes.txt", "image.png", "README", "UPPER.HTML", ".hidden.html", ".git/index.html",
                                 ".cache/a.html", "sub/page.html", "sub/deeper/x.css", "node_modules/lib.js",
                                 "locked/secret.html"})
            put(file(name), QByteArray("<p>") + name + "</p>\n");
        // The length is given because the text holds a zero byte: built from the literal alone,
        // the array would end after "<p>a" and the file would not count as binary.
        put(file("sub/binary.html"), QByteArray("<p>a\0b</p>", 10));
        // Exactly 5000 bytes, so a limit of 4999 and one of 5000 fall on either side of the size.
        put(file("sub/big.txt"), QByteArray(5000, 'x'));
        // Lies in a second temporary folder, so links to it lead out of the tree that is walked.
        put(outside_.filePath("elsewhere.html"), "<p>outside</p>\n");
        // The target counts from the link's own folder, so ".." here is the root of the tree. A
        // walk that followed it without remembering where it had been would meet the same files
        // again.
        link("sub/loop", "..");
        link("to-index.html", "index.html");
        link("to-outside.html", outside_.filePath("elsewhere.html"));
        link("outside-folder", outside_.path());
        // symlink() does not look at its target, so a link to a missing name can be made like the
        // others.
        link("dangling.html", "nothing-here.html");
        // Leads to a folder inside the tree, so x.css can be reached by two paths. Which one is
        // reported depends on whether "sub" is excluded.
        link("alias", "sub/deeper");
        ::chmod(QFile::encodeName(file("locked")).constData(), 0);
    }
    // The body of a destructor runs before the members are destroyed, so "locked" can be entered
    // again by the time dir_ removes the tree. Without this an ordinary user could not delete
    // secret.html, and the folder would stay behind.
    ~SiteTree() { ::chmod(QFile::encodeName(file("locked")).constData(), 0755); }

    QString root() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    // The name is taken inside the tree, the target is stored as given. The function returns void
    // because ASSERT_EQ needs that; a failed assertion leaves this function but not the
    // constructor that called it.
    void link(const char *name, const QString &target) const
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(file(name)).constData()), 0);
    }

private:
    QTemporaryDir dir_;
    QTemporaryDir outside_;
};

// Cuts the root and the slash after it: with the root "/tmp/t", of 6 characters,
// "/tmp/t/sub/x.css" is cut at 7 and gives "sub/x.css". The root must therefore come without a
// slash at its end. The order of the walk is kept, so comparing the lists checks the order too.
QStringList relativePaths(const QString &root, const std::vector<WalkedFile> &files)
{
    QStringList paths;
    for (const WalkedFile &file : files)
        paths << file.path.mid(root.size() + 1);
    return paths;
}

// One set of patterns and the files it must give, in order. For the include patterns a null
// pointer and an empty string differ: null keeps the defaults of WalkOptions, while "" replaces
// them and takes files of every suffix.
struct WalkRow {
    const char *name;
    const char *include;
    const char *exclude;
    QStringList expected;
};

class WalkTest : public ::testing::TestWithParam<WalkRow> {};

TEST_P(WalkTest, TakesTheFilesThePatternsAsk)
{
    const WalkRow &row = GetParam();
    const SiteTree tree;
    WalkOptions options;
    // An empty string must still reach patternsOf(), so the test is for null and not for
    // emptiness.
    if (row.include)
        options.include = WalkOptions::patternsOf(QString::fromLatin1(row.include));
    options.exclude = WalkOptions::patternsOf(QString::fromLatin1(row.exclude));
    WalkCounts counts;
    // The whole lists are compared, so a file reported twice, or in another place, fails the row
    // as a missing one does.
    EXPECT_EQ(relativePaths(tree.root(), walkFolder(tree.root(), options, counts)), row.expected);
}

const QStringList kDefaultFiles = {"about.htm",       "app.js",           "feed.xml",        "index.html",
                                   "logo.svg",        "notes.txt",        "style.css",       "UPPER.HTML",
                                   "node_modules/lib.js", "sub/big.txt", "sub/binary.html", "sub/page.html",
                                   "sub/deeper/x.css"};

INSTANTIATE_TEST_SUITE_P(
    Patterns, WalkTest,
    ::testing::Values(
        // Sorted by bytes: capitals first.
        WalkRow{"defaults", nullptr, "",
                {"UPPER.HTML", "about.htm", "app.js", "feed.xml", "index.html", "logo.svg", "notes.txt", "style.css",
                 "node_modules/lib.js", "sub/big.txt", "sub/binary.html", "sub/page.html", "sub/deeper/x.css"}},
        WalkRow{"pages in any case", "*.html", "", {"UPPER.HTML", "index.html", "sub/binary.html", "sub/page.html"}},
        WalkRow{"commas and spaces", "*.css, *.js", "", {"app.js", "style.css", "node_modules/lib.js", "sub/deeper/x.css"}},
        WalkRow{"everything when empty", "", "",
                {"README", "UPPER.HTML", "about.htm", "app.js", "feed.xml", "image.png", "index.html", "logo.svg",
                 "notes.txt", "style.css", "node_modules/lib.js", "sub/big.txt", "sub/binary.html", "sub/page.html",
                 "sub/deeper/x.css"}},
        WalkRow{"a folder excluded by name", "*.js *.css", "node_modules", {"app.js", "style.css", "sub/deeper/x.css"}},
        WalkRow{"files excluded by name", "*.html", "binary.*", {"UPPER.HTML", "index.html", "sub/page.html"}},
        // A link to a folder left out is a folder of its own.
        WalkRow{"a path pattern", "*.css *.html", "sub/*", {"UPPER.HTML", "index.html", "style.css", "alias/x.css"}},
        WalkRow{"a name nowhere", "*.php", "", {}}),
    [](const ::testing::TestParamInfo<WalkRow> &info) {
        // GoogleTest takes letters, digits and underscores in the name of a case, so "pages in any
        // case" becomes "pages_in_any_case".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(Walk, CountsWhatItLeavesOutAndFollowsLinksOnlyInside)
{
    const SiteTree tree;
    WalkCounts counts;
    WalkOptions options;
    // Two suffixes keep the list short. The counts below do not follow the patterns:
    // "outside-folder" matches neither and is still counted as a link.
    options.include = {QStringLiteral("*.html"), QStringLiteral("*.css")};
    const QStringList paths = relativePaths(tree.root(), walkFolder(tree.root(), options, counts));
    // The link to index.html and the loop back up add nothing: their files
    // are already taken by their own paths; "alias" leads to a folder taken
    // already too.
    EXPECT_EQ(paths, (QStringList{"UPPER.HTML", "index.html", "style.css", "sub/binary.html", "sub/page.html",
                                  "sub/deeper/x.css"}));
    EXPECT_EQ(counts.unreadableFolders, 1);                // locked
    // A dangling link is counted with those that lead outside, though its target names a place
    // inside the tree. Links that lead to something already taken are not in this number.
    EXPECT_EQ(counts.linksOutside, 3);                     // to-outside.html, outside-folder, dangling.html
}

// The dot folder is left out, so page.html is not taken by its own path and the link is the one
// way to it. It is then reported under the name of the link. The link "self" leads back to the
// root and must not add draft.html a second time.
TEST(Walk, ALinkIsTakenWhenItsTargetIsOtherwiseLeftOut)
{
    QTemporaryDir dir;
    put(dir.filePath(".drafts/page.html"), "<p>draft</p>\n");
    ASSERT_EQ(::symlink(".drafts/page.html", QFile::encodeName(dir.filePath("draft.html")).constData()), 0);
    ASSERT_EQ(::symlink(".", QFile::encodeName(dir.filePath("self")).constData()), 0);
    WalkCounts counts;
    EXPECT_EQ(relativePaths(dir.path(), walkFolder(dir.path(), WalkOptions(), counts)), QStringList{"draft.html"});
}

TEST(Walk, AFolderThatCannotBeReadIsCounted)
{
    WalkCounts counts;
    // A root that does not exist gives an empty list and no other sign of failure, so a caller has
    // to read the counts to tell it from a folder without matching files.
    EXPECT_TRUE(walkFolder(QStringLiteral("/no/such/folder"), WalkOptions(), counts).empty());
    EXPECT_EQ(counts.unreadableFolders, 1);
}

TEST(ReadSiteFile, LeavesOutAndCountsBinaryLargeAndUnreadableFiles)
{
    const SiteTree tree;
    struct Row {
        const char *name;
        qint64 limit;
        bool read;
        // A pointer to a member names the counter a row expects to rise, so one loop can check
        // different fields of WalkCounts.
        qsizetype WalkCounts::*counted;
    };
    // The limit is inclusive: 5000 bytes are read with a limit of 5000 and counted as large with
    // 4999. A folder given in place of a file counts as unreadable.
    for (const Row &row : {Row{"index.html", 100, true, &WalkCounts::files},
                           Row{"sub/binary.html", 100, false, &WalkCounts::binaryFiles},
                           Row{"sub/big.txt", 4999, false, &WalkCounts::largeFiles},
                           Row{"sub/big.txt", 5000, true, &WalkCounts::files},
                           Row{"no-such.html", 100, false, &WalkCounts::unreadableFiles},
                           Row{"sub", 100, false, &WalkCounts::unreadableFiles}}) {
        SCOPED_TRACE(row.name);
        // New counts for each row, so the 1 expected below comes from this read alone.
        WalkCounts counts;
        // The path goes in as the bytes the file system uses, not as a QString, so a name that is
        // not valid UTF-8 could be passed as well.
        const ReadText text = readSiteFile(QFile::encodeName(tree.file(row.name)).toStdString(), row.limit, counts);
        EXPECT_EQ(text.read, row.read);
        EXPECT_EQ(counts.*row.counted, 1);
    }
    WalkCounts counts;
    // Written while it still can be, then stripped of all permissions: here the file exists but
    // opening it fails, unlike "no-such.html" above.
    put(tree.file("unreadable.html"), "<p>no</p>");
    ::chmod(QFile::encodeName(tree.file("unreadable.html")).constData(), 0);
    EXPECT_FALSE(readSiteFile(QFile::encodeName(tree.file("unreadable.html")).toStdString(), 100, counts).read);
    EXPECT_EQ(counts.unreadableFiles, 1);
}

// The plain reference: every start of every line tried, in the text as the
// editor holds it (lines split at '\n'), columns counted in characters.
struct ReferenceHit {
    // Lines and columns count from 1, as in the hits of the search.
    qsizetype line;
    qsizetype column;
    QString lineText;
    // Lets EXPECT_EQ compare whole vectors of hits.
    bool operator==(const ReferenceHit &other) const
    {
        return line == other.line && column == other.column && lineText == other.lineText;
    }
};

// GoogleTest finds this by its name and prints a hit as "2:4 text" when a comparison fails,
// instead of the raw bytes of the struct.
void PrintTo(const ReferenceHit &hit, std::ostream *out)
{
    *out << hit.line << ':' << hit.column << ' ' << hit.lineText.toStdString();
}

// Everything from 0x80 up counts as part of a word, punctuation beyond ASCII included, so "cat"
// right before an accented letter is no whole word. The underscore counts too, a full stop or a
// bracket does not.
bool isWordCharacter(QChar c)
{
    return c.unicode() >= 0x80 || c.isLetterOrNumber() || c == u'_';
}

// The pattern must not be empty: an empty one would match without moving on, and the loop over the
// line would not end. It is compared literally, so this serves plain text patterns and not regular
// expressions.
std::vector<ReferenceHit> referenceHits(const QString &text, const QString &pattern, const SearchOptions &options)
{
    std::vector<ReferenceHit> hits;
    const QStringList lines = text.split(u'\n');
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QString &line = lines[l];
        // The last start tried is the one where the pattern just reaches the end of the line: in
        // "abxxab" the pattern "ab" is still tried at 4, since 4 + 2 is 6.
        for (qsizetype at = 0; at + pattern.size() <= line.size();) {
            const QStringView piece = QStringView(line).mid(at, pattern.size());
            bool found = piece.compare(pattern, options.caseSensitivity) == 0;
            // The start and the end of a line count as word borders, and are tested first so that
            // no index leaves the line. In "cat concat cat_ cat. (cat)" this leaves the matches at
            // columns 1, 17 and 23.
            if (found && options.words == WordMatch::WholeWords)
                found = (at == 0 || !isWordCharacter(line[at - 1])) &&
                        (at + pattern.size() == line.size() || !isWordCharacter(line[at + pattern.size()]));
            if (found) {
                hits.push_back({l + 1, at + 1, line});
                // Going past the whole match keeps matches from overlapping: "aa" in "aaaa" is
                // found at columns 1 and 3, not at 2.
                at += pattern.size();
            } else {
                ++at;
            }
        }
    }
    return hits;
}

// Keeps the three fields the reference knows and drops the match and its mark. It suits short
// lines, since lineText of a long line comes shortened while the reference holds the line in full.
std::vector<ReferenceHit> foundHits(const std::vector<SiteHit> &hits)
{
    std::vector<ReferenceHit> found;
    for (const SiteHit &hit : hits)
        found.push_back({hit.line, hit.column, hit.lineText});
    return found;
}

// The files a search found with matches: the search hands them over from
// several threads at once.
std::vector<SiteFileHits> searchFiles(const SiteSearchJob &job, JobControl &control,
                                      SiteSearchOutcome *outcome = nullptr)
{
    std::mutex mutex;
    std::vector<SiteFileHits> found;
    // Two threads growing the vector at once would corrupt it, so the push is done under the lock.
    // The order of the files depends on which thread is done first; callers look files up by path,
    // count them or sort them.
    const SiteSearchOutcome result = runSiteSearch(job, control, [&](SiteFileHits &&file) {
        const std::lock_guard<std::mutex> lock(mutex);
        found.push_back(std::move(file));
    });
    if (outcome)
        *outcome = result;
    return found;
}
// A text and a way to search it. No expected hits are listed, since the reference works them out
// from the same row.
struct SearchRow {
    const char *name;
    QString text;
    QString pattern;
    Qt::CaseSensitivity caseSensitivity;
    WordMatch words;
};

class FindHitsTest : public ::testing::TestWithParam<SearchRow> {};

TEST_P(FindHitsTest, AgreesWithTheReference)
{
    const SearchRow &row = GetParam();
    SearchOptions options;
    options.caseSensitivity = row.caseSensitivity;
    options.words = row.words;
    // Hits must not depend on how the text is stored. In "café été x" the x is the 13th byte in
    // UTF-8 and the 10th in a single-byte encoding, yet both must report column 10.
    for (const Encoding encoding : {Encoding::Utf8, Encoding::SingleByte}) {
        SCOPED_TRACE(encoding == Encoding::Utf8 ? "UTF-8" : "single-byte");
        const QByteArray bytes = encodeForTextBuffer(row.text, encoding);
        // Going there and back shows whether the encoding holds every character of the row; if
        // not, a comparison with the reference would mean nothing.
        if (decodeToText(bytes.constData(), bytes.size(), encoding) != row.text)
            continue;  // the encoding cannot hold the text
        const SiteSearch search(SiteQuery{row.pattern, options, {}});
        EXPECT_EQ(foundHits(findHits(search.forEncoding(encoding), bytes, encoding)),
                  referenceHits(row.text, row.pattern, options));
    }
}

// Some results worked out: "several lines" matches at 2:1, 4:2 and 4:4, and the tab row at columns
// 3 and 5, since a tab is one character however wide it is drawn.
INSTANTIATE_TEST_SUITE_P(
    Texts, FindHitsTest,
    ::testing::Values(
        SearchRow{"one line", "<p>Hello</p>", "hello", Qt::CaseInsensitive, WordMatch::Anywhere},
        SearchRow{"case kept", "<p>Hello hello</p>", "hello", Qt::CaseSensitive, WordMatch::Anywhere},
        SearchRow{"several lines", "a\nab\n\nxabab\nb", "ab", Qt::CaseInsensitive, WordMatch::Anywhere},
        SearchRow{"first and last byte", "abxxab", "ab", Qt::CaseInsensitive, WordMatch::Anywhere},
        SearchRow{"whole words", "cat concat cat_ cat. (cat)", "cat", Qt::CaseInsensitive, WordMatch::WholeWords},
        SearchRow{"tabs count one column", "\t\tx\tx", "x", Qt::CaseInsensitive, WordMatch::Anywhere},
        SearchRow{"letters beyond ASCII before", "caf\u00e9 \u00e9t\u00e9 x", "x", Qt::CaseInsensitive,
                  WordMatch::Anywhere},
        SearchRow{"a pattern beyond ASCII", "\u00e9t\u00e9\n\u00e9", "\u00e9", Qt::CaseSensitive, WordMatch::Anywhere},
        SearchRow{"overlaps taken one after another", "aaaa", "aa", Qt::CaseInsensitive, WordMatch::Anywhere},
        SearchRow{"nothing", "abc", "abd", Qt::CaseInsensitive, WordMatch::Anywhere},
        SearchRow{"empty lines at the end", "x\n\n\nx\n", "x", Qt::CaseInsensitive, WordMatch::Anywhere}),
    [](const ::testing::TestParamInfo<SearchRow> &info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(FindHits, MarksTheMatchInAShortenedLongLine)
{
    // The pattern is written in small letters and the text in capitals, so the match also shows
    // that the default options ignore case.
    const QByteArray text = QByteArray(10000, 'a') + "NEEDLE" + QByteArray(10000, 'b');
    const SiteSearch search(SiteQuery{QStringLiteral("needle"), {}, {}});
    const std::vector<SiteHit> hits = findHits(search.forEncoding(Encoding::Utf8), text, Encoding::Utf8);
    ASSERT_EQ(hits.size(), 1u);
    // The column refers to the full line, 10000 letters and then the match, while markStart counts
    // within the shortened text. Using one in place of the other would mark the wrong place or run
    // past the end.
    EXPECT_EQ(hits[0].column, 10001);
    EXPECT_LT(hits[0].lineText.size(), 400);
    EXPECT_EQ(hits[0].lineText.mid(hits[0].markStart, hits[0].markLength), QStringLiteral("NEEDLE"));
}

TEST(FindHits, RegularExpressionsFindWhatTheyMatch)
{
    SearchOptions options;
    options.syntax = PatternSyntax::RegularExpression;
    const SiteSearch search(SiteQuery{QStringLiteral("h[1-6]>"), options, {}});
    const std::vector<SiteHit> hits =
        findHits(search.forEncoding(Encoding::Utf8), QByteArray("<h1>a</h1>\n<h7>\n<H3>b"), Encoding::Utf8);
    EXPECT_EQ(foundHits(hits), (std::vector<ReferenceHit>{{1, 2, "<h1>a</h1>"}, {1, 8, "<h1>a</h1>"}, {3, 2, "<H3>b"}}));
    // The group is never closed, so the expression cannot be compiled. isUsable() reports that
    // before anything is searched.
    EXPECT_FALSE(SiteSearch(SiteQuery{QStringLiteral("a("), options, {}}).isUsable());
}

// What the search in files finds over a tree, file by file, set against the
// reference over the text each file shows in the editor.
TEST(RunSiteSearch, FindsWhatTheReferenceFindsInEveryFile)
{
    QTemporaryDir dir;
    // The bytes on disk beside the text as the editor shows it, with its encoding decoded and
    // every line end turned into '\n'.
    struct File {
        const char *name;
        QByteArray bytes;
        QString shown;
    };
    const std::vector<File> files = {
        {"lf.html", "<p>caf\xc3\xa9</p>\n<p>Caf\xc3\xa9 au lait</p>\n", QString::fromUtf8("<p>café</p>\n<p>Café au lait</p>\n")},
        {"crlf.html", "one caf\xc3\xa9\r\ntwo\r\nthree caf\xc3\xa9\r\n", QString::fromUtf8("one café\ntwo\nthree café\n")},
        {"latin.html", "<meta charset=\"iso-8859-1\"><p>caf\xe9</p>", QString::fromUtf8("<meta charset=\"iso-8859-1\"><p>café</p>")},
        {"cr.txt", "caf\xc3\xa9\rcaf\xc3\xa9", QString::fromUtf8("café\ncafé")},
        {"none.css", "body { color: red }\n", QStringLiteral("body { color: red }\n")},
        {"sub/deep.js", "// caf\xc3\xa9\n", QString::fromUtf8("// café\n")},
    };
    for (const File &file : files)
        put(dir.filePath(QString::fromLatin1(file.name)), file.bytes);

    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseInsensitive, Qt::CaseSensitive}) {
        SiteSearchJob job;
        job.root = dir.path();
        job.query.pattern = QString::fromUtf8("café");
        job.query.options.caseSensitivity = sensitivity;
        JobControl control;
        SiteSearchOutcome outcome;
        const std::vector<SiteFileHits> found = searchFiles(job, control, &outcome);
        // Files without a match count too: all six here, though five are handed over.
        EXPECT_EQ(outcome.counts.files, qsizetype(files.size()));
        qsizetype expectedMatches = 0;
        for (const File &file : files) {
            SCOPED_TRACE(file.name);
            const std::vector<ReferenceHit> expected = referenceHits(file.shown, job.query.pattern, job.query.options);
            expectedMatches += qsizetype(expected.size());
            // Looked up by path, because the order of the files is not fixed.
            const auto it = std::find_if(found.begin(), found.end(), [&](const SiteFileHits &hits) {
                return hits.path == dir.filePath(QString::fromLatin1(file.name));
            });
            if (expected.empty()) {
                EXPECT_EQ(it, found.end());
                continue;
            }
            // An assertion and not an expectation, since the iterator is used right after it.
            ASSERT_NE(it, found.end());
            EXPECT_EQ(foundHits(it->hits), expected);
        }
        // The total is 8 when case is ignored and 7 when it is kept, the difference being the
        // "Café" in lf.html.
        EXPECT_EQ(outcome.matches, expectedMatches);
    }
}

TEST(RunSiteSearch, AnOpenDocumentIsSearchedInsteadOfItsFile)
{
    QTemporaryDir dir;
    put(dir.filePath("a.html"), "<p>old words</p>\n");
    put(dir.filePath("b.html"), "<p>old words</p>\n");
    SiteSearchJob job;
    job.root = dir.path();
    // Neither file on disk holds this word, so a hit can come from nowhere but the unsaved text.
    job.query.pattern = QStringLiteral("new");
    TextBuffer unsaved;
    unsaved.load("<p>new words</p>\n<p>new</p>\n");
    job.openTexts.push_back({dir.filePath("a.html"), fileIdentity(dir.filePath("a.html")), unsaved.snapshot(),
                             Encoding::Utf8});
    JobControl control;
    const std::vector<SiteFileHits> found = searchFiles(job, control);
    ASSERT_EQ(found.size(), 1u);
    // Besides the hits, the result names the open document they belong to, so they can be told
    // from hits read from disk.
    EXPECT_EQ(found[0].openPath, dir.filePath("a.html"));
    EXPECT_EQ(foundHits(found[0].hits),
              (std::vector<ReferenceHit>{{1, 4, "<p>new words</p>"}, {2, 4, "<p>new</p>"}}));
}

TEST(RunSiteSearch, AStoppedSearchHandsNothingMore)
{
    QTemporaryDir dir;
    for (int i = 0; i < 50; ++i)
        put(dir.filePath(QStringLiteral("p%1.html").arg(i)), "<p>x</p>\n");
    SiteSearchJob job;
    job.root = dir.path();
    job.query.pattern = QStringLiteral("x");
    JobControl control;
    // The stop is requested before the search starts. Requested during it, the number of files
    // already handed over would be a matter of chance.
    control.requestStop();
    SiteSearchOutcome outcome;
    EXPECT_TRUE(searchFiles(job, control, &outcome).empty());
    EXPECT_TRUE(outcome.stopped);
}

TEST(RunSiteSearch, StopsAtTheMostMatchesItLists)
{
    QTemporaryDir dir;
    for (int i = 0; i < 3; ++i)
        put(dir.filePath(QStringLiteral("p%1.html").arg(i)), "x x\nx\n");
    // Three files with three matches each make 9. The limit of 5 falls inside the second file
    // handed over, 9 is met exactly, and 10 is never reached.
    for (const qsizetype most : {1, 5, 9, 10}) {
        SCOPED_TRACE(most);
        SiteSearchJob job;
        job.root = dir.path();
        job.query.pattern = QStringLiteral("x");
        job.mostHits = most;
        JobControl control;
        SiteSearchOutcome outcome;
        qsizetype handed = 0;
        for (const SiteFileHits &file : searchFiles(job, control, &outcome))
            handed += qsizetype(file.hits.size());
        EXPECT_EQ(handed, std::min<qsizetype>(most, 9));
        EXPECT_EQ(outcome.matches, handed);
        // Full means that the limit was reached, not that something was left out: with a limit of
        // 9 nothing is missing and the flag is still set.
        EXPECT_EQ(outcome.full, most <= 9);
    }
}

// A replace on a fixture tree: each row sets a file up, searches, may change
// the world between the search and the replace, and names the outcome and
// the bytes the file must hold afterwards.
struct ReplaceRow {
    const char *name;
    QByteArray before;
    QString pattern;
    QString replacement;
    PatternSyntax syntax;
    // Between the search and the replace.
    void (*meanwhile)(const QString &file);
    ReplaceStatus status;
    // Read for rows that end in Replaced. The others leave it empty and are checked against the
    // bytes found on disk just before the replace.
    QByteArray after;
};

void nothing(const QString &) {}
void rewrite(const QString &file)
{
    writeBytes(file, "<p>someone else's</p>\n");
}
// Writes back the very same bytes, so nothing but the times of the file can give the change away.
void touchSameBytes(const QString &file)
{
    const QByteArray bytes = readBytes(file);
    writeBytes(file, bytes);
    // The first entry is the access time, set to now; the second is the modification time, set to
    // one second after the start of 1970. A plain rewrite soon after the first could fall within
    // the same tick of the clock and leave the time as the search saw it.
    const struct timespec times[2] = {{0, UTIME_NOW}, {1, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
}
void removeIt(const QString &file)
{
    QFile::remove(file);
}
// The folder loses its write permission as well: while it has it, a read-only file can still be
// replaced by renaming a new one over it.
void makeReadOnly(const QString &file)
{
    ::chmod(QFile::encodeName(file).constData(), 0444);
    ::chmod(QFile::encodeName(QFileInfo(file).path()).constData(), 0555);
}

class ReplaceTest : public ::testing::TestWithParam<ReplaceRow> {};

TEST_P(ReplaceTest, LeavesEachFileAsItsOutcomeSays)
{
    const ReplaceRow &row = GetParam();
    QTemporaryDir dir;
    QTemporaryDir recovery;
    // A folder below the temporary one, so makeReadOnly() closes "site" and not the temporary
    // folder itself. The mode is set back at the end of the test so that everything can be
    // deleted.
    const QString site = dir.filePath("site");
    const QString file = site + QStringLiteral("/page.html");
    // The mode set next, 0640, is not what a newly created file usually gets, so a replace that
    // writes a new file without carrying the mode over is noticed further down.
    put(file, row.before);
    ::chmod(QFile::encodeName(file).constData(), 0640);

    SiteSearchJob job;
    job.root = site;
    job.query.pattern = row.pattern;
    job.query.replacement = row.replacement;
    job.query.options.syntax = row.syntax;
    JobControl control;
    const std::vector<SiteFileHits> found = searchFiles(job, control);
    ASSERT_EQ(found.size(), 1u);
    std::vector<TextMatch> matches;
    for (const SiteHit &hit : found[0].hits)
        matches.push_back(hit.match);

    // Has to come after the search: found[0] then describes the file as it was before the change,
    // which is what the replace must notice.
    row.meanwhile(file);
    // Read after the change and not taken from row.before, since a refused replace must keep what
    // the other writer left there. Empty if the file is gone.
    const QByteArray onDisk = QFileInfo::exists(file) ? readBytes(file) : QByteArray();
    ReplaceUndo undo(recovery.path());
    // Built from the same query as the search, replacement included, since the matches handed in
    // were found with that pattern.
    const ReplaceOutcome outcome = replaceInClosedFile(found[0], matches, SiteSearch(job.query), undo);
    EXPECT_EQ(outcome.status, row.status) << outcomeText(outcome).toStdString();
    if (row.status == ReplaceStatus::Replaced) {
        EXPECT_EQ(readBytes(file), row.after);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        // The mask drops the bits for the type of file and keeps the permissions.
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_FALSE(undo.isEmpty());
    } else {
        if (QFileInfo::exists(file)) {
            EXPECT_EQ(readBytes(file), onDisk);
        }
        // A replace that did not happen must leave nothing to undo, or an undo would later touch a
        // file that was never changed.
        EXPECT_TRUE(undo.isEmpty());
    }
    ::chmod(QFile::encodeName(site).constData(), 0755);
}

// Where the encoding of a page lacks a character, it is written as a numeric reference: U+0100 is
// 256 in decimal, hence "&#256;". In the row with groups, \1 stands for the digit matched, so the
// h1 and the h2 each keep their own. A file touched without a change of its bytes is still
// refused.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ReplaceTest,
    ::testing::Values(
        ReplaceRow{"closed LF", "<b>a</b> <b>b</b>\n", "<b>", "<strong>", PatternSyntax::PlainText, nothing,
                   ReplaceStatus::Replaced, "<strong>a</b> <strong>b</b>\n"},
        ReplaceRow{"closed CR LF kept", "one\r\ntwo one\r\n", "one", "1", PatternSyntax::PlainText, nothing,
                   ReplaceStatus::Replaced, "1\r\ntwo 1\r\n"},
        ReplaceRow{"single-byte encoding kept", "<meta charset=\"iso-8859-1\">caf\xe9 caf\xe9", "caf\u00e9",
                   "th\u00e9", PatternSyntax::PlainText, nothing, ReplaceStatus::Replaced,
                   "<meta charset=\"iso-8859-1\">th\xe9 th\xe9"},
        ReplaceRow{"a character the encoding lacks", "<meta charset=\"iso-8859-1\">x", "x", "\u0100",
                   PatternSyntax::PlainText, nothing, ReplaceStatus::Replaced,
                   "<meta charset=\"iso-8859-1\">&#256;"},
        ReplaceRow{"regular expression groups", "<h1>A</h1><h2>B</h2>", "<h([12])>", "<h\\1 class=t>",
                   PatternSyntax::RegularExpression, nothing, ReplaceStatus::Replaced,
                   "<h1 class=t>A</h1><h2 class=t>B</h2>"},
        ReplaceRow{"changed since", "<p>x</p>\n", "x", "y", PatternSyntax::PlainText, rewrite,
                   ReplaceStatus::ChangedSince, {}},
        ReplaceRow{"touched, same bytes", "<p>x</p>\n", "x", "y", PatternSyntax::PlainText, touchSameBytes,
                   ReplaceStatus::ChangedSince, {}},
        ReplaceRow{"vanished", "<p>x</p>\n", "x", "y", PatternSyntax::PlainText, removeIt, ReplaceStatus::Vanished,
                   {}},
        ReplaceRow{"read-only", "<p>x</p>\n", "x", "y", PatternSyntax::PlainText, makeReadOnly,
                   ReplaceStatus::Failed, {}}),
    [](const ::testing::TestParamInfo<ReplaceRow> &info) {
        std::string name = info.param.name;
        // These names hold commas and hyphens as well as spaces: "touched, same bytes" becomes
        // "touched__same_bytes". The cast is needed because isalnum() is undefined for negative
        // values, which a plain char may have.
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

// Searches the whole tree and replaces every match.
std::vector<ReplaceOutcome> replaceEverywhere(const QString &root, const SiteQuery &query, ReplaceUndo &undo)
{
    SiteSearchJob job;
    job.root = root;
    // Clears the default patterns, so the suffix of a file does not decide whether it is taken.
    job.walk.include = {};
    job.query = query;
    JobControl control;
    const std::vector<SiteFileHits> found = searchFiles(job, control);
    std::vector<ReplaceOutcome> outcomes;
    const SiteSearch search(query);
    for (const SiteFileHits &file : found) {
        std::vector<TextMatch> matches;
        for (const SiteHit &hit : file.hits)
            matches.push_back(hit.match);
        // The outcomes stand in the order the files were found, which can differ from run to run.
        // All copies go to the one undo, so a single undo() covers every file.
        outcomes.push_back(replaceInClosedFile(file, matches, search, undo));
    }
    return outcomes;
}

TEST(ReplaceUndo, PutsBackEveryFileNobodyChangedSince)
{
    QTemporaryDir dir;
    QTemporaryDir recovery;
    // The CR LF here has to survive both ways, through the replace and through the undo.
    put(dir.filePath("a.html"), "<p>old a</p>\r\n");
    put(dir.filePath("b.html"), "<p>old b</p>\n");
    put(dir.filePath("c.html"), "<p>old c</p>\n");
    std::vector<ReplaceOutcome> outcomes;
    {
        // The block ends the life of the undo before the last check, which looks at what its
        // destructor leaves in the recovery folder.
        ReplaceUndo undo(recovery.path());
        outcomes = replaceEverywhere(dir.path(), SiteQuery{QStringLiteral("old"), {}, QStringLiteral("new")}, undo);
        ASSERT_EQ(outcomes.size(), 3u);
        EXPECT_EQ(readBytes(dir.filePath("a.html")), "<p>new a</p>\r\n");
        // Someone edits b after the replace; c goes away.
        writeBytes(dir.filePath("b.html"), "<p>new b, edited</p>\n");
        QFile::remove(dir.filePath("c.html"));
        // Noted while copies exist, because the same path is looked at again after the undo.
        const QString copies = undo.folder();
        EXPECT_EQ(QDir(copies).entryList(QDir::Files).size(), 3);

        outcomes = undo.undo();
        // Sorted by path, so that 0, 1 and 2 below are a, b and c.
        std::sort(outcomes.begin(), outcomes.end(),
                  [](const ReplaceOutcome &x, const ReplaceOutcome &y) { return x.path < y.path; });
        ASSERT_EQ(outcomes.size(), 3u);
        EXPECT_EQ(outcomes[0].status, ReplaceStatus::Restored);
        EXPECT_EQ(outcomes[1].status, ReplaceStatus::ChangedSince);
        EXPECT_EQ(outcomes[2].status, ReplaceStatus::Vanished);
        EXPECT_EQ(readBytes(dir.filePath("a.html")), "<p>old a</p>\r\n");
        EXPECT_EQ(readBytes(dir.filePath("b.html")), "<p>new b, edited</p>\n");
        // Nothing is left to undo, even though b and c were not put back: an undo is one attempt,
        // and its copies go with it.
        EXPECT_TRUE(undo.isEmpty());
        EXPECT_TRUE(QDir(copies).entryList(QDir::Files).isEmpty());
        // A second replace keeps copies again, until the keeper goes.
        replaceEverywhere(dir.path(), SiteQuery{QStringLiteral("old"), {}, QStringLiteral("x")}, undo);
        // One copy, because a.html alone holds "old" at this point: b.html reads "new b, edited"
        // and c.html is gone.
        EXPECT_EQ(QDir(copies).entryList(QDir::Files).size(), 1);
    }
    EXPECT_TRUE(QDir(recovery.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST(ReplaceUndo, AFolderOfCopiesLeftByAProcessGoneIsRemoved)
{
    QTemporaryDir recovery;
    ASSERT_EQ(::chmod(QFile::encodeName(recovery.path()).constData(), 0700), 0);
    // A process number no process has.
    const QString left = recovery.filePath(QStringLiteral("replaced-%1").arg(0x3fffffff));
    put(left + QStringLiteral("/old-abc"), "bytes");
    QTemporaryDir dir;
    put(dir.filePath("a.html"), "<p>old</p>");
    ReplaceUndo undo(recovery.path());
    replaceEverywhere(dir.path(), SiteQuery{QStringLiteral("old"), {}, QStringLiteral("new")}, undo);
    EXPECT_FALSE(QFileInfo::exists(left));
    // Clearing away the old folder must not take the copies this process has just made.
    EXPECT_FALSE(undo.isEmpty());
}

TEST(ReplaceFaults, AFullDiskLeavesTheFileAsItWasAndKeepsNoCopy)
{
    if (!gPrivateMounts)
        GTEST_SKIP() << "no mount namespace of our own here";
    QTemporaryDir dir;
    QTemporaryDir recovery;
    // Small enough to be filled quickly. The recovery folder lies outside it, so the copy for the
    // undo still finds room and the failure comes from writing the page.
    const SmallFileSystem disk(dir.filePath("disk"), "256k", gPrivateMounts);
    ASSERT_TRUE(disk.mounted());
    const QString file = dir.filePath("disk/page.html");
    // Each of the 60000 letters becomes two, so the new text needs about twice the space of the
    // old.
    const QByteArray before = "<p>" + QByteArray(60000, 'a') + "</p>\n";
    put(file, before);
    // Comes after the page is written, since it takes the space that is left.
    disk.fill();
    ReplaceUndo undo(recovery.path());
    const std::vector<ReplaceOutcome> outcomes =
        replaceEverywhere(dir.filePath("disk"), SiteQuery{QStringLiteral("a"), {}, QStringLiteral("bb")}, undo);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, ReplaceStatus::Failed);
    // The error number of the system call is kept in the outcome, so a full disk can be told from
    // other failures.
    EXPECT_EQ(outcomes[0].error, ENOSPC) << outcomeText(outcomes[0]).toStdString();
    EXPECT_EQ(readBytes(file), before);
    // The copy made for the undo has to be dropped again when the write fails.
    EXPECT_TRUE(undo.isEmpty());
}

TEST(ReplaceFaults, AnotherUsersFileIsWrittenOnlyWhereItsModeLetsUsAndKeepsItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    struct Row {
        mode_t mode;
        ReplaceStatus status;
        QByteArray after;
    };
    // Once the file belongs to another user and group, the last digit of the mode decides: 4
    // allows reading, 6 reading and writing. The system would let root write in both cases, so the
    // first row shows that the replace goes by the mode itself.
    for (const Row &row : {Row{0604, ReplaceStatus::Failed, "<p>old</p>\n"},
                           Row{0606, ReplaceStatus::Replaced, "<p>new</p>\n"}}) {
        // Printed in decimal: 388 stands for 0604 and 390 for 0606.
        SCOPED_TRACE(row.mode);
        QTemporaryDir dir;
        QTemporaryDir recovery;
        const QString file = dir.filePath("page.html");
        put(file, "<p>old</p>\n");
        const QByteArray native = QFile::encodeName(file);
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(native.constData(), row.mode), 0);
        ReplaceUndo undo(recovery.path());
        const std::vector<ReplaceOutcome> outcomes =
            replaceEverywhere(dir.path(), SiteQuery{QStringLiteral("old"), {}, QStringLiteral("new")}, undo);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].status, row.status) << outcomeText(outcomes[0]).toStdString();
        EXPECT_EQ(readBytes(file), row.after);
        EXPECT_EQ(undo.isEmpty(), row.status != ReplaceStatus::Replaced);
        struct stat info {};
        ASSERT_EQ(::stat(native.constData(), &info), 0);
        // A new file put in place of the old one by root would belong to user 0, so the owner, the
        // group and the mode are checked after a replace as well as after a refusal.
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
        EXPECT_EQ(info.st_mode & 07777, row.mode);
    }
}

TEST(ReplaceFaults, AFileWhoseNameIsNotUtf8IsFoundButLeftAsItIs)
{
    QTemporaryDir dir;
    QTemporaryDir recovery;
    // The byte ff never occurs in UTF-8, so this name does not survive a trip through QString. The
    // test therefore makes, reads and removes the file by its raw bytes.
    const QByteArray native = QFile::encodeName(dir.path()) + "/bad\xff.html";
    {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        // The text is 10 bytes long; a short write would fail here and not in the comparison at
        // the end.
        ASSERT_EQ(::write(fd, "<p>old</p>", 10), 10);
        ::close(fd);
    }
    ReplaceUndo undo(recovery.path());
    const std::vector<ReplaceOutcome> outcomes =
        replaceEverywhere(dir.path(), SiteQuery{QStringLiteral("old"), {}, QStringLiteral("new")}, undo);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, ReplaceStatus::Failed);
    // The status alone would not tell the user why the file was left alone, so there must be a
    // text that does.
    EXPECT_FALSE(outcomes[0].detail.isEmpty());
    const FileBytes after = readFileBytes(native.toStdString(), 100);
    EXPECT_EQ(after.bytes, "<p>old</p>");
    EXPECT_TRUE(undo.isEmpty());
    // The temporary folder cannot reach a name that is not UTF-8.
    EXPECT_EQ(::unlink(native.constData()), 0);
}

TEST(ReplaceFaults, NoCopyForTheUndoMeansNoReplace)
{
    QTemporaryDir dir;
    QTemporaryDir parent;
    put(dir.filePath("a.html"), "<p>old</p>");
    // The recovery folder cannot be made: its parent is a file.
    put(parent.filePath("file"), "x");
    // Nothing is created yet that the test could check; the missing folder shows once a replace
    // wants to store its copy.
    ReplaceUndo undo(parent.filePath("file/recovery"));
    const std::vector<ReplaceOutcome> outcomes =
        replaceEverywhere(dir.path(), SiteQuery{QStringLiteral("old"), {}, QStringLiteral("new")}, undo);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, ReplaceStatus::Failed);
    EXPECT_FALSE(outcomes[0].detail.isEmpty());
    // The copy has to be stored before the page is written. The other way round, the page would
    // already be changed when the copy fails, with no way back.
    EXPECT_EQ(readBytes(dir.filePath("a.html")), "<p>old</p>");
}

} // namespace
