#include "editor.h"
#include "textdocument.h"
#include "editorprobe.h"
#include "highlighter.h"
#include "htmllexer.h"

#include <QAbstractEventDispatcher>
#include <QBackingStore>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Holds at least one sample of every kind in kSpots. The samples are found by their first match,
// so text added early in the page can move a spot to another place.
const QByteArray kPage = "<!DOCTYPE html>\n"
                         "<html lang=\"en\">\n"
                         "<!-- a note -->\n"
                         "<p class=big>Fish &amp; chips</p>\n"
                         "<style>p{}</style>\n"
                         "<script>go()</script>\n"
                         "<![CDATA[x]]>\n";

// Where in the page each kind shows.
struct Spot {
    // Names the spot in failure messages only.
    const char *what;
    // Only the colour of the first character is looked at; the rest serves to find the right
    // place.
    QByteArray text;
    HtmlToken kind;
};

// A bare "html" would match inside the DOCTYPE line first, so the tag name is looked up as "html
// lang". "<html" starts one character earlier, on the bracket, which is markup.
const Spot kSpots[] = {
    {"doctype", "DOCTYPE", HtmlToken::Doctype},
    {"tag name", "html lang", HtmlToken::TagName},
    {"markup", "<html", HtmlToken::Markup},
    {"attribute name", "lang", HtmlToken::AttributeName},
    {"quoted value", "\"en\"", HtmlToken::AttributeValue},
    {"unquoted value", "big", HtmlToken::AttributeValue},
    {"comment", "note", HtmlToken::Comment},
    {"reference", "&amp;", HtmlToken::CharacterReference},
    {"style", "p{}", HtmlToken::Style},
    {"script", "go()", HtmlToken::Script},
    {"cdata", "CDATA", HtmlToken::CData},
};

// An editor with a large bold font, so that glyphs have pixels of their
// full colour to look at.
class HighlighterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFont font = editor.font();
        font.setPixelSize(22);
        font.setBold(true);
        editor.setFont(font);
        editor.resize(700, 500);
        editor.show();
        // Geometry and painting are only dependable once the window is exposed. A failed assertion
        // here keeps the test body from running, so view is not used while null.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        view = editorView(editor);
    }

    // Sets only the two colours the tests compare against. The dark base is a grey of lightness
    // 30, the light one is white at 255.
    void usePalette(bool dark)
    {
        QPalette palette = editor.palette();
        palette.setColor(QPalette::Base, dark ? QColor(0x1e, 0x1e, 0x1e) : Qt::white);
        palette.setColor(QPalette::Text, dark ? QColor(0xdd, 0xdd, 0xdd) : Qt::black);
        editor.setPalette(palette);
    }

    QImage shot() const { return view->grab().toImage(); }
    // What the view shows once every event is handled: its part of the
    // window's backing store, which keeps every paint, however small, and is
    // not painted again for it.
    QImage onScreen() const
    {
        do
            QCoreApplication::sendPostedEvents();
        while (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents));
        const QPaintDevice *device = view->window()->backingStore()->paintDevice();
        if (device->devType() != QInternal::Image)
            return {};
        return static_cast<const QImage *>(device)->copy(QRect(view->mapTo(view->window(), QPoint()), view->size()));
    }

    // The pixel of the first character at `position` that differs most from
    // the base: the colour its glyph is drawn in.
    QColor inkAt(const QImage &image, qsizetype position) const
    {
        const QRect from = positionInView(view, position);
        const QRect to = positionInView(view, view->buffer().nextCharacter(position));
        const QColor base = view->palette().color(QPalette::Base);
        QColor best = base;
        int bestDistance = -1;
        for (int y = from.top(); y <= from.bottom(); ++y) {
            for (int x = from.left(); x < std::max(to.left(), from.left() + 1); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const int distance = std::abs(pixel.red() - base.red()) + std::abs(pixel.green() - base.green()) +
                                     std::abs(pixel.blue() - base.blue());
                if (distance > bestDistance) {
                    bestDistance = distance;
                    best = pixel;
                }
            }
        }
        return best;
    }

    // Adds up the differences of the three channels. Greys 0xdd and 0xd0 differ by 13 each, 39 in
    // all, and count as near; 20 in each channel makes 60 and does not.
    static bool near(const QColor &a, const QColor &b)
    {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
    }

    QColor colourOf(HtmlToken kind) const
    {
        return view->highlighter().formatOf(kind).foreground().color();
    }

    // Gives the byte offset of the first match, or -1 if there is none. A caller must not pass -1
    // on as a position.
    qsizetype find(const QByteArray &text) const { return view->buffer().bytes(0, view->buffer().size()).indexOf(text); }

    TextDocument document;

    Editor editor{document};
    EditorView *view = nullptr;
};

// The page in a light and in a dark palette: each kind in its own colour,
// readable on the base; the shots are kept beside the test for a look.
TEST_F(HighlighterTest, ColoursEachKindInLightAndDarkPalettes)
{
    for (const bool dark : {false, true}) {
        usePalette(dark);
        editor.setBytes(kPage);
        const QImage image = shot();
        image.save(QDir::current().filePath(dark ? "highlight-dark.png" : "highlight-light.png"));
        const QColor base = view->palette().color(QPalette::Base);
        for (const Spot &spot : kSpots) {
            const QColor expected = colourOf(spot.kind);
            // On the dark base of 30 a colour needs a lightness above 120 to pass, on white one
            // below 165.
            EXPECT_GT(std::abs(expected.lightness() - base.lightness()), 90) << spot.what << " is hard to read";
            const qsizetype at = find(spot.text);
            // Stops here when the sample is missing, as inkAt needs a real position.
            ASSERT_GE(at, 0) << spot.what;
            EXPECT_TRUE(near(inkAt(image, at), expected))
                << (dark ? "dark: " : "light: ") << spot.what << " drawn in " << inkAt(image, at).name().toStdString()
                << ", not " << expected.name().toStdString();
        }
        const QColor text = view->palette().color(QPalette::Text);
        EXPECT_TRUE(near(inkAt(image, find("Fish")), text)) << "text keeps the palette's colour";
    }
    // The same kind must get a different colour when only the palette changes, with no new text
    // loaded.
    usePalette(false);
    const QColor light = colourOf(HtmlToken::TagName);
    usePalette(true);
    EXPECT_NE(light, colourOf(HtmlToken::TagName));
}

// An edit that opens a comment recolours the lines after it, which the
// layout cache had kept, and closing it brings their colours back.
TEST_F(HighlighterTest, AnEditRecoloursTheLinesItChangesTheMeaningOf)
{
    usePalette(false);
    editor.setBytes(kPage);
    // The offset is taken once and then shifted by hand. "lang" starts at 22, moves to 26 after
    // the four characters of "<!--" and to 29 after "-->", and is back at 22 once the seven
    // backspaces have removed both.
    const qsizetype name = find("lang");
    ASSERT_TRUE(near(inkAt(shot(), name), colourOf(HtmlToken::AttributeName)));
    view->setFocus();
    QTest::keyClicks(view, "<!--");
    // The opened comment runs to the "-->" of the page's own note, which comes after "lang", so
    // the attribute lies inside it although its line was not touched.
    EXPECT_TRUE(near(inkAt(shot(), name + 4), colourOf(HtmlToken::Comment)));
    QTest::keyClicks(view, "-->");
    EXPECT_TRUE(near(inkAt(shot(), name + 7), colourOf(HtmlToken::AttributeName)));
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_TRUE(near(inkAt(shot(), name), colourOf(HtmlToken::AttributeName)));
}

// In a line cut into pieces, bytes at a piece's end can take their kind from
// the next piece: an edit there recolours them on screen, although the view
// keeps the piece's layout and repaints only the edited rows.
TEST_F(HighlighterTest, AnEditAfterACutRecoloursTheBytesBeforeIt)
{
    usePalette(false);
    // No space or '>' near the cut, so the first piece ends inside "&amp;".
    const qsizetype cut = LinePieces::kPieceBytes;
    QByteArray line = "<p>" + QByteArray(int(cut - 6), 'a') + "&am";
    ASSERT_EQ(line.size(), cut);
    line += "p;" + QByteArray(2 * int(cut), 'b');
    const qsizetype reference = cut - 3;
    const qsizetype semicolon = cut + 1;
    struct Step {
        const char *what;
        std::function<void()> edit;
        HtmlToken kind;
    };
    const Step steps[] = {
        {"loaded", [] {}, HtmlToken::CharacterReference},
        {"';' deleted", [this] { QTest::keyClick(view, Qt::Key_Delete); }, HtmlToken::Text},
        {"';' typed again", [this] { QTest::keyClick(view, Qt::Key_Semicolon); }, HtmlToken::CharacterReference},
        {"'x' typed after it", [this] { QTest::keyClick(view, Qt::Key_X); }, HtmlToken::CharacterReference},
        {"';' and 'x' deleted", [this] {
             QTest::keyClick(view, Qt::Key_Backspace);
             QTest::keyClick(view, Qt::Key_Backspace);
         }, HtmlToken::Text},
        {"'p' deleted", [this] { QTest::keyClick(view, Qt::Key_Backspace); }, HtmlToken::Text},
        {"'p;' typed", [this] { QTest::keyClicks(view, "p;"); }, HtmlToken::CharacterReference},
    };
    editor.setBytes(line);
    view->setFocus();
    view->centerOn(semicolon);
    ASSERT_EQ(view->positionRect(reference).bottom() + 1, view->positionRect(cut).top()) << "not cut where expected";
    for (const Step &step : steps) {
        step.edit();
        const QColor expected = step.kind == HtmlToken::Text ? QColor(Qt::black) : colourOf(step.kind);
        const QColor drawn = inkAt(onScreen(), reference);
        EXPECT_TRUE(near(drawn, expected)) << step.what << ": drawn in " << drawn.name().toStdString() << ", not "
                                           << expected.name().toStdString();
    }
}

// A page whose end is in a comment opened at its top, three MiB before.
QByteArray openCommentPage()
{
    QByteArray bytes = "<!--\n";
    while (bytes.size() < 3 * 1024 * 1024)
        bytes += "an open comment runs on and on\n";
    bytes += "<p lang=x>end</p>";
    return bytes;
}

// Once the checkpoints are built, a jump to the end paints its first frame in
// its colours; after an edit at the top has changed every state after it, the
// end is never shown in the colours it had, only plain until the checkpoints
// built again reach it, and then in its new colours.
TEST_F(HighlighterTest, FarLinesAreColouredInTheFirstFrameOrWhenTheBuildArrives)
{
    usePalette(false);
    QByteArray bytes = openCommentPage();
    bytes.remove(0, 4);
    editor.setBytes(bytes);
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->highlighter().isComplete(); }, 10000));
    view->setFocus();
    const qsizetype name = find("lang=x");
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(view->highlighter().isScanning());
    EXPECT_TRUE(near(inkAt(shot(), name), colourOf(HtmlToken::AttributeName))) << "the first frame is plain";

    QSignalSpy arrived(&view->highlighter(), &Highlighter::coloursArrived);
    document.replace(0, 0, "<!--", EditHistory::Kind::Other);
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    const QColor first = inkAt(shot(), name + 4);
    EXPECT_TRUE(near(first, Qt::black) || near(first, colourOf(HtmlToken::Comment)))
        << "drawn in " << first.name().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !view->highlighter().isScanning(); }, 10000));
    EXPECT_TRUE(near(inkAt(shot(), name + 4), colourOf(HtmlToken::Comment)));
}

// Pages whose states at the checkpoints lie inside a comment, a script, a
// style, an attribute value, a tag or a reference, and then settle again.
struct BuiltPage {
    const char *what;
    QByteArray block;
    // Before the block, once however often it is repeated.
    QByteArray opening = {};
};

QByteArray repeated(const QByteArray &block, qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size + block.size());
    while (bytes.size() < size)
        bytes += block;
    return bytes;
}

const BuiltPage kBuiltPages[] = {
    {"tags and text", repeated("<p class=\"c\" id=x>Fish &amp; chips</p>\n", 900 * 1024)},
    {"a long comment", "<b>" + repeated("<!--" + repeated("a -- b - c <p>\n", 150 * 1024) + "-->", 900 * 1024)},
    {"a long script", repeated("<script>" + repeated("if (a < b && c > d) x = '</p>';\n", 100 * 1024) + "</script>\n",
                               900 * 1024)},
    {"a long style", repeated("<style>" + repeated("p > a { color: red }\n", 70 * 1024) + "</style>", 900 * 1024)},
    {"a long quoted value", repeated("<a title=\"" + repeated("x > y < z = ", 90 * 1024) + "\">t</a>", 900 * 1024)},
    {"one long tag", repeated("<div " + repeated("a=1 b='2' c ", 130 * 1024) + ">", 900 * 1024)},
    {"one line", repeated("<i>&lt;&#x3c; x</i><!-- c --> ", 900 * 1024)},
    {"a comment that never ends", repeated("a -- b <p> c\n", 900 * 1024), "<!--"},
    {"an open comment at the end", repeated("<p>x</p>\n", 300 * 1024) + "<!--" + repeated("y\n", 300 * 1024)},
};

// The kind one pass of the lexer gives the byte at `position`.
HtmlToken kindAt(const QByteArray &text, qsizetype position)
{
    struct Finder : HtmlTokenSink {
        qsizetype position;
        HtmlToken kind = HtmlToken::Text;
        void token(qsizetype start, qsizetype end, HtmlToken token) override
        {
            if (start <= position && position < end)
                kind = token;
        }
    } finder;
    finder.position = position;
    HtmlLexer lexer;
    lexer.feed(text.constData(), text.size(), 0, &finder);
    lexer.finish(text.size(), &finder);
    return finder.kind;
}

// What one pass of the lexer over the whole text finds at each checkpoint
// the highlighter holds, and the checkpoints reach the end.
void expectCheckpointsOfOnePass(const Highlighter &highlighter, const QByteArray &text, const std::string &what)
{
    const std::vector<LexCheckpoint> &checkpoints = highlighter.checkpoints();
    ASSERT_FALSE(checkpoints.empty()) << what;
    EXPECT_EQ(checkpoints.front(), LexCheckpoint{}) << what;
    HtmlLexer lexer;
    qsizetype at = 0;
    for (const LexCheckpoint &checkpoint : checkpoints) {
        ASSERT_GE(checkpoint.position, at) << what;
        ASSERT_LE(checkpoint.position, text.size()) << what;
        EXPECT_LE(checkpoint.position - at, 2 * Highlighter::kCheckpointBytes) << what << ": a gap at " << at;
        lexer.feed(text.constData() + at, checkpoint.position - at, at, nullptr);
        at = checkpoint.position;
        ASSERT_EQ(lexer.state(), checkpoint.state) << what << ": the state at " << at;
    }
    EXPECT_LE(text.size() - at, Highlighter::kCheckpointBytes) << what << ": the checkpoints stop at " << at;
}

// Each page alone, and repeated until it is long enough to be built in
// ranges side by side, whose starts then fall in every kind of state.
TEST_F(HighlighterTest, CheckpointsBuiltInTheBackgroundAreThoseOfOnePass)
{
    for (const BuiltPage &page : kBuiltPages) {
        for (const QByteArray &text :
             {page.opening + page.block, page.opening + repeated(page.block, Highlighter::kSideBySideBytes + 1)}) {
            const std::string what = std::string(page.what) + (text.size() > Highlighter::kSideBySideBytes ? ", repeated" : "");
            editor.setBytes(text);
            ASSERT_TRUE(QTest::qWaitFor([this] { return view->highlighter().isComplete(); }, 10000)) << what;
            expectCheckpointsOfOnePass(view->highlighter(), text, what);
        }
    }
}

// Edits made while the checkpoints of a large page are being built, and after:
// those that change the states after them and those that do not, a removal
// across checkpoints, a paste larger than the bound of a scan. The build
// starts again from a store whose gap lies at the edit.
TEST_F(HighlighterTest, EditsDuringAndAfterTheBuildKeepTheCheckpointsRight)
{
    usePalette(false);
    QByteArray page;
    for (const BuiltPage &built : kBuiltPages)
        page += built.opening + built.block;
    page = repeated(page, 2 * Highlighter::kSideBySideBytes);
    page += "<p lang=x>end</p>";
    struct Edit {
        const char *what;
        // From the end when negative.
        qsizetype at;
        qsizetype removed;
        QByteArray inserted;
    };
    const qsizetype middle = page.size() / 2;
    const Edit edits[] = {
        {"text typed at the top during the build", 4, 0, "x"},
        {"the comment closed", 5, 0, "-->"},
        {"a comment opened and closed at the top", 0, 0, "<!--"},
        {"a quote opened in the middle", middle, 0, "<a title=\""},
        {"a removal across checkpoints", middle - 300 * 1024, 400 * 1024, ""},
        {"a large paste", middle, 0, repeated("<!-- -->", 3 * Highlighter::kScanBound)},
        {"a tag cut near the end", -100 * 1024, 10, ""},
        {"a quote typed in the middle", middle + 9, 0, "\""},
    };
    editor.setBytes(page);
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->highlighter().isComplete(); }, 10000));
    // A comment opened at the top changes every state after it; the build
    // starts again once typing pauses. The first edit below must come while
    // it runs: on a busy machine the build may end first, so the comment is
    // taken out and opened again until an edit finds the build running.
    bool caughtBuilding = false;
    for (int attempt = 0; attempt < 8 && !caughtBuilding; ++attempt) {
        if (attempt > 0) {
            document.replace(0, 4, {}, EditHistory::Kind::Other);
            ASSERT_TRUE(QTest::qWaitFor([this] { return view->highlighter().isComplete(); }, 10000));
        }
        document.replace(0, 0, "<!--", EditHistory::Kind::Other);
        EXPECT_FALSE(view->highlighter().stateAt(view->buffer().size() - 1));
        const bool started = QTest::qWaitFor(
            [this] { return view->highlighter().isBuilding() || view->highlighter().isComplete(); });
        caughtBuilding = started && view->highlighter().isBuilding() && !view->highlighter().isComplete();
    }
    ASSERT_TRUE(caughtBuilding) << "built before the next edit could come, every time";
    page.prepend("<!--");
    view->setFocus();
    QByteArray text = page;
    for (const Edit &edit : edits) {
        const qsizetype at = edit.at < 0 ? text.size() + edit.at : edit.at;
        document.replace(at, edit.removed, edit.inserted, EditHistory::Kind::Other);
        text.replace(at, edit.removed, edit.inserted);
        ASSERT_EQ(view->buffer().size(), text.size());
        ASSERT_TRUE(QTest::qWaitFor([this] { return view->highlighter().isComplete(); }, 20000)) << edit.what;
        expectCheckpointsOfOnePass(view->highlighter(), text, edit.what);
        // What the end is drawn in follows from the state there.
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view->highlighter().isScanning(); }, 10000)) << edit.what;
        const qsizetype name = text.lastIndexOf("lang=x");
        const HtmlToken kind = kindAt(text, name);
        const QColor expected = kind == HtmlToken::Text ? QColor(Qt::black) : colourOf(kind);
        const QColor drawn = inkAt(onScreen(), name);
        EXPECT_TRUE(near(drawn, expected)) << edit.what << ": drawn in " << drawn.name().toStdString() << ", not "
                                           << expected.name().toStdString();
    }
}

// Off, the page is one colour; on again, coloured.
TEST_F(HighlighterTest, SwitchesOffAndOn)
{
    usePalette(false);
    editor.setBytes(kPage);
    const qsizetype name = find("lang");
    view->setSyntaxColours(false);
    // Black is the text colour usePalette(false) has set.
    EXPECT_TRUE(near(inkAt(shot(), name), Qt::black));
    view->setSyntaxColours(true);
    EXPECT_TRUE(near(inkAt(shot(), name), colourOf(HtmlToken::AttributeName)));
}

} // namespace
