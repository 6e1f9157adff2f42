#pragma once

#include <QPointer>
#include <QStatusBar>

class Editor;
class ProblemsBar;
class QLabel;
class QMenu;
class QToolButton;

// The frame's status bar, about the document the user works in: where the
// caret is, how much is selected, the encoding and the line breaks a save
// writes, and a note on the encoding with its one-click fix (a page read
// other than it declares, a meta charset naming another encoding, a UTF-8
// page that declares none), and the count of the page's problems. A click
// on the encoding or the line breaks offers the document's menus for them.
// Empty while no document is open.
class DocumentStatus : public QStatusBar {
    Q_OBJECT
public:
    explicit DocumentStatus(QWidget *parent = nullptr);

    // The editor to tell of, with the menus its encoding and line breaks
    // offer; none shows nothing.
    void follow(Editor *editor, QMenu *encodingMenu = nullptr, QMenu *lineBreaksMenu = nullptr);
    // The problems bar whose count is shown; none shows none.
    void followProblems(ProblemsBar *problems);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void refreshProblems();

    QPointer<Editor> editor_;
    QPointer<QMenu> encodingMenu_;
    QPointer<QMenu> lineBreaksMenu_;
    QMetaObject::Connection following_;
    QPointer<ProblemsBar> problemsBar_;
    QMetaObject::Connection followingProblems_;
    QLabel *problems_;
    QLabel *note_;
    QToolButton *fix_;
    QLabel *place_;
    QLabel *selection_;
    QLabel *encoding_;
    QLabel *lineBreaks_;
};
