/*
 * Drives a document through edits, compound edits, undo, redo and loading, and compares its bytes
 * after each step with the expected text. An observer registered on the document keeps a second
 * copy, built purely from what it is told: an announcement before each edit, a report after it,
 * and a reset on loading. Comparing that copy with the buffer shows whether the reports are
 * complete and in order. The last test does this over a long random run and then undoes back to
 * the loaded text.
 */
#include "textdocument.h"

#include <QRandomGenerator>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Kind = EditHistory::Kind;

QByteArray stored(const TextDocument &document)
{
    return document.buffer().bytes(0, document.buffer().size());
}

// Follows the document as a view does, keeping a copy of its bytes from the
// reports alone, and checks that each report fits what it was told before.
class FollowingView : public DocumentObserver {
public:
    // The copy is taken before registering, so the first report has a base to apply to. The view
    // holds a reference and unregisters in its destructor, so declare it after the document, which
    // then outlives it.
    explicit FollowingView(TextDocument &document) : document_(document), copy_(stored(document))
    {
        document_.addObserver(this);
    }
    ~FollowingView() { document_.removeObserver(this); }

    // Remembers position and length so that changed() can check that the report describes the same
    // edit that was announced.
    void aboutToChange(qsizetype position, qsizetype removedLength) override
    {
        EXPECT_FALSE(pending_) << "two edits announced at once";
        pending_ = true;
        position_ = position;
        removedLength_ = removedLength;
        // Still the old bytes.
        EXPECT_EQ(stored(document_), copy_);
    }
    // Runs when the buffer already holds the new bytes. The removed bytes come with the report and
    // are compared with the copy before it is altered; the inserted ones are given as a count and
    // have to be read from the buffer at the same position.
    void changed(const DocumentChange &change) override
    {
        EXPECT_TRUE(pending_) << "an edit reported without being announced";
        pending_ = false;
        EXPECT_EQ(change.position, position_);
        EXPECT_EQ(change.removed.size(), removedLength_);
        EXPECT_EQ(copy_.mid(change.position, change.removed.size()), change.removed);
        copy_.replace(change.position, change.removed.size(),
                      document_.buffer().bytes(change.position, change.inserted));
        ++changes_;
    }
    // Loading replaces everything, so no difference is applied: the whole text is copied again.
    void reset() override
    {
        copy_ = stored(document_);
        ++resets_;
    }

    QByteArray copy() const { return copy_; }
    int changes() const { return changes_; }
    int resets() const { return resets_; }

private:
    TextDocument &document_;
    QByteArray copy_;
    bool pending_ = false;
    qsizetype position_ = 0;
    qsizetype removedLength_ = 0;
    int changes_ = 0;
    int resets_ = 0;
};

TEST(TextDocument, CompoundEditsUndoAndRedoAsOneStep)
{
    // Each row starts from "one two three" with the selection [anchor, caret).
    const struct {
        const char *name;
        std::function<void(TextDocument &)> edit;
        const char *after;
    } rows[] = {
        {"a move forward", [](TextDocument &d) { d.move(0, 4, 13); }, "two threeone "},
        {"a move backward", [](TextDocument &d) { d.move(8, 13, 0); }, "threeone two "},
        {"several replacements",
         [](TextDocument &d) {
             // The scope object groups the three calls until it is destroyed at the end of the
             // lambda. The replacements run from back to front, so the offsets 4 and 0 still fit
             // the original text after the later words have shrunk.
             const TextDocument::CompoundEdit step(d);
             d.replace(8, 5, "3", Kind::Other);
             d.replace(4, 3, "2", Kind::Other);
             d.replace(0, 3, "1", Kind::Other);
         },
         "1 2 3"},
        {"nested scopes and typing",
         [](TextDocument &d) {
             // Leaving the inner scope must not end the step, as "?" still belongs to it. The text
             // grows from 13 to 14 bytes with "!" and to 15 with "<", which is why the last
             // insertion is at 15.
             const TextDocument::CompoundEdit outer(d);
             d.replace(13, 0, "!", Kind::Typing);
             {
                 const TextDocument::CompoundEdit inner(d);
                 d.replace(0, 0, "<", Kind::Other);
             }
             d.replace(15, 0, "?", Kind::Typing);
         },
         "<one two three!?"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TextDocument document;
        document.load("one two three");
        // A typed run before the compound edit stays a step of its own.
        document.setSelection(7, 7);
        document.replace(7, 0, "x", Kind::Typing);
        // Takes the "x" out again, so the text equals the loaded one while the history holds two
        // steps. The undo checks below rely on both.
        document.replace(7, 1, {}, Kind::Other);
        // Set after the earlier edits and before the compound one: this is the selection that
        // undoing the row has to restore.
        document.setSelection(2, 6);
        FollowingView view(document);

        row.edit(document);
        ASSERT_EQ(stored(document), row.after);
        EXPECT_EQ(view.copy(), row.after);

        ASSERT_TRUE(document.undo());
        EXPECT_EQ(stored(document), "one two three");
        EXPECT_EQ(view.copy(), "one two three");
        // The selection from before the edit comes back.
        EXPECT_EQ(document.anchor(), 2);
        EXPECT_EQ(document.caret(), 6);
        EXPECT_TRUE(document.canUndo());

        ASSERT_TRUE(document.redo());
        EXPECT_EQ(stored(document), row.after);
        EXPECT_EQ(view.copy(), row.after);
        EXPECT_FALSE(document.canRedo());

        // Back past the compound edit in one step, then the earlier two.
        ASSERT_TRUE(document.undo());
        ASSERT_TRUE(document.undo());
        // The second undo puts back the removed "x" at offset 7, and the third takes away the
        // typing itself.
        EXPECT_EQ(stored(document), "one twox three");
        ASSERT_TRUE(document.undo());
        EXPECT_EQ(stored(document), "one two three");
        EXPECT_FALSE(document.canUndo());
        EXPECT_FALSE(document.undo());
    }
}

TEST(TextDocument, TypingAfterACompoundEditIsAStepOfItsOwn)
{
    TextDocument document;
    document.load("ab");
    {
        const TextDocument::CompoundEdit step(document);
        document.replace(2, 0, "c", Kind::Typing);
        document.replace(3, 0, "d", Kind::Typing);
    }
    // Continues at the caret right where "cd" ended and with the same kind, so it would look like
    // part of that run. The closed compound edit has to keep it apart: the first undo removes "e"
    // alone, the second "cd" together.
    document.replace(4, 0, "e", Kind::Typing);
    document.undo();
    EXPECT_EQ(stored(document), "abcd");
    document.undo();
    EXPECT_EQ(stored(document), "ab");
}

TEST(TextDocument, NothingToChangeRecordsNothing)
{
    TextDocument document;
    document.load("ab");
    FollowingView view(document);
    // Removes no bytes and inserts none. The empty selection below reaches the same case through
    // replaceSelection(), and neither may leave an undo step, a modified flag or a report.
    document.replace(1, 0, {}, Kind::Other);
    document.setSelection(1, 1);
    document.replaceSelection({}, Kind::Other);
    EXPECT_FALSE(document.canUndo());
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(view.changes(), 0);
}

TEST(TextDocument, LoadingTellsTheViewAndForgetsTheHistory)
{
    TextDocument document;
    document.load("ab");
    document.replace(0, 0, "x", Kind::Other);
    document.setSelection(1, 3);
    FollowingView view(document);
    document.load("new\r\ntext");
    EXPECT_EQ(view.resets(), 1);
    // Loading turns the CR LF into a single LF, and the view must see the converted bytes, not the
    // ones passed in.
    EXPECT_EQ(view.copy(), "new\ntext");
    EXPECT_FALSE(document.canUndo());
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(document.caret(), 0);
    EXPECT_EQ(document.anchor(), 0);
}

// Random edits, moves, undos and redos: a view that knows the document only
// from the reports always holds the same bytes, and undoing everything gives
// back the loaded text.
TEST(TextDocument, ReportsLetAViewFollowEveryEdit)
{
    // The fixed seed repeats the same sequence on each run, so a failing step number can be
    // reproduced.
    QRandomGenerator random(13);
    TextDocument document;
    const QByteArray loaded = "<p>first line</p>\n<p>second</p>\nthird";
    document.load(loaded);
    FollowingView view(document);
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE(step);
        const qsizetype size = document.buffer().size();
        // The bound is exclusive, so size + 1 lets a position fall at the very end of the text,
        // and gives 0 for an empty document.
        const qsizetype a = random.bounded(int(size + 1));
        const qsizetype b = random.bounded(int(size + 1));
        const qsizetype from = std::min(a, b);
        const qsizetype to = std::max(a, b);
        switch (random.bounded(5)) {
        case 0:
            // Inserts zero to three copies of one character, a line break among the choices. With
            // an empty range and a length of zero it also covers the edit that changes nothing.
            document.replace(from, to - from, QByteArray(random.bounded(4), "ab\nc"[random.bounded(4)]), Kind::Other);
            break;
        case 1:
            document.replace(a, 0, "t", Kind::Typing);
            break;
        case 2: {
            const qsizetype at = random.bounded(int(size + 1));
            // The target must lie outside the moved range, and positions equal to either edge are
            // left out too. For the range 3 to 6, targets 0 to 2 and 7 onwards are used.
            if (to > from && (at < from || at > to))
                document.move(from, to, at);
            break;
        }
        case 3:
            document.undo();
            break;
        default:
            document.redo();
            break;
        }
        ASSERT_EQ(view.copy(), stored(document));
    }
    // undo() returns false once the history is empty, which ends the loop.
    while (document.undo()) {
    }
    EXPECT_EQ(stored(document), loaded);
    EXPECT_EQ(view.copy(), loaded);
    EXPECT_FALSE(document.isModified());
}

} // namespace
