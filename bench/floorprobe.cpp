// The floor bench/compare holds the editor against: a window that does only
// what any editor of a file must, timed through X exactly as the editors are.
//
//   orvane-floorprobe [FILE]
//
// The file is mapped, never read in full: no line index, no copy. A row is a
// line, or a piece of at most one screen width of a longer one; the rows on
// screen are shaped once (QTextLayout, in the editor's font, coloured by a
// small per-row HTML scan in the editor's colours) and kept as glyph runs of
// one colour each, which a paint hands to the painter as they are. A typed key
// changes one row in memory and repaints that row alone. After each paint
// the next screen and the file's last screen are shaped while idle, so Page
// Down and Ctrl+End paint rows already shaped; Ctrl+Home finds the top rows
// kept. A scroll-bar step maps the thumb to a byte offset and shapes the rows
// found there, the least a jump to unseen text can cost. The caret does not
// blink: an idle floor repaints nothing.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QGlyphRun>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The editor's light colours for markup, attribute names and values,
// comments and character references.
constexpr QRgb kMarkup = 0x1a4fa0;
constexpr QRgb kAttributeName = 0x9c4a16;
constexpr QRgb kAttributeValue = 0x0a7336;
constexpr QRgb kComment = 0x6a6f76;
constexpr QRgb kReference = 0xb3261e;
constexpr int kScrollSteps = 1 << 20;
constexpr int kMargin = 2;
// Shaped rows kept before the cache is emptied of all but the screen.
constexpr int kMaxShaped = 4096;

// A row shaped: its layout, for caret positions, and its glyphs by colour.
struct Shaped {
    QTextLayout layout;
    std::vector<std::pair<QGlyphRun, QColor>> runs;
};

struct Row {
    qint64 start = 0;
    qint64 end = 0;  // before the line break
    qint64 next = 0; // the next row's start
};

// Colour runs of one row, scanned from the row's start alone: a floor pays
// for colours on screen, not for a lexer's state across the document.
QList<QTextLayout::FormatRange> colourRuns(const QString &text)
{
    QList<QTextLayout::FormatRange> runs;
    auto add = [&runs](int from, int to, QRgb colour) {
        if (to <= from)
            return;
        if (!runs.isEmpty() && runs.back().start + runs.back().length == from &&
            runs.back().format.foreground().color().rgb() == QColor(colour).rgb()) {
            runs.back().length += to - from;
            return;
        }
        QTextCharFormat format;
        format.setForeground(QColor(colour));
        runs.append({from, to - from, format});
    };
    const int length = int(text.size());
    int i = 0;
    while (i < length) {
        const QChar c = text[i];
        if (c == u'<' && text.mid(i, 4) == QLatin1String("<!--")) {
            const int close = int(text.indexOf(QLatin1String("-->"), i + 4));
            const int to = close < 0 ? length : close + 3;
            add(i, to, kComment);
            i = to;
        } else if (c == u'<') {
            int j = i + 1;
            while (j < length && text[j] != u' ' && text[j] != u'>')
                ++j;
            add(i, j, kMarkup);
            while (j < length && text[j] != u'>') {
                const int from = j;
                if (text[j] == u'"' || text[j] == u'\'') {
                    const int close = int(text.indexOf(text[j], j + 1));
                    j = close < 0 ? length : close + 1;
                    add(from, j, kAttributeValue);
                } else {
                    while (j < length && text[j] != u'=' && text[j] != u'>' && text[j] != u'"' && text[j] != u'\'')
                        ++j;
                    add(from, j, kAttributeName);
                    if (j < length && text[j] == u'=') {
                        add(j, j + 1, kMarkup);
                        ++j;
                    }
                }
            }
            if (j < length) {
                add(j, j + 1, kMarkup);
                ++j;
            }
            i = j;
        } else if (c == u'&') {
            const int close = int(text.indexOf(u';', i));
            const int to = close < 0 || close - i > 32 ? i + 1 : close + 1;
            add(i, to, kReference);
            i = to;
        } else {
            ++i;
        }
    }
    return runs;
}

class FloorView : public QAbstractScrollArea {
public:
    explicit FloorView(const QString &path)
    {
        file_.setFileName(path);
        if (!path.isEmpty() && file_.open(QIODevice::ReadOnly) && file_.size() > 0) {
            data_ = reinterpret_cast<const char *>(file_.map(0, file_.size()));
            if (data_)
                size_ = file_.size();
        }
        // The editor's font: the window's, which the editor takes over.
        setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
        const QFontMetricsF metrics(font());
        rowHeight_ = int(metrics.lineSpacing() + 0.5);
        averageWidth_ = std::max(1.0, metrics.averageCharWidth());
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        verticalScrollBar()->setRange(0, kScrollSteps);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            if (!settingBar_)
                setTop(rowStartAt(qint64(double(value) / kScrollSteps * double(size_))));
        });
        viewport()->setCursor(Qt::IBeamCursor);
        prefetch_.setSingleShot(true);
        prefetch_.setInterval(0);
        connect(&prefetch_, &QTimer::timeout, this, &FloorView::shapeAhead);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        const int chars = int((viewport()->width() - 2 * kMargin) / averageWidth_);
        if (chars > 0 && chars != rowChars_) {
            rowChars_ = std::max(80, chars);
            shaped_.clear();
            top_ = rowStartAt(top_);
        }
        verticalScrollBar()->setPageStep(size_ > 0 ? int(std::min<double>(kScrollSteps, double(screenRows()) * 80 * kScrollSteps / double(size_)) + 1)
                                                   : kScrollSteps);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(viewport());
        const QRect dirty = event->rect();
        qint64 at = top_;
        for (int index = 0, y = 0; index < screenRows(); ++index, y += rowHeight_) {
            const Row row = rowFrom(at);
            if (QRect(0, y, viewport()->width(), rowHeight_).intersects(dirty)) {
                const Shaped &shape = shaped(row);
                for (const auto &[glyphs, colour] : shape.runs) {
                    painter.setPen(colour);
                    painter.drawGlyphRun(QPointF(kMargin, y), glyphs);
                }
                if (row.start == caretRow_)
                    painter.fillRect(QRectF(kMargin + shape.layout.lineAt(0).cursorToX(caretColumn_), y, 1, rowHeight_),
                                     Qt::black);
            }
            if (row.next == at)
                break;
            at = row.next;
        }
        prefetch_.start();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const bool control = event->modifiers() & Qt::ControlModifier;
        if (control && event->key() == Qt::Key_End) {
            const qint64 last = rowStartAt(size_);
            caretRow_ = last;
            caretColumn_ = int(textOf(rowFrom(last)).size());
            setTop(lastScreenTop());
        } else if (control && event->key() == Qt::Key_Home) {
            caretRow_ = 0;
            caretColumn_ = 0;
            setTop(0);
        } else if (event->key() == Qt::Key_PageDown) {
            const qint64 next = screenAfter(top_);
            caretRow_ = next;
            caretColumn_ = 0;
            setTop(std::min(next, lastScreenTop()));
        } else if (event->key() == Qt::Key_PageUp) {
            qint64 at = top_;
            for (int i = 0; i < wholeRows() && at > 0; ++i)
                at = rowBefore(at);
            caretRow_ = at;
            caretColumn_ = 0;
            setTop(at);
        } else if (!event->text().isEmpty() && event->text().front().isPrint() && !control) {
            type(event->text());
        } else {
            QAbstractScrollArea::keyPressEvent(event);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        qint64 at = top_;
        for (int y = rowHeight_; y <= event->position().y() && rowFrom(at).next != at; y += rowHeight_)
            at = rowFrom(at).next;
        const Row row = rowFrom(at);
        const int oldY = caretY();
        caretRow_ = row.start;
        caretColumn_ = shaped(row).layout.lineAt(0).xToCursor(event->position().x() - kMargin);
        viewport()->update(QRect(0, oldY, viewport()->width(), rowHeight_));
        viewport()->update(QRect(0, caretY(), viewport()->width(), rowHeight_));
    }

private:
    // Rows painted, the last perhaps in part; and rows wholly on screen.
    int screenRows() const { return viewport()->height() / rowHeight_ + 1; }
    int wholeRows() const { return std::max(1, viewport()->height() / rowHeight_); }

    QString textOf(const Row &row) const
    {
        const auto edited = edits_.constFind(row.start);
        if (edited != edits_.cend())
            return *edited;
        return QString::fromLatin1(data_ + row.start, row.end - row.start);
    }

    // The row starting at `start`, a row start: its line break found within
    // one row's width at most.
    Row rowFrom(qint64 start) const
    {
        Row row{start, start, start};
        if (start >= size_)
            return row;
        const qint64 limit = std::min<qint64>(size_ - start, rowChars_);
        const auto *found = static_cast<const char *>(std::memchr(data_ + start, '\n', std::size_t(limit)));
        if (found) {
            row.next = found - data_ + 1;
            row.end = found - data_;
            if (row.end > start && data_[row.end - 1] == '\r')
                --row.end;
        } else {
            row.end = row.next = start + limit;
        }
        return row;
    }

    qint64 lineStart(qint64 at) const
    {
        if (at <= 0)
            return 0;
        const auto *found = static_cast<const char *>(memrchr(data_, '\n', std::size_t(at)));
        return found ? found - data_ + 1 : 0;
    }

    // The start of the row holding the byte at `at`.
    qint64 rowStartAt(qint64 at) const
    {
        at = std::clamp<qint64>(at, 0, size_);
        const qint64 line = lineStart(at);
        return line + (at - line) / rowChars_ * rowChars_;
    }

    qint64 rowBefore(qint64 start) const
    {
        if (start <= 0)
            return 0;
        if (data_[start - 1] != '\n')
            return start - rowChars_;
        return rowStartAt(start - 1);
    }

    qint64 screenAfter(qint64 top) const
    {
        qint64 at = top;
        for (int i = 0; i < wholeRows(); ++i) {
            const qint64 next = rowFrom(at).next;
            if (next == at)
                break;
            at = next;
        }
        return at;
    }

    qint64 lastScreenTop() const
    {
        qint64 at = rowStartAt(size_);
        for (int i = 1; i < wholeRows() && at > 0; ++i)
            at = rowBefore(at);
        return at;
    }

    const Shaped &shaped(const Row &row)
    {
        auto &slot = shaped_[row.start];
        if (!slot) {
            slot = std::make_unique<Shaped>();
            QTextLayout &layout = slot->layout;
            layout.setText(textOf(row));
            layout.setFont(font());
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            layout.createLine().setPosition(QPointF(0, 0));
            layout.endLayout();
            int at = 0;
            auto add = [&](int from, int to, const QColor &colour) {
                if (to > from) {
                    for (const QGlyphRun &glyphs : layout.glyphRuns(from, to - from))
                        slot->runs.emplace_back(glyphs, colour);
                }
            };
            for (const QTextLayout::FormatRange &run : colourRuns(layout.text())) {
                add(at, run.start, palette().color(QPalette::Text));
                add(run.start, run.start + run.length, run.format.foreground().color());
                at = run.start + run.length;
            }
            add(at, int(layout.text().size()), palette().color(QPalette::Text));
        }
        return *slot;
    }

    void shapeScreen(qint64 top)
    {
        qint64 at = top;
        for (int i = 0; i < screenRows(); ++i) {
            const Row row = rowFrom(at);
            shaped(row);
            if (row.next == at)
                break;
            at = row.next;
        }
    }

    void shapeAhead()
    {
        if (int(shaped_.size()) > kMaxShaped)
            shaped_.clear();
        shapeScreen(screenAfter(top_));
        shapeScreen(lastScreenTop());
    }

    void setTop(qint64 top)
    {
        top_ = top;
        settingBar_ = true;
        verticalScrollBar()->setValue(size_ > 0 ? int(double(top) / double(size_) * kScrollSteps) : 0);
        settingBar_ = false;
        viewport()->update();
    }

    int caretY() const
    {
        qint64 at = top_;
        for (int index = 0; index < screenRows(); ++index) {
            if (at == caretRow_)
                return index * rowHeight_;
            const qint64 next = rowFrom(at).next;
            if (next == at)
                break;
            at = next;
        }
        return -rowHeight_;
    }

    void type(const QString &text)
    {
        const Row row = rowFrom(caretRow_);
        QString changed = textOf(row);
        caretColumn_ = std::clamp(caretColumn_, 0, int(changed.size()));
        changed.insert(caretColumn_, text);
        caretColumn_ += int(text.size());
        edits_.insert(row.start, changed);
        shaped_.erase(row.start);
        viewport()->update(QRect(0, caretY(), viewport()->width(), rowHeight_));
    }

    QFile file_;
    const char *data_ = nullptr;
    qint64 size_ = 0;
    int rowHeight_ = 1;
    double averageWidth_ = 1;
    int rowChars_ = 80;
    qint64 top_ = 0;
    qint64 caretRow_ = 0;
    int caretColumn_ = 0;
    bool settingBar_ = false;
    QHash<qint64, QString> edits_;
    std::unordered_map<qint64, std::unique_ptr<Shaped>> shaped_;
    QTimer prefetch_;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    FloorView view(arguments.size() > 1 ? arguments.at(1) : QString());
    view.setWindowTitle(QStringLiteral("floor probe"));
    view.resize(1200, 900);
    view.show();
    return QApplication::exec();
}
