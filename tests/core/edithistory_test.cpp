/*
 * Checks the undo history by recording text changes into it and comparing what undo and redo hand
 * back. Two helpers build changes, and two others drain the history in one direction, so that an
 * expected list of inserted bytes shows both the order of the steps and which changes were merged
 * into one. The tests then cover when a run of typing grows, shrinks or ends, and when the history
 * counts as clean against the last save. The last test replays the changes on a real text buffer,
 * since the history only records changes and leaves applying them to its caller.
 */
#include "edithistory.h"
#include "textbuffer.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Kind = EditHistory::Kind;

// An insertion with nothing selected: no bytes are removed, and anchor and caret both stand at the
// position.
TextChange typed(qsizetype position, const QByteArray &text)
{
    return {position, QByteArray(), text, position, position};
}

// The selection before the change is taken to cover the removed bytes, anchor at their start and
// caret at their end. Replacing "yz" at 2 gives anchor 2 and caret 4.
TextChange replaced(qsizetype position, const QByteArray &removed, const QByteArray &inserted)
{
    return {position, removed, inserted, position, position + removed.size()};
}

// What undo and then redo hand back, in order, as the inserted bytes.
std::vector<QByteArray> undoAll(EditHistory &history)
{
    std::vector<QByteArray> out;
    // A null pointer from undo() ends the loop, so the history is left with nothing to undo and
    // everything drained ready to be redone.
    while (const TextChange *change = history.undo())
        out.push_back(change->inserted);
    return out;
}

std::vector<QByteArray> redoAll(EditHistory &history)
{
    std::vector<QByteArray> out;
    // Runs oldest first, the opposite of undoAll, and relies on steps having been undone before;
    // on a fresh history the result is empty.
    while (const TextChange *change = history.redo())
        out.push_back(change->inserted);
    return out;
}

TEST(EditHistory, UndoesNewestFirstAndRedoesInOrder)
{
    EditHistory history;
    EXPECT_FALSE(history.canUndo());
    // With nothing to undo the answer is a null pointer, which the helpers' loops depend on.
    EXPECT_EQ(history.undo(), nullptr);
    history.record(replaced(0, "", "a"), Kind::Other);
    history.record(replaced(5, "x", "b"), Kind::Other);
    history.record(replaced(2, "yz", "c"), Kind::Other);

    EXPECT_EQ(undoAll(history), (std::vector<QByteArray>{"c", "b", "a"}));
    EXPECT_FALSE(history.canUndo());
    EXPECT_TRUE(history.canRedo());
    EXPECT_EQ(redoAll(history), (std::vector<QByteArray>{"a", "b", "c"}));
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.redo(), nullptr);
}

TEST(EditHistory, HandsBackTheWholeChange)
{
    EditHistory history;
    // Five different values, so that a mixed-up field shows. The anchor at 7 is the end of "old"
    // (4 + 3) and the caret its start, a selection made backwards, which the history must not put
    // in order.
    history.record({4, "old", "new", 7, 4}, Kind::Other);
    const TextChange *change = history.undo();
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->position, 4);
    EXPECT_EQ(change->removed, "old");
    EXPECT_EQ(change->inserted, "new");
    EXPECT_EQ(change->anchorBefore, 7);
    EXPECT_EQ(change->caretBefore, 4);
}

TEST(EditHistory, NewChangeDropsWhatCouldBeRedone)
{
    EditHistory history;
    history.record(replaced(0, "", "a"), Kind::Other);
    history.record(replaced(1, "", "b"), Kind::Other);
    history.record(replaced(2, "", "c"), Kind::Other);
    history.undo();
    history.undo();
    // Two undos leave only "a" applied, with "b" and "c" waiting to be redone. Recording "d" must
    // discard both, or a redo would apply them to a text they were not made in.
    history.record(replaced(1, "", "d"), Kind::Other);
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(undoAll(history), (std::vector<QByteArray>{"d", "a"}));
    // The redo order also shows that "d" was put after "a" and not in front of it.
    EXPECT_EQ(redoAll(history), (std::vector<QByteArray>{"a", "d"}));
}

TEST(EditHistory, TypingUndoesTogether)
{
    EditHistory history;
    // The run starts at 3 and each later change begins where the run ends: 3 + 1 = 4 for "b", 3 +
    // 2 = 5 for "cd". Only this first change has an anchor apart from its caret, so the step's
    // selection can be told from those of the later changes.
    history.record({3, "", "a", 1, 3}, Kind::Typing);
    history.record(typed(4, "b"), Kind::Typing);
    history.record(typed(5, "cd"), Kind::Typing);
    const TextChange *change = history.undo();
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->position, 3);
    EXPECT_EQ(change->inserted, "abc" "d");
    EXPECT_TRUE(change->removed.isEmpty());
    // The selection from before the first keystroke comes back.
    EXPECT_EQ(change->anchorBefore, 1);
    EXPECT_EQ(change->caretBefore, 3);
    // One undo took back three recorded changes, so nothing may be left behind it.
    EXPECT_FALSE(history.canUndo());
}

// Taking back the last characters typed shortens their step, or drops it when
// nothing is left; anything else taken so is an edit of its own.
TEST(EditHistory, TakingBackTypingShortensItsStep)
{
    EditHistory history;
    history.record(typed(0, "ab<"), Kind::Typing);
    // The "<" removed at 2 ends at 3, exactly where the typed "ab<" ends, so the step is cut to
    // "ab" and the removal is not recorded as a step.
    history.record(replaced(2, "<", ""), Kind::TakingBackTyping);
    EXPECT_EQ(undoAll(history), std::vector<QByteArray>{"ab"});
    EXPECT_FALSE(history.canUndo());

    EditHistory gone;
    gone.record(typed(0, "x"), Kind::Other);
    gone.record(typed(1, "<"), Kind::Typing);
    // Here the removal empties the typed step. It has to vanish, or an undo would appear to do
    // nothing before reaching "x".
    gone.record(replaced(1, "<", ""), Kind::TakingBackTyping);
    EXPECT_EQ(undoAll(gone), std::vector<QByteArray>{"x"});

    EditHistory other;
    other.record(typed(0, "ab"), Kind::Typing);
    // The removed "a" ends at 1 while the typing ends at 2. It becomes a separate step with
    // nothing inserted, hence the empty entry ahead of "ab".
    other.record(replaced(0, "a", ""), Kind::TakingBackTyping);
    EXPECT_EQ(undoAll(other), (std::vector<QByteArray>{"", "ab"})) << "not the end of the typing: a step of its own";
}

// Typing "a" at 0, then something, then "b" right after the "a": each of
// these somethings makes the "b" an undo step of its own.
TEST(EditHistory, TypingRunEndsAt)
{
    // Each row gives what happens after the "a", then the change that must not join it. The first
    // rows do nothing in between and vary the change itself: its position, its kind or the bytes
    // it removes.
    const struct {
        const char *name;
        std::function<void(EditHistory &)> between;
        TextChange next;
        Kind kind;
    } rows[] = {
        {"nothing else, but typed elsewhere", [](EditHistory &) {}, typed(5, "b"), Kind::Typing},
        {"nothing else, but typed before the run", [](EditHistory &) {}, typed(0, "b"), Kind::Typing},
        {"nothing else, but not typing", [](EditHistory &) {}, typed(1, "b"), Kind::Other},
        {"nothing else, but over a selection", [](EditHistory &) {}, replaced(1, "x", "b"), Kind::Typing},
        {"a paste", [](EditHistory &h) { h.record(typed(1, "p"), Kind::Other); }, typed(2, "b"), Kind::Typing},
        {"undo and redo",
         [](EditHistory &h) {
             // This pair leaves the text as it was, so position alone would let "b" join. Moving
             // through the history has to end the run by itself.
             h.undo();
             h.redo();
         },
         typed(1, "b"), Kind::Typing},
        {"typing elsewhere, undone",
         [](EditHistory &h) {
             // The "x" at 5 is a step of its own and is undone again, leaving "a" as the newest
             // step and position 1 as its end. The "b" still may not extend it.
             h.record(typed(5, "x"), Kind::Typing);
             h.undo();
         },
         typed(1, "b"), Kind::Typing},
        {"a save", [](EditHistory &h) { h.setClean(true); }, typed(1, "b"), Kind::Typing},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EditHistory history;
        history.record(typed(0, "a"), Kind::Typing);
        row.between(history);
        history.record(row.next, row.kind);
        const std::vector<QByteArray> undone = undoAll(history);
        // A merged run would come back as the single entry "ab". At least two are asked for, not
        // exactly two, because the paste row has its "p" in the middle; the assertion also guards
        // front() and back().
        ASSERT_GE(undone.size(), 2u);
        EXPECT_EQ(undone.front(), "b");
        EXPECT_EQ(undone.back(), "a");
    }
}

// Typing over a selection is one step, and what is typed after it another.
TEST(EditHistory, TypingOverASelectionStartsNoRun)
{
    EditHistory history;
    // Although marked as typing, this change removes bytes, so "b" at 1 may not join it. "b" and
    // "c" then form a run of their own.
    history.record(replaced(0, "sel", "a"), Kind::Typing);
    history.record(typed(1, "b"), Kind::Typing);
    history.record(typed(2, "c"), Kind::Typing);
    EXPECT_EQ(undoAll(history), (std::vector<QByteArray>{"bc", "a"}));
}

// Whether the history is back at the saved state, step by step: each row a
// script of changes, undos, redos and saves, with the answer expected after
// each step that has one.
TEST(EditHistory, IsCleanExactlyAtTheSavedState)
{
    enum class Op { Typed, Other, Undo, Redo, Saved, Unsaved };
    struct Step {
        Op op;
        // Empty where the step is only there to reach a later state and its answer is not checked.
        std::optional<bool> clean;
        // Defaults for the steps that carry no text: undo, redo and both ways of setting the clean
        // state.
        qsizetype position = 0;
        const char *text = "";
    };
    // The second script shows why counting changes is not enough. It saves after "a" and "b",
    // undoes both and records "c", which drops the saved branch; "d" then brings the count back to
    // two, yet the history must not be clean.
    const struct {
        const char *name;
        std::vector<Step> steps;
    } rows[] = {
        {"back at the saved state",
         {{Op::Typed, false, 0, "a"},
          {Op::Undo, true},
          {Op::Redo, std::nullopt},
          {Op::Other, std::nullopt, 1, "b"},
          {Op::Saved, true},
          {Op::Undo, false},
          {Op::Undo, false},
          {Op::Redo, std::nullopt},
          {Op::Redo, true}}},
        {"the saved state goes with its branch",
         {{Op::Other, std::nullopt, 0, "a"},
          {Op::Other, std::nullopt, 1, "b"},
          {Op::Saved, std::nullopt},
          {Op::Undo, std::nullopt},
          {Op::Undo, std::nullopt},
          {Op::Other, false, 0, "c"},
          {Op::Undo, false},
          {Op::Redo, false},
          // As many changes as the saved state had, but not the same ones.
          {Op::Other, false, 1, "d"}}},
        {"a dropped branch after the saved state leaves it reachable",
         {{Op::Other, std::nullopt, 0, "a"},
          {Op::Saved, std::nullopt},
          {Op::Other, std::nullopt, 1, "b"},
          {Op::Undo, std::nullopt},
          {Op::Other, false, 1, "c"},
          {Op::Undo, true}}},
        {"not clean matches no state",
         {{Op::Other, std::nullopt, 0, "a"},
          {Op::Unsaved, false},
          {Op::Undo, false},
          {Op::Redo, false},
          {Op::Saved, true}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EditHistory history;
        // A new history counts as saved before anything is recorded.
        EXPECT_TRUE(history.isClean());
        int number = 0;
        for (const Step &step : row.steps) {
            // Names the step in a failure message, counted from 1 within its script.
            SCOPED_TRACE(++number);
            switch (step.op) {
            case Op::Typed:
                history.record(typed(step.position, step.text), Kind::Typing);
                break;
            case Op::Other:
                history.record(typed(step.position, step.text), Kind::Other);
                break;
            case Op::Undo:
                history.undo();
                break;
            case Op::Redo:
                history.redo();
                break;
            case Op::Saved:
                history.setClean(true);
                break;
            case Op::Unsaved:
                // Marks the current state as unsaved and leaves no saved state elsewhere: in the
                // last script neither undo nor redo finds a clean one until the next save.
                history.setClean(false);
                break;
            }
            // Asks whether an answer is given, not whether it is true; the expected value is read
            // on the next line.
            if (step.clean) {
                EXPECT_EQ(history.isClean(), *step.clean);
            }
        }
    }
}

// Saved, then typed on: undoing the typing is back at the saved text, which
// a run merged across the save could not give.
TEST(EditHistory, UndoingTypingAfterASaveIsClean)
{
    EditHistory history;
    history.record(typed(0, "a"), Kind::Typing);
    history.setClean(true);
    history.record(typed(1, "b"), Kind::Typing);
    history.record(typed(2, "c"), Kind::Typing);
    EXPECT_FALSE(history.isClean());
    const TextChange *change = history.undo();
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->inserted, "bc");
    EXPECT_TRUE(history.isClean());
}

TEST(EditHistory, ClearForgetsEverythingAndIsClean)
{
    EditHistory history;
    history.record(typed(0, "a"), Kind::Typing);
    history.record(typed(1, "b"), Kind::Other);
    // Leaves one step on each side, so that clear() has both an undo and a redo to forget.
    history.undo();
    // Without this the history might be clean for another reason; now clear() has to bring the
    // clean state back itself.
    history.setClean(false);
    history.clear();
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    EXPECT_TRUE(history.isClean());
    // The history stays usable after clear(), and nothing from before turns up behind the new
    // step.
    history.record(typed(0, "c"), Kind::Other);
    EXPECT_EQ(undoAll(history), (std::vector<QByteArray>{"c"}));
}

// Applying the changes as the editor does, their reverse on undo, gives back
// each earlier text of the buffer exactly.
TEST(EditHistory, RestoresABuffersTextStepByStep)
{
    TextBuffer buffer;
    buffer.load("<p>one</p>\r\n<p>two</p>\r\n");
    EditHistory history;
    // One text for each state an undo should reach, beginning with the loaded one.
    std::vector<QByteArray> texts{buffer.bytes(0, buffer.size())};
    auto edit = [&](qsizetype position, qsizetype length, const QByteArray &inserted, Kind kind) {
        // Must be read before the replacement, which takes these bytes out of the buffer; they are
        // what undo later puts back.
        const QByteArray removed = buffer.bytes(position, length);
        buffer.replace(position, length, inserted);
        history.record({position, removed, inserted, position, position + length}, kind);
    };
    // Two adjacent keystrokes make one undo step, so the text is noted only after the second.
    // Noting it after each would leave more texts than steps.
    edit(3, 0, "x", Kind::Typing);
    edit(4, 0, "y", Kind::Typing);
    texts.push_back(buffer.bytes(0, buffer.size()));
    edit(0, 11, "", Kind::Other);
    texts.push_back(buffer.bytes(0, buffer.size()));
    // Marked as typing but removing three bytes, so it must come back as one step that restores
    // them.
    edit(5, 3, "\n\n", Kind::Typing);
    texts.push_back(buffer.bytes(0, buffer.size()));

    // Walks from the last text to the first: four texts, three undos. The inserted bytes give the
    // length to take out, and the removed ones go in their place.
    for (std::size_t i = texts.size() - 1; i > 0; --i) {
        const TextChange *change = history.undo();
        ASSERT_NE(change, nullptr);
        buffer.replace(change->position, change->inserted.size(), change->removed);
        EXPECT_EQ(buffer.bytes(0, buffer.size()), texts[i - 1]) << "undo to " << i - 1;
    }
    // Also shows that the two keystrokes took one step and not two.
    EXPECT_FALSE(history.canUndo());
    for (std::size_t i = 1; i < texts.size(); ++i) {
        const TextChange *change = history.redo();
        ASSERT_NE(change, nullptr);
        // The mirror of the undo: now the removed bytes give the length and the inserted ones go
        // in.
        buffer.replace(change->position, change->removed.size(), change->inserted);
        EXPECT_EQ(buffer.bytes(0, buffer.size()), texts[i]) << "redo to " << i;
    }
}

} // namespace
