/*
 * Runs a preview pane, supplied by a plugin, beside the editor in a splitter. Opening loads the
 * plugin, gives the pane callbacks through which it fetches the text and opens links, and starts
 * observing the document and the caret; closing undoes this. Two single-shot timers stand between
 * the editor and the pane: one gathers document changes into a refresh, the other waits for the
 * caret to rest before the pane shows the element there.
 */
#include "livepreview.h"

#include "application.h"
#include "caretelement.h"
#include "editor.h"
#include "livepreviewpane.h"
#include "messages.h"
#include "shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QSplitter>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

QString pluginOverride;

// The splitter's place, kept for the session: each pane opens where the last
// one was left.
QList<int> splitterSizes;

constexpr char kPluginFile[] = "orvane-livepreview.so";
constexpr char kEngineMissing[] =
    "The live preview cannot start: its web engine is not installed (package orvane-html-preview)";

// Loads the plugin on first need and keeps the factory for the rest of the run. A failed attempt
// is not remembered, so the next opening looks for the file again. Throws UserError when no
// candidate yields a factory; the reason is that of the last file tried, and empty when none
// existed.
LivePreviewFactory &factory()
{
    static QPluginLoader loader;
    static LivePreviewFactory *loaded = nullptr;
    if (loaded)
        return *loaded;
    QStringList candidates;
    // An override is the only candidate: the usual folders are not tried after it.
    if (!pluginOverride.isEmpty()) {
        candidates << pluginOverride;
    } else {
        const QDir programFolder(QCoreApplication::applicationDirPath());
        candidates << programFolder.filePath(QStringLiteral(ORVANE_PLUGIN_RELDIR "/") + QLatin1String(kPluginFile))
                   << programFolder.filePath(QStringLiteral("plugins/") + QLatin1String(kPluginFile));
    }
    QString reason;
    for (const QString &candidate : candidates) {
        if (!QFileInfo::exists(candidate))
            continue;
        loader.setFileName(candidate);
        if (auto *made = qobject_cast<LivePreviewFactory *>(loader.instance())) {
            loaded = made;
            return *loaded;
        }
        reason = loader.errorString();
        loader.unload();
    }
    throw UserError(QString::fromLatin1(kEngineMissing), reason);
}

} // namespace

LivePreview::LivePreview(TextDocument &document, Editor &editor, QSplitter &splitter,
                         std::function<QString()> documentPath, QObject *parent)
    : QObject(parent)
    , document_(document)
    , editor_(editor)
    , splitter_(splitter)
    , documentPath_(std::move(documentPath))
{
    updateTimer_ = new QTimer(this);
    updateTimer_->setSingleShot(true);
    connect(updateTimer_, &QTimer::timeout, this, [this] {
        waiting_.invalidate();
        if (pane_)
            pane_->refresh();
    });
    followTimer_ = new QTimer(this);
    followTimer_->setSingleShot(true);
    followTimer_->setInterval(150);
    connect(followTimer_, &QTimer::timeout, this, &LivePreview::followCaret);
}

LivePreview::~LivePreview()
{
    setOpen(false);
}

// Has no effect once a factory is loaded, since factory() then returns before reading the path.
void LivePreview::setPluginPath(const QString &path)
{
    pluginOverride = path;
}

// Milliseconds to wait after a change, longer for bigger texts: a text of exactly 1 MiB still gets
// 30, one of 3 MiB gets 300, and anything above 8 MiB gets 1000.
int LivePreview::updateDelay(qsizetype size)
{
    if (size <= qsizetype(1) << 20)
        return 30;
    if (size <= qsizetype(8) << 20)
        return 300;
    return 1000;
}

void LivePreview::setOpen(bool open)
{
    if (open == isOpen())
        return;
    if (!open) {
        // Read while the pane is still in the splitter, because deleting its widget takes its size
        // out of the list.
        splitterSizes = splitter_.sizes();
        document_.removeObserver(this);
        disconnect(&editor_, &Editor::selectionChanged, this, nullptr);
        updateTimer_->stop();
        followTimer_->stop();
        delete paneWidget_;
        paneWidget_ = nullptr;
        pane_ = nullptr;
        return;
    }
    PreviewHost host;
    host.page = [this] {
        const QByteArrayView text = document_.gatheredBytes();
        // The bytes are copied, so the page does not depend on the document's memory after the
        // call.
        return PreviewPage{text.toByteArray(),
                           document_.buffer().encoding() == Encoding::Utf8 ? QByteArrayLiteral("utf-8")
                                                                           : QByteArrayLiteral("windows-1252")};
    };
    // Copied rather than moved, as the preview may be opened again.
    host.documentPath = documentPath_;
    QWidget *window = editor_.window();
    // Told from inside the engine's own call: a failure is shown once that
    // call is over.
    host.openLink = [window](const QUrl &url) {
        if (url.isEmpty() || Shell::instance().openUrl(url, window))
            return;
        // The window is the timer's context, so the message is dropped if the window is destroyed
        // first. The address is captured by value because the callback outlives this call.
        QTimer::singleShot(0, window, [url] {
            guardedCall([&] { throw UserError(Messages::noBrowser(url.toDisplayString())); });
        });
    };
    // This can throw, so it comes before the observer and the caret signal are connected: a failed
    // opening leaves nothing to undo.
    pane_ = factory().createPane(std::move(host), &splitter_);
    paneWidget_ = pane_->widget();
    splitter_.addWidget(paneWidget_);
    // Saved sizes fit only a splitter with as many widgets as before. Otherwise, as on the
    // session's first opening, the width is halved: 1001 gives 500 and 501.
    if (splitterSizes.size() == splitter_.count()) {
        splitter_.setSizes(splitterSizes);
    } else {
        const int half = splitter_.width() / 2;
        splitter_.setSizes({half, splitter_.width() - half});
    }
    document_.addObserver(this);
    // Each caret move restarts the 150 ms, so the pane follows once the caret rests and not at
    // every key.
    connect(&editor_, &Editor::selectionChanged, this, [this] { followTimer_->start(); });
    followTimer_->start();
}

void LivePreview::aboutToChange(qsizetype, qsizetype)
{
}

void LivePreview::changed(const DocumentChange &)
{
    scheduleUpdate();
}

void LivePreview::reset()
{
    scheduleUpdate();
}

void LivePreview::scheduleUpdate()
{
    if (!pane_)
        return;
    const int delay = updateDelay(document_.buffer().size());
    if (!waiting_.isValid())
        waiting_.start();
    else if (waiting_.elapsed() + delay > std::max(4 * delay, kLongestWait))
        return;
    // Starting a running timer again puts it off, so changes in quick succession share one
    // refresh. At a delay of 1000 the limit above is at least 4000, so changes can go on
    // restarting it for at least 3000 ms.
    updateTimer_->start(delay);
}

void LivePreview::followCaret()
{
    // Finding the element takes the whole text, so above the limit the pane stops following the
    // caret, though it is still refreshed.
    if (!pane_ || document_.buffer().size() > kFollowLimit)
        return;
    if (const std::optional<ElementOrdinal> element = elementAtCaret(document_.gatheredBytes(), document_.caret()))
        pane_->showElement({element->name, element->ordinal});
}
