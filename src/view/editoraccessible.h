#pragma once

#include <QAccessibleWidget>

class EditorView;

// What screen readers and other assistive tools see of an EditorView: its
// text, caret and selection, and edits made through the view's own
// operations. Offsets are UTF-16 units of the text as shown ('\n' line
// breaks). A document may be a hundred megabytes: nothing here decodes more
// of it than it is asked for.
class EditorAccessible : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface {
public:
    explicit EditorAccessible(EditorView *view);

    // Called once from each view's constructor: makes the view's accessible
    // this class, and tells assistive tools about the view's edits and caret
    // moves while any listen.
    static void watch(EditorView *view);
    // Takes the views' events in place of QAccessible::updateAccessibility
    // (tests); nullptr restores it. A handler counts as a listening tool:
    // without a platform bridge QAccessible::isActive() stays false and
    // QAccessible drops every event. Returns the handler replaced.
    using EventHandler = void (*)(QAccessibleEvent *event);
    static EventHandler installEventHandler(EventHandler handler);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    EditorView *view() const;
    QList<QWidget *> children() const;
    // The byte position of a shown offset; -1 stands for the end.
    qsizetype positionOf(int offset) const;
    void select(int startOffset, int endOffset);
    enum class Side { Before, At, After };
    QString textNear(Side side, int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                     int *endOffset) const;
};
