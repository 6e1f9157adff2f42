#pragma once

#include "completion.h"

#include <QListWidget>

#include <vector>

class QKeyEvent;

// The list of completions shown at the caret. It never takes the focus: the
// editor keeps it, and the keys that move in the list or accept an item are
// handed to it while it shows.
class CompletionPopup : public QListWidget {
    Q_OBJECT
public:
    explicit CompletionPopup(QWidget *parent);

    // Shows `items` below the caret's rectangle (in global coordinates), or
    // above it where there is no room below; hides the list when empty.
    void offer(std::vector<CompletionItem> items, const QRect &caret);
    const CompletionItem *chosen() const;
    // Up, Down, Page Up and Page Down move in the list, Enter and Tab
    // accept, Esc closes: true when the key was one of them.
    bool takeKey(const QKeyEvent &event);

Q_SIGNALS:
    void accepted(const CompletionItem &item);

private:
    std::vector<CompletionItem> items_;
};
