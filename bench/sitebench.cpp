// The site tools: start-up with a session of 10 documents beside the plain
// start-up (one new document), measured in turns in one run; and opening the
// folder pane on a folder of 100,000 files: the longest the frame goes
// without the event loop turning while the pane reads it, and until every
// entry is in; then, with that folder open, the same while another thread
// creates 10,000 more files among its files and removes them again, which
// the pane follows. Figures are medians; the machine is shared, so noisy.
//
//   orvane-sitebench [--rounds N] [--files N]
//
// Runs on the platform Qt is given (QT_QPA_PLATFORM); scripts/run-bench's
// Xvfb gives the real one.
#include "benchsupport.h"
#include "foldermodel.h"
#include "folderpane.h"
#include "scriptedprompts.h"
#include "session.h"
#include "sessionstart.h"
#include "sitemenu.h"
#include "tdocwindow.h"
#include "tmainframe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace {

// From the frame's creation to its first painted turn with its documents.
double startUp(const Session *session)
{
    QElapsedTimer clock;
    clock.start();
    auto frame = std::make_unique<TMainFrame>();
    frame->show();
    if (session)
        reopenSession(*frame, *session);
    else
        frame->createDocWindow();
    QCoreApplication::processEvents();
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return elapsed;
}

struct PaneFigures {
    double stall = 0;
    double full = 0;
};

PaneFigures openPane(const QString &folder, int files)
{
    TMainFrame frame;
    frame.show();
    QCoreApplication::processEvents();
    FolderPane *pane = frame.site()->folderPane();
    FolderModel *model = pane->model();
    EventLoopStalls meter;
    frame.site()->openFolder(folder);
    const QModelIndex root = pane->tree()->rootIndex();
    while (model->rowCount(root) < files && meter.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    PaneFigures figures;
    figures.full = double(meter.elapsed());
    // The view's layout of the new rows comes after them.
    const qint64 until = meter.elapsed() + 500;
    while (meter.elapsed() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    figures.stall = double(meter.stop());
    if (model->rowCount(root) < files)
        std::fprintf(stderr, "only %d of %d entries shown\n", model->rowCount(root), files);
    return figures;
}

struct FollowFigures {
    PaneFigures created;
    PaneFigures removed;
};

// Names among those of the folder (page-000000.html), so that the new rows
// come in as many runs as there are files.
QString followName(const QString &folder, int i)
{
    return folder + QStringLiteral("/page-%1-new.html").arg(i * 10, 6, 10, QChar(u'0'));
}

// From the first file made (or removed) until the pane shows them all.
PaneFigures follow(FolderModel &model, const QModelIndex &root, int expected, const std::function<void()> &change)
{
    EventLoopStalls meter;
    std::thread changer(change);
    while (model.rowCount(root) != expected && meter.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    PaneFigures figures;
    figures.full = double(meter.elapsed());
    const qint64 until = meter.elapsed() + 500;
    while (meter.elapsed() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    figures.stall = double(meter.stop());
    changer.join();
    if (model.rowCount(root) != expected)
        std::fprintf(stderr, "%d entries shown, not %d\n", model.rowCount(root), expected);
    return figures;
}

FollowFigures followChanges(const QString &folder, int files, int added)
{
    TMainFrame frame;
    frame.show();
    FolderPane *pane = frame.site()->folderPane();
    FolderModel *model = pane->model();
    frame.site()->openFolder(folder);
    const QModelIndex root = pane->tree()->rootIndex();
    while (model->rowCount(root) < files)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    FollowFigures figures;
    figures.created = follow(*model, root, files + added, [&] {
        for (int i = 0; i < added; ++i)
            QFile(followName(folder, i)).open(QIODevice::WriteOnly);
    });
    figures.removed = follow(*model, root, files, [&] {
        for (int i = 0; i < added; ++i)
            QFile::remove(followName(folder, i));
    });
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 5;
    int files = 100000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--files") == 0)
            files = std::atoi(argv[i + 1]);
    }
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QApplication app(argc, argv);
    ScriptedPrompts prompts;

    const QTemporaryDir site;
    QByteArray page;
    while (page.size() < 20 * 1024)
        page += "<p>The quick brown fox jumps over the <a href=\"lazy.html\">lazy dog</a>.</p>\n";
    Session session;
    for (int i = 0; i < 10; ++i) {
        const QString path = site.filePath(QStringLiteral("page-%1.html").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size())
            return 1;
        session.documents.push_back(SessionDocument{path, 5000, 0, WindowShow::Maximized, {}});
    }
    session.active = 9;

    startUp(nullptr);
    std::vector<double> plain, withSession;
    for (int round = 0; round < rounds; ++round) {
        plain.push_back(startUp(nullptr));
        withSession.push_back(startUp(&session));
    }
    std::printf("start-up, %d rounds side by side: one new document %.1f ms, a session of 10 documents of 20 KiB "
                "%.1f ms (medians)\n",
                rounds, median(plain), median(withSession));

    const QTemporaryDir big;
    for (int i = 0; i < files; ++i) {
        QFile file(big.filePath(QStringLiteral("page-%1.html").arg(i, 6, 10, QChar(u'0'))));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }
    std::vector<double> stalls, fulls;
    for (int round = 0; round < std::max(1, rounds / 2); ++round) {
        const PaneFigures figures = openPane(big.path(), files);
        stalls.push_back(figures.stall);
        fulls.push_back(figures.full);
    }
    std::printf("folder pane on %d files, %d rounds: all shown in %.0f ms, longest without an event-loop turn %.0f ms "
                "(medians)\n",
                files, int(stalls.size()), median(fulls), median(stalls));
    constexpr int kAdded = 10000;
    std::vector<double> createdStalls, createdFulls, removedStalls, removedFulls;
    for (int round = 0; round < std::max(1, rounds / 2); ++round) {
        const FollowFigures figures = followChanges(big.path(), files, kAdded);
        createdStalls.push_back(figures.created.stall);
        createdFulls.push_back(figures.created.full);
        removedStalls.push_back(figures.removed.stall);
        removedFulls.push_back(figures.removed.full);
    }
    std::printf("folder pane following %d files created among its %d, %d rounds: all shown in %.0f ms, longest "
                "without an event-loop turn %.0f ms; removed again: all gone in %.0f ms, longest %.0f ms (medians)\n",
                kAdded, files, int(createdStalls.size()), median(createdFulls), median(createdStalls),
                median(removedFulls), median(removedStalls));
    for (const QString &error : prompts.errors)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return 0;
}
