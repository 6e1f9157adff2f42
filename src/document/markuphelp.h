#pragma once

#include "editorpainter.h"
#include "markupediting.h"
#include "tagpairs.h"
#include "textdocument.h"
#include "typeover.h"

#include <QObject>

#include <optional>
#include <utility>

class CompletionPopup;
class Editor;

// What the editor knows of HTML as the user types: a start tag's '>' adds
// its end tag after the caret, "</" completes the innermost open element's,
// Enter keeps the line's indentation (a level more after a block's start
// tag), markup typed in full by hand is typed over what the help added, and
// the two names of the tag pair the caret is in are marked and renamed as
// one. What a key does itself is unchanged: the help's addition is its own
// undo step after it. It reads only a bounded window of the text around the
// caret, so a keystroke costs the same in any size of document.
class MarkupHelp : public QObject, private DocumentObserver, private PaintProvider {
    Q_OBJECT
public:
    // The editor and the document must outlive the help.
    MarkupHelp(Editor &editor, TextDocument &document, QObject *parent = nullptr);
    ~MarkupHelp() override;

    void setClosingTags(bool on) { closingTags_ = on; }
    bool closingTags() const { return closingTags_; }
    void setIndentingLines(bool on) { indentingLines_ = on; }
    // The document's file, whose .editorconfig files may set the level of
    // indentation.
    void setFilePath(const QString &path);
    bool indentingLines() const { return indentingLines_; }

    // The menu's commands; each does nothing where it does not apply.
    void closeTag();
    void goToMatchingTag();
    // Selects the element around the selection; again, the one around that.
    void selectElement();
    void wrapInTag(const QByteArray &name);
    void toggleComment();
    void shiftLines(Shift shift);
    void complete();

    // The window of the text the help reads around `position`; empty when
    // the lexer's state there is not known yet.
    struct Window {
        QByteArray bytes;
        MarkupWindow markup;
    };
    std::optional<Window> windowAround(qsizetype position, qsizetype back, qsizetype ahead) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void aboutToChange(qsizetype, qsizetype) override {}
    void changed(const DocumentChange &change) override;
    void reset() override;
    std::vector<TextMark> marks(qsizetype from, qsizetype to) const override;

    // Lets the view handle the key itself, with the help's own work after it.
    void passOn(QObject *watched, QEvent *event);
    bool typed(QObject *watched, QKeyEvent *event, char c);
    bool erased(QObject *watched, QKeyEvent *event);
    void addAfterTyped(char c);
    void indentBrokenLine(const QByteArray &indentation);
    // After an edit at `editAt` of one of a pair's names (the text was
    // `sizeBefore` bytes long before it), the other is made the same.
    void renamePartner(const TagPair &before, qsizetype editAt, qsizetype sizeBefore);
    std::optional<TagPair> pairAround(qsizetype position, qsizetype reach) const;
    std::optional<BytePair> bracketsAround(qsizetype position, qsizetype reach) const;
    // Quick looks at a few bytes, before any reading of a window.
    char byteBefore(qsizetype position) const;
    bool inTag(qsizetype position) const;
    bool inTagName(qsizetype position) const;
    // The pair marked, found again after a caret move.
    void markPairAtCaret();
    QByteArray indentUnit() const;
    // The whole lines the selection touches, from the start of its first.
    TextRange selectedLines() const;

    Editor &editor_;
    TextDocument &document_;
    CompletionPopup *popup_;
    TypeOver typeOver_;
    // The two names of a tag pair, or two brackets, marked at the caret.
    using MarkedPair = std::pair<TextRange, TextRange>;
    std::optional<MarkedPair> marked_;
    // What the completion shown replaces when accepted.
    TextRange completing_;
    bool closingTags_ = true;
    bool indentingLines_ = true;
    // A key passed on to the view is under way: the filter lets it through.
    bool passing_ = false;
    // Set while the help itself edits, so that it does not help with that.
    bool editing_ = false;
    QString filePath_;
    mutable QByteArray indentUnit_;
};
