/*
 * Shows offered completions in a small frameless window beside the caret while the keyboard stays
 * with the editor. The items are kept in the same order as the list's rows, so a row number finds
 * its item. Keys handed in move the current row; a click, Enter or Tab reports the item through a
 * signal, and whoever receives it does the inserting and hiding.
 */
#include "completionpopup.h"

#include <QKeyEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

namespace {

constexpr int kRowsShown = 10;

} // namespace

CompletionPopup::CompletionPopup(QWidget *parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("CompletionPopup"));
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        Q_EMIT accepted(items_[std::size_t(row(item))]);
    });
}

void CompletionPopup::offer(std::vector<CompletionItem> items, const QRect &caret)
{
    items_ = std::move(items);
    clear();
    if (items_.empty()) {
        hide();
        return;
    }
    for (const CompletionItem &item : items_)
        addItem(item.detail.isEmpty() ? item.label : item.label + QStringLiteral("  ") + item.detail);
    setCurrentRow(0);
    // Measured on the first row, so this must come after the return for an empty list, which has
    // no row to measure.
    const int rowHeight = sizeHintForRow(0);
    const int rows = std::min(count(), kRowsShown);
    const int width = std::max(sizeHintForColumn(0) + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), 160);
    resize(width, rows * rowHeight + 2 * frameWidth());
    QPoint at = caret.bottomLeft();
    if (const QScreen *screen = QGuiApplication::screenAt(caret.center())) {
        const QRect room = screen->availableGeometry();
        if (at.y() + height() > room.bottom())
            at.setY(caret.top() - height());
        // std::clamp needs a low bound no greater than the high one: for a list wider than the
        // screen both become the left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width)));
    }
    move(at);
    show();
}

const CompletionItem *CompletionPopup::chosen() const
{
    const int chosenRow = currentRow();
    return isVisible() && chosenRow >= 0 && chosenRow < int(items_.size()) ? &items_[std::size_t(chosenRow)] : nullptr;
}

bool CompletionPopup::takeKey(const QKeyEvent &event)
{
    if (!isVisible() || (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const int page = std::max(1, kRowsShown - 1);
    switch (event.key()) {
    case Qt::Key_Up:
        setCurrentRow(std::max(0, currentRow() - 1));
        return true;
    case Qt::Key_Down:
        setCurrentRow(std::min(count() - 1, currentRow() + 1));
        return true;
    case Qt::Key_PageUp:
        setCurrentRow(std::max(0, currentRow() - page));
        return true;
    case Qt::Key_PageDown:
        setCurrentRow(std::min(count() - 1, currentRow() + page));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        // Enter and Tab are taken even when no row is current, so the editor does not act on them
        // under an open list.
        if (const CompletionItem *item = chosen())
            Q_EMIT accepted(*item);
        return true;
    case Qt::Key_Escape:
        hide();
        return true;
    default:
        return false;
    }
}
