#include "documentstatus.h"

#include "editor.h"
#include "encodings.h"

#include <QLabel>

DocumentStatus::DocumentStatus(QWidget *parent)
    : QStatusBar(parent)
    , note_(new QLabel(this))
    , place_(new QLabel(this))
    , selection_(new QLabel(this))
    , encoding_(new QLabel(this))
    , lineBreaks_(new QLabel(this))
{
    setObjectName(QStringLiteral("DocumentStatus"));
    setSizeGripEnabled(false);
    note_->setObjectName(QStringLiteral("EncodingNote"));
    encoding_->setObjectName(QStringLiteral("EncodingName"));
    for (QLabel *label : {note_, place_, selection_, encoding_, lineBreaks_}) {
        label->setContentsMargins(6, 0, 6, 0);
        addPermanentWidget(label);
    }
    refresh();
}

void DocumentStatus::follow(Editor *editor)
{
    if (editor == editor_)
        return;
    disconnect(following_);
    editor_ = editor;
    if (editor)
        following_ = connect(editor, &Editor::selectionChanged, this, &DocumentStatus::refresh);
    refresh();
}

void DocumentStatus::refresh()
{
    if (!editor_) {
        for (QLabel *label : {note_, place_, selection_, encoding_, lineBreaks_}) {
            label->clear();
            label->hide();
        }
        return;
    }
    const CaretPlace place = editor_->caretPlace();
    place_->setText(QStringLiteral("Ln %1, Col %2").arg(place.line).arg(place.column));
    selection_->setText(editor_->hasSelection() ? QStringLiteral("%1 selected").arg(editor_->selectionLength())
                                                : QString());
    encoding_->setText(displayName(editor_->fileEncoding()));
    encoding_->setToolTip(editor_->encodingNote());
    note_->setText(editor_->encodingNote());
    lineBreaks_->setText(editor_->lineBreaks() == LineBreaks::CrLf ? QStringLiteral("CR LF") : QStringLiteral("LF"));
    for (QLabel *label : {place_, encoding_, lineBreaks_})
        label->show();
    note_->setVisible(!note_->text().isEmpty());
    selection_->setVisible(editor_->hasSelection());
}
