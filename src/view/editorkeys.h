#pragma once

#include <QKeySequence>

#include <optional>

class QKeyEvent;

enum class Direction { Backward, Forward };
enum class Edge { Start, End };
enum class Selecting { No, Yes };

// Where a caret move goes: by a step in a direction, or to an edge of what
// holds the caret. CaretMoves (caretmoves.h) works out the position.
enum class MoveTarget {
    Character,
    Word,
    Row,
    Page,
    RowEdge,
    LineEdge,
    DocumentEdge,
};

struct CaretMove {
    MoveTarget target;
    // For an edge: Backward is its start, Forward its end.
    Direction direction;
    Selecting selecting;
};

enum class EditorCommand {
    SelectAll,
    Copy,
    Cut,
    Paste,
    Undo,
    Redo,
    DeletePreviousWord,
    DeleteNextWord,
    DeletePreviousCharacter,
    DeleteNextCharacter,
    NewLine,
};

// What a key press asks of the editor: a caret move or a command; neither
// for keys that type text or mean nothing to it.
struct EditorKey {
    std::optional<CaretMove> move;
    std::optional<EditorCommand> command;
};
EditorKey editorKeyOf(const QKeyEvent &event);

Edge edgeOf(Direction direction);
