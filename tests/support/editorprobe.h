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
