/*
 * Keeps a row of labels in step with one editor and one problems bar. follow and followProblems
 * choose the source, each holding one signal connection at a time, and a signal from the source
 * rereads its present state into the labels rather than passing on a change. In the other
 * direction, eventFilter turns a click on a label into one of the menus handed to follow, and the
 * fix button calls back into the editor. Editor, menus and problems bar are held through QPointer,
 * so one destroyed elsewhere reads as null and is tested before use.
 */
#include "documentstatus.h"

#include "editor.h"
#include "encodings.h"
#include "problemsbar.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

DocumentStatus::DocumentStatus(QWidget *parent)
    : QStatusBar(parent)
    , note_(new QLabel(this))
    , fix_(new QToolButton(this))
    , place_(new QLabel(this))
    , selection_(new QLabel(this))
    , encoding_(new QLabel(this))
    , lineBreaks_(new QLabel(this))
    , problems_(new QLabel(this))
{
    setObjectName(QStringLiteral("DocumentStatus"));
    setSizeGripEnabled(false);
    note_->setObjectName(QStringLiteral("EncodingNote"));
    fix_->setObjectName(QStringLiteral("EncodingFix"));
    encoding_->setObjectName(QStringLiteral("EncodingName"));
    lineBreaks_->setObjectName(QStringLiteral("LineBreaksName"));
    problems_->setObjectName(QStringLiteral("ProblemsCount"));
    problems_->setContentsMargins(6, 0, 6, 0);
    // Permanent widgets stand in the order they are added: the problems count leftmost, then the
    // note, its button, the place, the selection, the encoding and the line breaks.
    addPermanentWidget(problems_);
    fix_->setAutoRaise(true);
    connect(fix_, &QToolButton::clicked, this, [this] {
        if (editor_)
            editor_->applyEncodingFix();
    });
    note_->setContentsMargins(6, 0, 6, 0);
    addPermanentWidget(note_);
    addPermanentWidget(fix_);
    for (QLabel *label : {place_, selection_, encoding_, lineBreaks_}) {
        label->setContentsMargins(6, 0, 6, 0);
        addPermanentWidget(label);
    }
    // A QLabel has no clicked signal, so the mouse release is caught in eventFilter.
    for (QLabel *label : {encoding_, lineBreaks_}) {
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
    }
    refresh();
}

void DocumentStatus::follow(Editor *editor, QMenu *encodingMenu, QMenu *lineBreaksMenu)
{
    // Stored before the early return, so a call with the same editor can still change its menus.
    encodingMenu_ = encodingMenu;
    lineBreaksMenu_ = lineBreaksMenu;
    if (editor == editor_)
        return;
    disconnect(following_);
    editor_ = editor;
    if (editor)
        following_ = connect(editor, &Editor::selectionChanged, this, &DocumentStatus::refresh);
    refresh();
}

void DocumentStatus::followProblems(ProblemsBar *problems)
{
    if (problems == problemsBar_)
        return;
    disconnect(followingProblems_);
    problemsBar_ = problems;
    if (problems)
        followingProblems_ = connect(problems, &ProblemsBar::problemsChanged, this, &DocumentStatus::refreshProblems);
    refreshProblems();
}

void DocumentStatus::refreshProblems()
{
    problems_->setText(problemsBar_ ? problemsBar_->count() : QString());
    problems_->setVisible(!problems_->text().isEmpty());
}

bool DocumentStatus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The menu stays null for an object other than these two labels, which is what makes the
        // cast to QLabel below valid.
        QMenu *menu = watched == encoding_ ? encodingMenu_.data() : watched == lineBreaks_ ? lineBreaksMenu_.data() : nullptr;
        if (menu && editor_) {
            auto *label = static_cast<QLabel *>(watched);
            // Above the label, as far as the screen allows.
            const QPoint corner = label->mapToGlobal(QPoint(0, 0));
            // popup takes the menu's top left corner: a label at y 1000 and a menu 120 high give y
            // 880, so the menu ends where the label begins.
            menu->popup(corner - QPoint(0, menu->sizeHint().height()));
            return true;
        }
    }
    return QStatusBar::eventFilter(watched, event);
}

void DocumentStatus::refresh()
{
    if (!editor_) {
        // problems_ is not in this list, since it depends on the problems bar and refreshProblems
        // alone sets it.
        for (QLabel *label : {note_, place_, selection_, encoding_, lineBreaks_}) {
            label->clear();
            label->hide();
        }
        fix_->hide();
        return;
    }
    const CaretPlace place = editor_->caretPlace();
    place_->setText(QStringLiteral("Ln %1, Col %2").arg(place.line).arg(place.column));
    selection_->setText(editor_->hasSelection() ? QStringLiteral("%1 selected").arg(editor_->selectionLength())
                                                : QString());
    encoding_->setText(displayName(editor_->fileEncoding()));
    lineBreaks_->setText(editor_->lineBreaks() == LineBreaks::CrLf ? QStringLiteral("CR LF") : QStringLiteral("LF"));
    const EncodingAdvice advice = editor_->encodingAdvice();
    note_->setText(advice.text);
    fix_->setText(advice.fix);
    for (QLabel *label : {place_, encoding_, lineBreaks_})
        label->show();
    // Hidden, not just emptied: an empty label would still take up its side margins.
    selection_->setVisible(editor_->hasSelection());
    note_->setVisible(!advice.text.isEmpty());
    fix_->setVisible(!advice.fix.isEmpty());
}
