// The markup help in a real document window, driven by key presses.
#include "editor.h"
#include "editorview.h"
#include "framefixture.h"
#include "markupcommands.h"
#include "markuphelp.h"
#include "testsupport.h"

#include <QListWidget>

#include <gtest/gtest.h>

namespace {

// Text and caret travel through these tests as one string with a '|' in it, so a single comparison
// checks both. The keys go to the view as real key events.
class MarkupHelpTest : public FrameFixture {
protected:
    // Text with a '|' where the caret goes.
    void start(const QByteArray &marked)
    {
        // The index of the '|' is also the caret's place once that byte is gone: "<d|iv>a</div>"
        // gives 2, between 'd' and 'i'.
        const qsizetype caret = marked.indexOf('|');
        doc->editor()->setBytes(QByteArray(marked).remove(caret, 1));
        // Comes after setBytes, since the offset counts bytes of the new text.
        doc->editor()->selectBytes(caret, caret);
    }
    QByteArray text() const { return view()->buffer().bytes(0, view()->buffer().size()); }
    // The '|' is put into a copy of the text, so the document itself is untouched.
    QByteArray shown() const { return text().insert(view()->caret(), '|'); }
    void type(const QString &keys) { QTest::keyClicks(view(), keys); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(view(), key, modifiers); }
    void undo() { press(Qt::Key_Z, Qt::ControlModifier); }
    QListWidget *popup() const { return doc->findChild<QListWidget *>(QStringLiteral("CompletionPopup")); }
    MarkupHelp *help() const { return doc->markupCommands()->help(); }
};

TEST_F(MarkupHelpTest, TypingAddsWhatTheMarkupNeedsAsItsOwnUndoStep)
{
    // EndTag has two <p> but one </p>: the second <p> ends the first by HTML's rules, so the
    // element still open is the section.
    const struct {
        const char *name;
        const char *start;
        const char *keys;
        const char *typed;
        const char *afterUndo; // after one Ctrl+Z
    } cases[] = {
        {"StartTag", "|", "<div>", "<div>|</div>", "<div>"},
        {"EndTag", "<section><p>a<p>b</p>|", "</", "<section><p>a<p>b</p></section>|", "<section><p>a<p>b</p></"},
        {"EndTagOutdents", "<ul>\n  <li>a</li>\n  |", "</", "<ul>\n  <li>a</li>\n</ul>|", "<ul>\n  <li>a</li>\n  </"},
        // Typed over what the help added: the typing undoes as typed.
        {"ByHand", "|", "<p>text</p>", "<p>text</p>|", "<p></p>"},
        {"Nested", "|", "<ul><li>a</li></ul>", "<ul><li>a</li></ul>|", "<ul><li></li></ul>"},
        // No help: the typing is one step.
        {"Void", "|", "<br>", "<br>|", ""},
        {"InAComment", "<!-- |", "<b>", "<!-- <b>|", "<!-- "},
        {"InAScript", "<script>if (a|", "<b>", "<script>if (a<b>|", "<script>if (a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.start);
        type(QString::fromLatin1(c.keys));
        EXPECT_EQ(shown(), QByteArray(c.typed));
        // A single undo shows where the last step began. In Nested both end tags were added while
        // typing, so what goes is the "a" typed between them, and "<ul><li></li></ul>" stays.
        undo();
        EXPECT_EQ(text(), QByteArray(c.afterUndo));
    }
}

TEST_F(MarkupHelpTest, EnterKeepsTheIndentationAndOpensALevelAfterABlock)
{
    // The line is indented by two spaces and <ul> opens a level, so the new line starts with four.
    start("<body>\n  <ul>|");
    press(Qt::Key_Return);
    EXPECT_EQ(shown(), "<body>\n  <ul>\n    |");
    type(QStringLiteral("<li>a"));
    // "</li>" was added behind the caret when <li> was typed. End moves past it; otherwise Enter
    // would split the element.
    press(Qt::Key_End);
    press(Qt::Key_Return);
    EXPECT_EQ(shown(), "<body>\n  <ul>\n    <li>a</li>\n    |");
    // The indentation is a step apart from the break: undo removes the four spaces and leaves the
    // "\n".
    undo();
    EXPECT_EQ(text(), "<body>\n  <ul>\n    <li>a</li>\n") << "the break alone";

    // Triggering flips the switch, here to off; the trigger at the end of the test flips it back.
    action("IndentNewLines")->trigger();
    start("  <div>|");
    press(Qt::Key_Return);
    EXPECT_EQ(shown(), "  <div>\n|");
    action("IndentNewLines")->trigger();
}

TEST_F(MarkupHelpTest, TheLevelOfIndentationFollowsTheDocumentOrItsEditorConfig)
{
    writeBytes(path("page.htm"), "<ul>\n    <li>\n");
    doc->OpenFile(path("page.htm"));
    // Byte 4 is the end of "<ul>", before its line break.
    doc->editor()->selectBytes(4, 4);
    press(Qt::Key_Return);
    EXPECT_EQ(shown(), "<ul>\n    |\n    <li>\n") << "the document's four spaces";

    // "root = true" stops the search for settings in the folders above, so none outside the test's
    // folder can change the result.
    writeBytes(path(".editorconfig"), "root = true\n[*.htm]\nindent_style = tab\n");
    // Opening again picks up the new settings and drops the unsaved break, so byte 4 is again the
    // end of "<ul>". The tab then wins over the spaces the text uses.
    doc->OpenFile(path("page.htm"));
    doc->editor()->selectBytes(4, 4);
    press(Qt::Key_Return);
    EXPECT_EQ(shown(), "<ul>\n\t|\n    <li>\n");
}

TEST_F(MarkupHelpTest, ClosingTagsCanBeSwitchedOffAndTheSwitchIsRemembered)
{
    action("CloseTagsAutomatically")->trigger();
    start("|");
    // Covers both helps at once: no end tag after "<div>" and no name after "</".
    type(QStringLiteral("<div>x</"));
    EXPECT_EQ(shown(), "<div>x</|");

    TDocWindow *next = frame.createDocWindow();
    EXPECT_FALSE(next->markupCommands()->help()->closingTags()) << "a window made later";
    EXPECT_FALSE(next->findChild<QAction *>(QStringLiteral("CloseTagsAutomatically"))->isChecked());
    action("CloseTagsAutomatically")->trigger();
}

TEST_F(MarkupHelpTest, RenamingOneNameOfAPairRenamesTheOther)
{
    start("<div class=\"a\">x</div>");
    // The text had no '|', so the caret is set here, right after "<div".
    doc->editor()->selectBytes(4, 4);
    type(QStringLiteral("x"));
    EXPECT_EQ(shown(), "<divx| class=\"a\">x</divx>");
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    EXPECT_EQ(shown(), "<di| class=\"a\">x</di>");
    // Both names must come back together; one alone would leave <div> facing </di>.
    undo();
    EXPECT_EQ(text(), "<div class=\"a\">x</div>") << "one step for both names";

    // Typing in the end tag changes the start tag before it as well, so the caret moves two bytes,
    // from 12 to 14: one for its own "x", one for the other.
    start("<ul><li>a</l|i></ul>");
    type(QStringLiteral("x"));
    EXPECT_EQ(shown(), "<ul><lxi>a</lx|i></ul>");
}

TEST_F(MarkupHelpTest, CommandsOfTheMenu)
{
    start("<div><p>a|b</p></div>");
    action("SelectElement")->trigger();
    EXPECT_EQ(view()->selectedText(), QStringLiteral("<p>ab</p>"));
    // With the whole <p> selected already, the command goes out to the element around it.
    action("SelectElement")->trigger();
    EXPECT_EQ(view()->selectedText(), QStringLiteral("<div><p>ab</p></div>"));

    start("<d|iv>a</div>");
    action("MatchingTag")->trigger();
    EXPECT_EQ(shown(), "<div>a</d|iv>");
    action("MatchingTag")->trigger();
    EXPECT_EQ(shown(), "<d|iv>a</div>");

    // In a script the command pairs brackets, passing over the inner "[0]". The caret lands on the
    // outer side of the partner, so the way back ends before "(" and not behind it, where it
    // began.
    start("<script>f(|a[0])</script>");
    action("MatchingTag")->trigger();
    EXPECT_EQ(shown(), "<script>f(a[0])|</script>");
    action("MatchingTag")->trigger();
    EXPECT_EQ(shown(), "<script>f|(a[0])</script>");

    start("<ul><li>a|");
    action("CloseTag")->trigger();
    EXPECT_EQ(shown(), "<ul><li>a</li>|");

    start("  <p>x|</p>\n");
    action("ToggleComment")->trigger();
    EXPECT_EQ(text(), "  <!-- <p>x</p> -->\n");
    action("ToggleComment")->trigger();
    EXPECT_EQ(text(), "  <p>x</p>\n");

    start("<script>\na();\nb();|\n</script>");
    // Bytes 9 to 19 are the two lines with their breaks. The selection ends at the start of the
    // "</script>" line, which must stay uncommented.
    doc->editor()->selectBytes(9, 19);
    action("ToggleComment")->trigger();
    EXPECT_EQ(text(), "<script>\n// a();\n// b();\n</script>");

    start("<ul>\n  <li>\n|");
    doc->editor()->selectBytes(0, 12);
    action("Indent")->trigger();
    EXPECT_EQ(text(), "  <ul>\n    <li>\n");
    action("Outdent")->trigger();
    // The first outdent restores the text; the second takes the two spaces before <li>, while <ul>
    // has none left to lose.
    action("Outdent")->trigger();
    EXPECT_EQ(text(), "<ul>\n<li>\n");

    start("say hi|");
    doc->editor()->selectBytes(4, 6);
    // The answer is queued before the command runs, because the command asks for the name while it
    // is running.
    prompts.tagNameAnswers.push_back(QStringLiteral("em"));
    action("WrapInTag")->trigger();
    EXPECT_EQ(text(), "say <em>hi</em>");
    undo();
    EXPECT_EQ(text(), "say hi");
}

TEST_F(MarkupHelpTest, CompletionFiltersAsYouTypeAndTakesItsKeysFirst)
{
    start("<p>caf|");
    type(QStringLiteral("&eac"));
    ASSERT_TRUE(popup()->isVisible());
    EXPECT_EQ(popup()->currentItem()->text(), QStringLiteral("eacute  ") + QChar(0xE9));
    // While the list is up, Enter takes the entry and breaks no line.
    press(Qt::Key_Return);
    EXPECT_EQ(shown(), "<p>caf&eacute;|");
    EXPECT_FALSE(popup()->isVisible());

    start("<input ty|");
    press(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(popup()->isVisible());
    press(Qt::Key_Tab);
    EXPECT_EQ(shown(), "<input type=\"|\"");
    press(Qt::Key_Space, Qt::ControlModifier);
    type(QStringLiteral("c"));
    EXPECT_EQ(popup()->count(), 2) << "checkbox, color";
    press(Qt::Key_Down);
    EXPECT_EQ(popup()->currentItem()->text(), QStringLiteral("color"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(popup()->isVisible());
    // With the list closed by Escape, the same key breaks the line inside the value.
    press(Qt::Key_Return);
    EXPECT_EQ(shown(), "<input type=\"c\n|\"") << "Enter is the editor's again";

    start("<p>|");
    type(QStringLiteral("<a"));
    ASSERT_TRUE(popup()->isVisible());
    // The space ends the tag's name, so the list changes from tags to attributes.
    type(QStringLiteral(" hr"));
    EXPECT_EQ(popup()->currentItem()->text(), QStringLiteral("href"));
    type(QStringLiteral("ef>"));
    EXPECT_FALSE(popup()->isVisible()) << "nothing to complete after the tag";
    EXPECT_EQ(shown(), "<p><a href>|</a>");
}

} // namespace
