// The desktop's own dialogs behind the prompts: message boxes and the save
// dialog, answered by the test once they are up.
#include "prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Runs `answer` on the next modal dialog as soon as it shows.
void answerNextDialog(std::function<void(QWidget *)> answer)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            poll->deleteLater();
            poll->stop();
            answer(dialog);
        }
    });
    poll->start(10);
}

struct ShownText {
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QString reason;  // the informative text under it
    Qt::TextFormat reasonFormat = Qt::AutoText;
};

// Reads what the box shows and closes it the way Esc would.
std::function<void(QWidget *)> readAndClose(ShownText &shown)
{
    return [&shown](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        ASSERT_NE(box, nullptr);
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        shown = {label->textFormat(), label->text(), box->informativeText(), Qt::AutoText};
        if (const auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            shown.reasonFormat = informative->textFormat();
        box->reject();
    };
}

TEST(DesktopPrompts, MessageBoxesShowFileNamesAsPlainText)
{
    for (const QString &name : {QStringLiteral("/site/a<b>c.htm"), QStringLiteral("/site/x&lt;y.htm"),
                                QStringLiteral("/site/<b>bold</b>.htm")}) {
        ShownText question;
        answerNextDialog(readAndClose(question));
        EXPECT_EQ(Prompts::instance().askSaveChanges(nullptr, name), SaveAnswer::Cancel);
        EXPECT_EQ(question.format, Qt::PlainText) << name.toStdString();
        EXPECT_EQ(question.text, QStringLiteral("Save changes to %1?").arg(name));

        ShownText error;
        answerNextDialog(readAndClose(error));
        Prompts::instance().showError(QStringLiteral("Cannot open file %1.").arg(name));
        EXPECT_EQ(error.format, Qt::PlainText) << name.toStdString();
        EXPECT_EQ(error.text, QStringLiteral("Cannot open file %1.").arg(name));
        EXPECT_TRUE(error.reason.isEmpty());
    }
}

// The system's reason goes under the message as the box's informative text,
// as plain text too; the message itself stays exactly as it was.
TEST(DesktopPrompts, ErrorBoxShowsTheReasonUnderTheMessage)
{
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

TEST(DesktopPrompts, SaveDialogKeepsTheFilterLastChosenButNotOnCancel)
{
    QTemporaryDir dir;
    FileDialogMemory memory;
    const QString allFiles = QString::fromUtf16(kAllFilesFilter);
    const QString hypertext = QString::fromUtf16(kHypertextFilter);
    const auto choose = [](const QString &filter, bool accept, QString *shownFirst = nullptr) {
        return [=](QWidget *dialog) {
            auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
            ASSERT_NE(fileDialog, nullptr);
            if (shownFirst)
                *shownFirst = fileDialog->selectedNameFilter();
            fileDialog->selectNameFilter(filter);
            if (accept)
                QMetaObject::invokeMethod(fileDialog, "accept");
            else
                fileDialog->reject();
        };
    };

    QString shown;
    answerNextDialog(choose(allFiles, true, &shown));
    EXPECT_EQ(Prompts::instance().askSaveFile(nullptr, dir.filePath("page.htm"), memory), dir.filePath("page.htm"));
    EXPECT_EQ(shown, QStringLiteral("Hypertext Document"));
    EXPECT_EQ(memory.selectedFilter, allFiles);

    // Chosen, then cancelled: nothing is remembered.
    answerNextDialog(choose(hypertext, false, &shown));
    EXPECT_EQ(Prompts::instance().askSaveFile(nullptr, dir.filePath("page.htm"), memory), std::nullopt);
    EXPECT_EQ(shown, QStringLiteral("All files"));
    EXPECT_EQ(memory.selectedFilter, allFiles);

    answerNextDialog(choose(allFiles, false, &shown));
    Prompts::instance().askSaveFile(nullptr, dir.filePath("page.htm"), memory);
    EXPECT_EQ(shown, QStringLiteral("All files"));
}

} // namespace
