#pragma once

#include "documenttext.h"
#include "htmllexer.h"
#include "encodingadvice.h"
#include "textfile.h"
#include "textreplace.h"
#include "menurequest.h"
#include "textsearch.h"
#include "wrap.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class EditorView;
class PaintProvider;
class TextDocument;
struct ViewMetrics;

// Where the caret is, counted from 1: its file line, and its column in
// characters of the shown text.
struct CaretPlace {
    qsizetype line = 1;
    qsizetype column = 1;
};

// The editor control of a document window, over the window's TextDocument,
// which must outlive it. The window reaches the text only through this
// interface: bytes in and out, caret and selection, the clipboard
// operations, font size, word wrap and change signals; what is inside may
// change without the window noticing. The window's bars observe the
// document themselves and ask the control only for what it alone can do.
class Editor : public QWidget {
    Q_OBJECT
public:
    explicit Editor(TextDocument &document, QWidget *parent = nullptr);

    // Replaces the whole text with the document these bytes hold, read in
    // `encoding` when one is given, else in the one they declare or that
    // fits them; it is kept for saving. The modified flag is cleared.
    void setBytes(QByteArray bytes, QByteArrayView encoding = {});
    // The text as the file's bytes, line breaks as the file had them (LF) or
    // as CR LF.
    QByteArray bytes() const;
    // The same bytes for a save, handed out in pieces: valid until the text
    // changes.
    SaveSource fileContent() const;
    Encoding encoding() const;
    // The encoding the file is read and saved in, and why it is not the one
    // declared or chosen (empty when it is).
    QByteArray fileEncoding() const;
    QString encodingNote() const;
    EncodingSource encodingSource() const;
    // The line breaks a save writes; set, the document is modified.
    LineBreaks lineBreaks() const;
    void setLineBreaks(LineBreaks breaks);
    // What the status bar says of the encoding, and the fix it offers,
    // which `applyEncodingFix` makes as one undo step.
    EncodingAdvice encodingAdvice() const;
    void applyEncodingFix();
    // The text as shown, line breaks as '\n'.
    QString text() const;

    bool isModified() const;
    void setModified(bool modified);

    void moveCaretToStart();
    void moveCaretToEnd();
    // Caret and selection in characters of the shown text.
    qsizetype selectionStart() const;
    qsizetype selectionLength() const;
    bool hasSelection() const;
    void select(qsizetype start, qsizetype length);
    // From the line index and the buffer's counts, without reading the line.
    CaretPlace caretPlace() const;
    // Where the view is scrolled to, in characters of the shown text: the
    // first one of its top row. Setting it puts the row holding that
    // character at the top, as far as the end of the text allows.
    qsizetype topCharacter() const;
    void scrollToCharacter(qsizetype character);

    // The clipboard operations on plain text; each does nothing when there is
    // nothing to act on.
    void cut();
    void copy();
    void paste();
    void deleteSelection();
    void selectAll();
    // Each takes back or makes again one edit; nothing while a replace-all
    // is under way.
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;

    void setWordWrap(Wrap wrap);
    Wrap wordWrap() const;
    // The font shown: `points` as asked, but at least 1 and at most a size
    // that still lays out quickly.
    void setPointSize(int points);
    QFont textFont() const;
    void setSyntaxColours(bool on);
    bool syntaxColours() const;
    void setLineNumbers(bool on);
    bool lineNumbers() const;

    // For the bars, in byte offsets of the document: selects from `anchor`
    // to `caret` and scrolls the caret into view; or puts the caret at
    // `position` with its row in the middle of the view.
    void selectBytes(qsizetype anchor, qsizetype caret);
    void centerOn(qsizetype position);
    // The HTML lexer's state at `position`, if it is known or a bounded scan
    // finds it; else a scan toward it starts and nothing is given now.
    std::optional<HtmlLexState> lexStateAt(qsizetype position) const;
    // Where the caret is drawn, in global coordinates.
    QRect caretRect() const;
    // The position of the text drawn at a point of the screen; nothing
    // where no text is drawn (past a line's end, below the last line).
    std::optional<qsizetype> positionUnder(QPoint globalPoint) const;
    // How the text is shown, the marks' colours among it.
    const ViewMetrics &viewMetrics() const;
    // What draws marks over the text; the control does not own it.
    void addPaintProvider(const PaintProvider *provider);
    void removePaintProvider(const PaintProvider *provider);
    // What a provider marks changed: the text is painted again.
    void repaintText();
    // Replace-all, with the view kept on the text it showed
    // (EditorView::replaceMatches and beginReplacing).
    qsizetype replaceMatches(const TextSearch &search, const std::vector<TextMatch> &matches,
                             const QString &replacement);
    void beginReplacing(std::shared_ptr<const ReplacedMatches> matches);
    bool continueReplacing(qsizetype span);
    void cancelReplacing();
    // `filter` sees the keys pressed in the text before the control does.
    void watchKeys(QObject *filter);
    void unwatchKeys(QObject *filter);
    // `filter` sees the tool-tip events of the text.
    void watchToolTips(QObject *filter);

    // The widget inside that takes the keys and draws the text: for tests and
    // benchmarks that drive it as a user would.
    EditorView *view() const { return view_; }

Q_SIGNALS:
    void modificationChanged(bool modified);
    // The selection or the text changed: what the toolbar shows may change.
    void selectionChanged();
    // The user asked for the context menu at `globalPos`.
    void contextMenuRequested(const QPoint &globalPos, MenuRequest request);

private:
    TextDocument &document_;
    EditorView *view_;
    mutable EncodingAdviser adviser_;
};
