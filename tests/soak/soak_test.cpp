// A seeded random walk of user actions over the whole program, on the
// offscreen platform, with the program's promises checked after every step.
// ORVANE_SOAK_STEPS sets the length (1,000 by default); ORVANE_SOAK_SEED the
// seed. From 2,000 steps on, memory at the end is compared with memory after
// the first 1,000.
#include "clipboardstate.h"
#include "editor.h"
#include "editorprobe.h"
#include "previewfile.h"
#include "recordingshell.h"
#include "scriptedprintdialogs.h"
#include "scriptedprompts.h"
#include "tcolour.h"
#include "tdocwindow.h"
#include "testsupport.h"
#include "tmainframe.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count; GCC ships no header declaring it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Resident memory once the allocator has handed back what it keeps free, so
// the figure is what the program holds rather than how the heap is cut up.
long residentKilobytes()
{
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string key;
    // Reads the status text word by word, so the number taken is the one right after the VmRSS:
    // label, in kB. If the label is never found the result is 0.
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value)
            return value;
    }
    return 0;
}

// Heap the program holds live. AddressSanitizer's allocator neither gives
// memory back nor lets malloc_trim try, so its resident size shows the peak,
// not what is held: there the allocator itself is asked.
long heldKilobytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    // Large blocks are mapped on their own and counted in hblkhd, not in uordblks, so both are
    // added to get the whole of what is held.
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
#endif
}

// An unset variable, or one that does not parse as an int, gives the fallback. A plain 0 parses
// and is kept.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Keeps a model beside the program: baseline mirrors the open windows and onDisk the saved files.
// An action that opens, saves or closes must update the model in the same step, because
// checkPromises compares the two right after it.
class Soak : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The frame is a member, so it has already been constructed when this is set; only what
        // reads the variable later sees the test's folder.
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
        printDialogs.printAnswers.clear();
        colour = new TColour(&frame, [this](const QString &code) { frame.deliverColourCode(code); });
        frame.setColourMixer(colour);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        track(frame.createDocWindow());
    }
    void TearDown() override
    {
        // Members are destroyed only after TearDown, so the mixer goes while the frame its
        // callback uses still exists.
        delete colour;
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // Gives 0 to bound - 1. Every draw advances the one generator, so adding, removing or
    // reordering a call changes the rest of the walk for a given seed.
    int pick(int bound) { return int(random.bounded(bound)); }
    QString filePath(int n) const { return dir.filePath(QStringLiteral("page%1.htm").arg(n)); }
    TDocWindow *active() const { return frame.activeDocWindow(); }
    EditorView *view(TDocWindow *doc) const { return editorView(doc); }
    // Needed for each new window: one without an entry here makes the next checkPromises fail, as
    // the windows shown and the windows expected then differ.
    void track(TDocWindow *doc) { baseline[doc] = doc->editor()->bytes(); }

    struct Action {
        const char *name;
        int weight;
        // Adds a window, so the walk closes one instead when enough are open.
        bool opensWindow;
        // Gets the window that was active when the step began. The action may close it, so step
        // does not touch it afterwards.
        std::function<void(TDocWindow *doc)> run;
    };
    std::vector<Action> actionTable();
    void step();
    void checkPromises(const std::string &action);

    void typeSomething(TDocWindow *doc);
    void selectSomething(TDocWindow *doc);
    void openFile();
    void save(TDocWindow *doc, bool asNew);
    void close(TDocWindow *doc);
    void useColourMixer();
    void checkEditMenu(TDocWindow *doc);
    void checkToolbar();

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    // The shell and the print dialogs install themselves when constructed and uninstall when
    // destroyed. Declared before the frame, they are in place before it is built and outlive it.
    RecordingShell shell;
    ScriptedPrintDialogs printDialogs;
    TMainFrame frame;
    TColour *colour = nullptr;
    QRandomGenerator random{quint32(envInt("ORVANE_SOAK_SEED", 20261218))};

    std::map<TDocWindow *, QByteArray> baseline;  // bytes at the last open or save
    std::map<QString, QByteArray> onDisk;          // what each saved file must hold
    std::string lastAction;
    // The lambdas hold this fixture's address and run only from step, when every member is ready.
    const std::vector<Action> actions_ = actionTable();
};

void Soak::typeSomething(TDocWindow *doc)
{
    // Mixes markup signs with characters that take one, two and three bytes in UTF-8, so saving
    // and reopening meet more than plain ASCII.
    static const QString characters = QString::fromUtf8("abc <>/=\"#xyzé€α\u00a0");
    const int count = 1 + pick(6);
    for (int i = 0; i < count; ++i) {
        if (pick(8) == 0) {
            QTest::keyClick(view(doc), Qt::Key_Return);
            continue;
        }
        const QChar c = characters.at(pick(int(characters.size())));
        // The key event is built by hand because QTest's character clicks take a plain char, which
        // cannot carry a character such as the euro sign.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(view(doc), &press);
    }
}

void Soak::selectSomething(TDocWindow *doc)
{
    const qsizetype size = doc->editor()->text().size();
    // Both bounds are one larger than the last allowed value, so the end of the text can be
    // picked. With 10 characters and start 7, the length is 0 to 3; an empty text gives start 0
    // and length 0.
    const qsizetype start = size ? random.bounded(qint64(size + 1)) : 0;
    doc->editor()->select(start, random.bounded(qint64(size - start + 1)));
}

void Soak::openFile()
{
    const QString path = filePath(pick(6));
    // One time in five the dialog is answered with no path. Otherwise the path is one of six,
    // which may not have been saved yet, so opening a missing file is part of the walk.
    prompts.openAnswers.push_back(pick(5) == 0 ? std::nullopt : std::optional<QString>(path));
    const int before = int(frame.docWindows().size());
    const bool exists = QFile::exists(path);
    const int errors = int(prompts.errors.size());
    frame.findChild<QAction *>(QStringLiteral("Open1"))->trigger();
    // A larger window count is the sign that something opened; without it there is nothing to
    // track or compare.
    if (frame.docWindows().size() > before) {
        TDocWindow *doc = frame.docWindows().last();
        track(doc);
        if (exists) {
            EXPECT_EQ(doc->editor()->bytes(), onDisk.count(path) ? onDisk[path] : readBytes(path));
        } else {
            // A missing file must report exactly one error and still leave an unmodified window.
            EXPECT_EQ(int(prompts.errors.size()), errors + 1);
            EXPECT_FALSE(doc->editor()->isModified());
        }
    }
    // An answer no dialog took would otherwise be handed to a later one.
    prompts.openAnswers.clear();
}

void Soak::save(TDocWindow *doc, bool asNew)
{
    const bool named = doc->fileName() != QStringLiteral("Untitled");
    std::optional<QString> answer;
    if (pick(4) != 0)
        answer = filePath(pick(6));
    prompts.saveAnswers = {answer};
    // Another window may have saved the same file since: this save wins.
    prompts.saveAnywayAnswers = {SaveAnyway::Yes};
    // Taken before the save, so that the file is compared with what the editor held when the user
    // asked for it.
    const QByteArray text = doc->editor()->bytes();
    if (asNew)
        doc->findChild<QAction *>(QStringLiteral("Saveas1"))->trigger();
    else
        QTest::keyClick(view(doc), Qt::Key_S, Qt::ControlModifier);
    const bool asked = asNew || !named;
    // A named document saved with the shortcut asks for no name and must be written. Save as, or a
    // first save, is written only if the dialog gave a path.
    if (!asked || answer) {
        // Read after the save, because a first save or Save as has just changed the name.
        const QString path = doc->fileName();
        onDisk[path] = text;
        baseline[doc] = text;
        EXPECT_FALSE(doc->editor()->isModified());
    }
    prompts.saveAnswers.clear();
    prompts.saveAnywayAnswers.clear();
}

void Soak::close(TDocWindow *doc)
{
    // All answers are scripted and the outcome worked out before closing, since the window may be
    // gone afterwards and cannot be asked.
    const SaveAnswer answer = std::array{SaveAnswer::Yes, SaveAnswer::No, SaveAnswer::Cancel}[pick(3)];
    const std::optional<QString> saveAs = pick(3) == 0 ? std::nullopt : std::optional<QString>(filePath(pick(6)));
    prompts.saveChangesAnswers = {answer};
    prompts.saveAnswers = {saveAs};
    prompts.saveAnywayAnswers = {SaveAnyway::Yes};
    const bool modified = doc->editor()->isModified();
    const bool named = doc->fileName() != QStringLiteral("Untitled");
    const QByteArray text = doc->editor()->bytes();

    // An unmodified window closes without a question, and No discards the changes. Yes closes only
    // if there is a name to save under, its own or one from the dialog; Cancel, or Yes with the
    // save dialog cancelled, keeps the window open.
    bool closes = !modified || answer == SaveAnswer::No;
    if (modified && answer == SaveAnswer::Yes && (named || saveAs)) {
        closes = true;
        onDisk[named ? doc->fileName() : *saveAs] = text;
    }
    if (pick(2) == 0)
        doc->Close1Click();
    else
        QTest::keyClick(view(doc), Qt::Key_F4, Qt::ControlModifier);
    // Windows deleted through deleteLater go now instead of lingering into later steps. From here
    // doc is only compared as an address unless the window stayed open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(!frame.docWindows().contains(doc), closes);
    // A stale entry would be dereferenced by later checks, and a new window could be given the
    // same address.
    if (closes)
        baseline.erase(doc);
    prompts.saveChangesAnswers.clear();
    prompts.saveAnswers.clear();
    prompts.saveAnywayAnswers.clear();
}

void Soak::useColourMixer()
{
    frame.showColourMixer();
    const char *sliders[] = {"R1", "G1", "B1", "W1"};
    const char *fields[] = {"R2", "G2", "B2", "W2"};
    switch (pick(4)) {
    case 0:
        colour->findChild<QSlider *>(QString::fromLatin1(sliders[pick(4)]))->setValue(pick(256));
        break;
    case 1: {
        auto *field = colour->findChild<QLineEdit *>(QString::fromLatin1(fields[pick(4)]));
        field->selectAll();
        // Types -50 to 349, so values on both sides of the 0 to 255 range are tried; the sliders
        // are checked below whatever was typed.
        QTest::keyClicks(field, QString::number(pick(400) - 50));
        break;
    }
    case 2: {
        QWidget *grid = colour->findChild<QWidget *>(QStringLiteral("Grid1"));
        QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(5 + pick(90), 5 + pick(90)));
        break;
    }
    default:
        colour->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        // The colour code stays on the clipboard, so a later paste in the walk can insert it.
        EXPECT_TRUE(QApplication::clipboard()->text().startsWith(u'#'));
        break;
    }
    for (const char *name : sliders) {
        const int value = colour->findChild<QSlider *>(QString::fromLatin1(name))->value();
        EXPECT_TRUE(value >= 0 && value <= 255) << name;
    }
}

void Soak::checkEditMenu(TDocWindow *doc)
{
    // Emitted by hand so that the menu updates its items as if opened, without a popup on screen.
    Q_EMIT doc->findChild<QMenu *>(QStringLiteral("Edit1"))->aboutToShow();
    const bool selection = doc->editor()->selectionLength() > 0;
    const bool pasteable = ClipboardState::instance().hasText();
    for (const char *name : {"Cut1", "Copy1", "Delete1", "Cut2", "Copy2"})
        EXPECT_EQ(doc->findChild<QAction *>(QString::fromLatin1(name))->isEnabled(), selection) << name;
    for (const char *name : {"Paste1", "Paste2"})
        EXPECT_EQ(doc->findChild<QAction *>(QString::fromLatin1(name))->isEnabled(), pasteable) << name;
    EXPECT_TRUE(doc->findChild<QAction *>(QStringLiteral("Selectall1"))->isEnabled());
    EXPECT_TRUE(doc->findChild<QAction *>(QStringLiteral("Delete2"))->isEnabled());
}

void Soak::checkToolbar()
{
    for (TDocWindow *doc : frame.docWindows()) {
        auto *timer = doc->findChild<QTimer *>(QStringLiteral("Timer1"));
        // The buttons are compared only once the timer has stopped; until then they may still show
        // the state before the last change.
        ASSERT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }));
        const bool selection = doc->editor()->selectionLength() > 0;
        for (const char *name : {"Cut3", "Copy3", "Delete3"})
            EXPECT_EQ(doc->findChild<QToolButton *>(QString::fromLatin1(name))->isEnabled(), selection) << name;
        EXPECT_EQ(doc->findChild<QToolButton *>(QStringLiteral("Paste3"))->isEnabled(), ClipboardState::instance().hasText());
    }
}

void Soak::step()
{
    if (frame.docWindows().isEmpty()) {
        lastAction = "new";
        frame.New1Click();
        track(active());
        return;
    }
    TDocWindow *doc = active();
    ASSERT_NE(doc, nullptr);
    view(doc)->setFocus();
    // Like a user, keep a handful of windows open rather than hundreds.
    const std::vector<Action> &table = actions_;
    // The weights add up to 20, so the roll is 0 to 19. A roll of 5 passes type (weight 4),
    // leaving 1, which is below select's 2 and picks it. The roll is below the sum, so the loop
    // stops before the table ends.
    int roll = pick(std::accumulate(table.cbegin(), table.cend(), 0, [](int sum, const Action &a) { return sum + a.weight; }));
    auto action = table.cbegin();
    for (; roll >= action->weight; ++action)
        roll -= action->weight;
    // With six windows open, new and open turn into close. That close may itself be cancelled,
    // which leaves the count as it was.
    if (action->opensWindow && frame.docWindows().size() >= 6)
        action = std::find_if(table.cbegin(), table.cend(), [](const Action &a) { return a.name == std::string("close"); });
    // Set before the action runs, so a failure inside it is reported under the right name.
    lastAction = action->name;
    action->run(doc);
}

// What the walk does, each as often as its weight says among the rest.
std::vector<Soak::Action> Soak::actionTable()
{
    return {
        {"type", 4, false, [this](TDocWindow *doc) { typeSomething(doc); }},
        {"select", 2, false, [this](TDocWindow *doc) { selectSomething(doc); }},
        {"cut", 1, false, [this](TDocWindow *doc) { QTest::keyClick(view(doc), Qt::Key_X, Qt::ControlModifier); }},
        {"copy", 1, false,
         [](TDocWindow *doc) {
             doc->findChild<QToolButton *>(QStringLiteral("Copy3"))->click();
             doc->Copy1Click();
         }},
        {"paste", 1, false, [this](TDocWindow *doc) { QTest::keyClick(view(doc), Qt::Key_V, Qt::ControlModifier); }},
        {"delete", 1, false, [](TDocWindow *doc) { doc->findChild<QAction *>(QStringLiteral("Delete2"))->trigger(); }},
        {"select all", 1, false, [this](TDocWindow *doc) { QTest::keyClick(view(doc), Qt::Key_A, Qt::ControlModifier); }},
        {"word wrap or size", 1, false,
         [this](TDocWindow *doc) {
             doc->findChild<QAction *>(QString::fromLatin1(std::array{"Wordwrap1", "Is1", "Ds1"}[pick(3)]))->trigger();
         }},
        {"new", 1, true,
         [this](TDocWindow *doc) {
             QTest::keyClick(view(doc), Qt::Key_N, Qt::ControlModifier);
             // Relies on the new window having become the active one.
             track(active());
         }},
        {"open", 1, true, [this](TDocWindow *) { openFile(); }},
        {"save", 1, false, [this](TDocWindow *doc) { save(doc, false); }},
        {"save as", 1, false, [this](TDocWindow *doc) { save(doc, true); }},
        {"close", 1, false, [this](TDocWindow *doc) { close(doc); }},
        {"colours", 1, false, [this](TDocWindow *) { useColourMixer(); }},
        {"preview", 1, false,
         [this](TDocWindow *doc) {
             // A named document's preview also names its folder.
             const bool named = doc->fileName() != QStringLiteral("Untitled");
             // Worked out before the click from the same text and name, so the file written can be
             // compared byte for byte.
             const QByteArray text = previewCopy(doc->editor()->bytes(), named ? doc->fileName() : QString());
             doc->findChild<QToolButton *>(QStringLiteral("SpeedButton8"))->click();
             EXPECT_EQ(shell.urls(), QList<QUrl>{QUrl::fromLocalFile(previewFilePath())});
             EXPECT_EQ(readBytes(previewFilePath()), text);
             // Forgotten once checked, so the walk's memory is the program's own.
             shell.requests.clear();
         }},
        {"next window", 1, false, [this](TDocWindow *doc) { QTest::keyClick(view(doc), Qt::Key_F6, Qt::ControlModifier); }},
    };
}

void Soak::checkPromises(const std::string &action)
{
    SCOPED_TRACE(action);
    const QList<TDocWindow *> windows = frame.docWindows();
    const std::set<TDocWindow *> shown(windows.cbegin(), windows.cend());
    std::set<TDocWindow *> expected;
    for (const auto &entry : baseline)
        expected.insert(entry.first);
    // Has to come first and be fatal: the loops below call into the windows in baseline, which is
    // only valid if each one is still open.
    ASSERT_EQ(shown, expected);
    // Every saved file is read again after every step, so a write to the wrong file shows at the
    // step that made it.
    for (const auto &[path, bytes] : onDisk)
        ASSERT_EQ(readBytes(path), bytes) << path.toStdString();
    for (const auto &[doc, bytes] : baseline) {
        // Edits back to the saved text may leave the flag set (it follows the
        // undo history); a text that differs is always marked modified.
        if (doc->editor()->bytes() != bytes) {
            ASSERT_TRUE(doc->editor()->isModified());
        }
    }
    if (TDocWindow *doc = active())
        checkEditMenu(doc);
    // Only opening may report an error, as the path can be missing. The list is cleared so that
    // one step's errors are not blamed on the next.
    EXPECT_TRUE(prompts.errors.isEmpty() || lastAction == "open") << prompts.errors.join(u'|').toStdString();
    prompts.errors.clear();
}

TEST_F(Soak, RandomWalkKeepsEveryPromise)
{
    const int steps = envInt("ORVANE_SOAK_STEPS", 1000);
    long afterThousand = 0;
    long heldAfterThousand = 0;
    for (int i = 1; i <= steps; ++i) {
        step();
        // A fatal assertion only returns from step, so the walk has to stop itself before checking
        // a state already known to be wrong.
        if (HasFatalFailure() || HasFailure()) {
            ADD_FAILURE() << "step " << i << ": " << lastAction;
            return;
        }
        checkPromises("step " + std::to_string(i) + ": " + lastAction);
        if (HasFailure())
            return;
        if (i % 50 == 0)
            checkToolbar();
        if (i == 1000) {
            afterThousand = residentKilobytes();
            heldAfterThousand = heldKilobytes();
        }
    }
    for (TDocWindow *doc : frame.docWindows()) {
        // Clearing the flag lets each window close without a save question, for which no answer is
        // scripted here.
        doc->editor()->setModified(false);
        doc->Close1Click();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const long atEnd = residentKilobytes();
    const long heldAtEnd = heldKilobytes();
    std::printf("soak: %d steps, %zu files saved; after 1,000 steps resident %ld kB, heap held %ld kB;"
                " at the end resident %ld kB, heap held %ld kB\n",
                steps, onDisk.size(), afterThousand, heldAfterThousand, atEnd, heldAtEnd);
    // Shorter walks only print their figures. Growth of a tenth is allowed: 50,000 kB after 1,000
    // steps permits 55,000 kB at the end.
    if (steps >= 2000) {
        EXPECT_LE(heldAtEnd, heldAfterThousand * 11 / 10);
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_LE(atEnd, afterThousand * 11 / 10);
#endif
    }
}

} // namespace
