// The desktop's own dialogs behind the prompts: message boxes and the save
// dialog, answered by the test once they are up.
#include "prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Runs `answer` on the next modal dialog as soon as it shows.
void answerNextDialog(std::function<void(QWidget *)> answer)
{
    // A modal dialog holds its caller in an event loop of its own, so this must be called before
    // the code that opens the dialog. The timer ticks inside that loop, and it goes on polling
    // until a dialog is there.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            // Deletion is deferred, so the timer, and the lambda it holds, are still there while
            // the answer runs. Stopping it first keeps a second tick from answering again if the
            // answer lets events through.
            poll->deleteLater();
            poll->stop();
            answer(dialog);
        }
    });
    poll->start(10);
}

// Copied out while the box is up, because its labels are gone by the time the prompt returns.
// reasonFormat stays AutoText if the box has no informative label.
struct ShownText {
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QString reason;  // the informative text under it
    Qt::TextFormat reasonFormat = Qt::AutoText;
};

// Reads what the box shows and closes it the way Esc would.
std::function<void(QWidget *)> readAndClose(ShownText &shown)
{
    // Holds a reference, so the caller's ShownText must live until the box has closed. The callers
    // keep it in the scope that makes the blocking call.
    return [&shown](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        ASSERT_NE(box, nullptr);
        // The name Qt gives the label of a message box. Reading the label itself tests what is
        // displayed, with the format it is displayed in.
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        shown = {label->textFormat(), label->text(), box->informativeText(), Qt::AutoText};
        // Looked up without an assertion, as a box without a reason need not have this label.
        if (const auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            shown.reasonFormat = informative->textFormat();
        box->reject();
    };
}

TEST(DesktopPrompts, MessageBoxesShowFileNamesAsPlainText)
{
    // Names that hold tags or an entity. Taken as rich text, "<b>bold</b>.htm" would lose its tags
    // and the user would read the name of another file.
    for (const QString &name : {QStringLiteral("/site/a<b>c.htm"), QStringLiteral("/site/x&lt;y.htm"),
                                QStringLiteral("/site/<b>bold</b>.htm")}) {
        ShownText question;
        answerNextDialog(readAndClose(question));
        // Closing the box by reject has to count as Cancel, so dismissing the question neither
        // saves nor drops the changes.
        EXPECT_EQ(Prompts::instance().askSaveChanges(nullptr, name), SaveAnswer::Cancel);
        EXPECT_EQ(question.format, Qt::PlainText) << name.toStdString();
        EXPECT_EQ(question.text, QStringLiteral("Save changes to %1?").arg(name));

        ShownText error;
        answerNextDialog(readAndClose(error));
        Prompts::instance().showError(QStringLiteral("Cannot open file %1.").arg(name));
        EXPECT_EQ(error.format, Qt::PlainText) << name.toStdString();
        EXPECT_EQ(error.text, QStringLiteral("Cannot open file %1.").arg(name));
        // Called without a reason, the error must leave the informative text empty.
        EXPECT_TRUE(error.reason.isEmpty());
    }
}

// The system's reason goes under the message as the box's informative text,
// as plain text too; the message itself stays exactly as it was.
TEST(DesktopPrompts, ErrorBoxShowsTheReasonUnderTheMessage)
{
    // The second row has markup characters in the message and in the reason, so each label's
    // format matters.
    const struct {
        QString text, reason;
    } rows[] = {
        {QStringLiteral("Failed to Save Stream."), QStringLiteral("No space left on device")},
        {QStringLiteral("Cannot create file /site/a<b>c.htm."), QStringLiteral("Permission <denied>")},
    };
    for (const auto &row : rows) {
        ShownText shown;
        answerNextDialog(readAndClose(shown));
        Prompts::instance().showError(row.text, row.reason);
        EXPECT_EQ(shown.text, row.text);
        EXPECT_EQ(shown.format, Qt::PlainText);
        EXPECT_EQ(shown.reason, row.reason);
        EXPECT_EQ(shown.reasonFormat, Qt::PlainText);
    }
}

// However many documents a crash left, the question fits on the screen with
// its buttons, and every document can be scrolled to.
TEST(DesktopPrompts, RecoveryQuestionFitsOnTheScreenWithAnyNumberOfDocuments)
{
    // One document takes the singular wording. With 3000 a dialog that grew by a line for each
    // would be far taller than a screen.
    for (const int count : {1, 8, 9, 200, 3000}) {
        SCOPED_TRACE(count);
        QStringList documents;
        for (int i = 0; i < count; ++i)
            documents.append(QStringLiteral("/home/someone/sites/a-rather-long-folder-name/page-%1 <b>&amp;.htm").arg(i));
        // Filled while the dialog is up and compared after it has closed, when its widgets can no
        // longer be read.
        QStringList listed;
        QString question;
        answerNextDialog([&](QWidget *dialog) {
            // The available area leaves out panels and docks, and frameGeometry counts the
            // window's own frame, so the dialog must fit with both considered.
            const QRect screen = dialog->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(dialog->frameGeometry()))
                << dialog->frameGeometry().width() << 'x' << dialog->frameGeometry().height();
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
                // A button's position is relative to its parent, so it is mapped to the screen
                // before the comparison.
                EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                    << button->text().toStdString();
            }
            const auto *label = dialog->findChild<QLabel *>(QStringLiteral("question"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            question = label->text();
            const auto *list = dialog->findChild<QListWidget *>(QStringLiteral("documents"));
            ASSERT_NE(list, nullptr);
            // Goes through the list's items and not what is painted, so rows scrolled out of sight
            // are counted too.
            for (int row = 0; row < list->count(); ++row)
                listed.append(list->item(row)->text());
            // Return presses the default button, which the result below shows to be Recover.
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        EXPECT_EQ(Prompts::instance().askRecover(nullptr, documents), RecoverAnswer::Recover);
        EXPECT_EQ(listed, documents);
        EXPECT_EQ(question, count == 1 ? QStringLiteral("The program ended without saving this document. Recover its text?")
                                       : QStringLiteral("The program ended without saving these %1 documents. Recover "
                                                        "their text?").arg(count));
    }
}

TEST(DesktopPrompts, RecoveryQuestionAnswers)
{
    // Esc and closing the window both mean Later: leaving the question unanswered must not discard
    // a text.
    const struct {
        const char *name;
        std::function<void(QWidget *)> answer;
        RecoverAnswer expected;
    } rows[] = {
        {"Discard", [](QWidget *dialog) {
             // The button is found by its text, where '&' marks the shortcut letter.
             for (QPushButton *button : dialog->findChildren<QPushButton *>())
                 if (button->text() == QStringLiteral("&Discard"))
                     button->click();
         }, RecoverAnswer::Discard},
        {"Esc", [](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }, RecoverAnswer::Later},
        {"closed", [](QWidget *dialog) { dialog->close(); }, RecoverAnswer::Later},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        answerNextDialog(row.answer);
        EXPECT_EQ(Prompts::instance().askRecover(nullptr, {QStringLiteral("/site/page.htm")}), row.expected);
    }
}

TEST(DesktopPrompts, SaveDialogKeepsTheFilterLastChosenButNotOnCancel)
{
    QTemporaryDir dir;
    // One memory goes through the three calls, so each dialog shows what the one before left in
    // it.
    FileDialogMemory memory;
    const QString allFiles = QString::fromUtf16(kAllFilesFilter);
    const QString hypertext = QString::fromUtf16(kHypertextFilter);
    const auto choose = [](const QString &filter, bool accept, QString *shownFirst = nullptr) {
        // Captures by copy, because the handler runs after choose has returned. For shownFirst
        // that copies the pointer, so the text still reaches the caller's variable.
        return [=](QWidget *dialog) {
            auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
            ASSERT_NE(fileDialog, nullptr);
            // Read before the test picks a filter, since the pick would replace it.
            if (shownFirst)
                *shownFirst = fileDialog->selectedNameFilter();
            fileDialog->selectNameFilter(filter);
            // QFileDialog's accept is protected, so it is called by name through the meta-object.
            if (accept)
                QMetaObject::invokeMethod(fileDialog, "accept");
            else
                fileDialog->reject();
        };
    };

    QString shown;
    answerNextDialog(choose(allFiles, true, &shown));
    EXPECT_EQ(Prompts::instance().askSaveFile(nullptr, dir.filePath("page.htm"), memory), dir.filePath("page.htm"));
    // With nothing remembered yet, the dialog starts on the hypertext filter.
    EXPECT_EQ(shown, QStringLiteral("Hypertext Document"));
    EXPECT_EQ(memory.selectedFilter, allFiles);

    // Chosen, then cancelled: nothing is remembered.
    answerNextDialog(choose(hypertext, false, &shown));
    // This dialog picks the hypertext filter and is then cancelled, so the memory must still hold
    // "All files" from the first.
    EXPECT_EQ(Prompts::instance().askSaveFile(nullptr, dir.filePath("page.htm"), memory), std::nullopt);
    EXPECT_EQ(shown, QStringLiteral("All files"));
    EXPECT_EQ(memory.selectedFilter, allFiles);

    // A third dialog proves it from the outside: it opens on "All files", not on the filter picked
    // before the cancel.
    answerNextDialog(choose(allFiles, false, &shown));
    Prompts::instance().askSaveFile(nullptr, dir.filePath("page.htm"), memory);
    EXPECT_EQ(shown, QStringLiteral("All files"));
}

} // namespace
