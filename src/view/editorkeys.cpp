/*
 * Turns a key press into what the editor is to do: a caret move, with or without selecting, or a
 * command. editorKeyOf tries the constant tables below in a set order and returns at the first
 * hit, so their order settles a key combination that is bound twice. Its result holds a move or a
 * command, never both. Nothing here touches the text or keeps state between calls.
 */
#include "editorkeys.h"

#include <QKeyEvent>

namespace {

using Key = QKeySequence::StandardKey;

// The platform's keys for each move, without and with selecting.
const struct {
    Key move;
    Key select;
    // Qt's Line keys go by row here and its Block keys by line. For an edge target the direction
    // picks the edge: MoveToStartOfLine is RowEdge with Backward.
    MoveTarget target;
    Direction direction;
} kMoveKeys[] = {
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, MoveTarget::Character, Direction::Forward},
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, MoveTarget::Character, Direction::Backward},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, MoveTarget::Word, Direction::Forward},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, MoveTarget::Word, Direction::Backward},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, MoveTarget::Row, Direction::Forward},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, MoveTarget::Row, Direction::Backward},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, MoveTarget::RowEdge, Direction::Backward},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, MoveTarget::RowEdge, Direction::Forward},
    {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, MoveTarget::LineEdge, Direction::Backward},
    {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, MoveTarget::LineEdge, Direction::Forward},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, MoveTarget::DocumentEdge, Direction::Backward},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, MoveTarget::DocumentEdge, Direction::Forward},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, MoveTarget::Page, Direction::Forward},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, MoveTarget::Page, Direction::Backward},
};

// The platform's keys for commands, first match wins.
const struct {
    Key key;
    EditorCommand command;
} kCommandKeys[] = {
    {QKeySequence::SelectAll, EditorCommand::SelectAll},
    {QKeySequence::Copy, EditorCommand::Copy},
    {QKeySequence::Cut, EditorCommand::Cut},
    {QKeySequence::Paste, EditorCommand::Paste},
    {QKeySequence::Undo, EditorCommand::Undo},
    {QKeySequence::Redo, EditorCommand::Redo},
    {QKeySequence::DeleteStartOfWord, EditorCommand::DeletePreviousWord},
    {QKeySequence::DeleteEndOfWord, EditorCommand::DeleteNextWord},
};

// Keys the editor takes with exactly these modifiers, whatever the platform's
// bindings say.
const struct {
    Qt::Key key;
    // Compared for equality, so each combination needs its own row, as Backspace has with and
    // without Shift.
    Qt::KeyboardModifiers modifiers;
    EditorCommand command;
} kFixedKeys[] = {
    // Redo on every desktop, as in the other editors users know.
    {Qt::Key_Y, Qt::ControlModifier, EditorCommand::Redo},
    {Qt::Key_Backspace, Qt::NoModifier, EditorCommand::DeletePreviousCharacter},
    {Qt::Key_Backspace, Qt::ShiftModifier, EditorCommand::DeletePreviousCharacter},
};

// Keys the editor takes with any modifiers.
const struct {
    // Qt gives Return and the keypad's Enter different key codes, hence a row for each.
    Qt::Key key;
    EditorCommand command;
} kAnyModifierKeys[] = {
    {Qt::Key_Return, EditorCommand::NewLine},
    {Qt::Key_Enter, EditorCommand::NewLine},
};

} // namespace

EditorKey editorKeyOf(const QKeyEvent &event)
{
    // Moves are tried before commands, so a combination the platform binds to both moves the
    // caret.
    for (const auto &row : kMoveKeys) {
        if (event.matches(row.move))
            return {CaretMove{row.target, row.direction, Selecting::No}, std::nullopt};
        if (event.matches(row.select))
            return {CaretMove{row.target, row.direction, Selecting::Yes}, std::nullopt};
    }
    for (const auto &row : kCommandKeys) {
        if (event.matches(row.key))
            return {std::nullopt, row.command};
    }
    // The keypad flag tells where a key sits, not what is held with it; left in, it would fail the
    // equality test below.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    for (const auto &row : kFixedKeys) {
        if (event.key() == row.key && modifiers == row.modifiers)
            return {std::nullopt, row.command};
    }
    if (event.matches(QKeySequence::Delete))
        return {std::nullopt, EditorCommand::DeleteNextCharacter};
    // Last, because ignoring modifiers here would otherwise hide a platform binding such as one on
    // Ctrl+Return.
    for (const auto &row : kAnyModifierKeys) {
        if (event.key() == row.key)
            return {std::nullopt, row.command};
    }
    // Both members stay empty for a key no table binds, such as a plain letter.
    return {};
}

// Agrees with the edge rows of kMoveKeys, where Forward goes with the end keys and Backward with
// the start keys.
Edge edgeOf(Direction direction)
{
    return direction == Direction::Forward ? Edge::End : Edge::Start;
}
