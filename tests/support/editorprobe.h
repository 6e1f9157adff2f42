#pragma once

#include "editor.h"
#include "editorview.h"
#include "tdocwindow.h"

// The widget of an editor that keys go to and that says where each position
// is drawn: what widget tests press keys on and click at.
inline EditorView *editorView(const Editor &editor)
{
    return editor.view();
}

inline EditorView *editorView(const TDocWindow *window)
{
    return window->editor()->view();
}

// Where the caret at `position` is drawn in the viewport, which the view
// paints and gives the mouse to; empty when it is not on screen.
inline QRect positionInViewport(const EditorView *view, qsizetype position)
{
    return view->positionRect(position).translated(view->textOrigin());
}

// The same in the view's own widget, as grabbing the view shows it.
inline QRect positionInView(const EditorView *view, qsizetype position)
{
    return positionInViewport(view, position).translated(view->viewport()->pos());
}

// The position shown nearest to a point of the viewport.
inline qsizetype positionAtViewportPoint(const EditorView *view, QPoint point)
{
    return view->positionAt(point - view->textOrigin());
}
