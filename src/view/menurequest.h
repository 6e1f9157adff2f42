#pragma once

// How the context menu was asked for: by the mouse, over the text it points
// at, or by the menu key, about the text at the caret.
enum class MenuRequest { Pointer, Key };
