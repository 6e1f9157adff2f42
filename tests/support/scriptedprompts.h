#pragma once

#include "prompts.h"

#include <QStringList>

#include <deque>
#include <functional>

// Answers the program's questions from a script and records what was asked.
class ScriptedPrompts : public Prompts {
public:
    ScriptedPrompts() { Prompts::install(this); }
    ~ScriptedPrompts() override { Prompts::install(nullptr); }

    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<SaveAnswer> saveChangesAnswers;
    std::deque<RecoverAnswer> recoverAnswers;
    std::deque<SaveAnyway> saveAnywayAnswers;
    std::deque<bool> reopenAnswers;
    std::deque<bool> referencesAnswers;

    QStringList savesProposed;     // the name each save dialog proposed
    QStringList saveChangesAsked;  // the file name of each close question
    QStringList errors;            // the text of each error box
    QString lastReason;            // the reason shown under the last one
    QList<QStringList> recoveriesOffered;  // the documents each recovery question listed
    QStringList saveAnywayAsked;   // the file name of each save-over question
    QStringList saveAnywayQuestions;  // and its text
    QStringList reopenAsked;       // the file name of each reopen question
    QStringList referencesAsked;   // "count encoding" of each references question
    int opensAsked = 0;

    std::optional<QString> askOpenFile(QWidget *, FileDialogMemory &) override
    {
        ++opensAsked;
        return next(openAnswers, std::optional<QString>());
    }
    std::optional<QString> askOpenFolder(QWidget *) override { return next(folderAnswers, std::optional<QString>()); }
    std::optional<QString> askSaveFile(QWidget *, const QString &proposed, FileDialogMemory &) override
    {
        savesProposed.append(proposed);
        return next(saveAnswers, std::optional<QString>());
    }
    // Runs as each close question is asked, with the window it is asked for.
    std::function<void(QWidget *)> onSaveChanges;

    SaveAnswer askSaveChanges(QWidget *parent, const QString &fileName) override
    {
        saveChangesAsked.append(fileName);
        if (onSaveChanges)
            onSaveChanges(parent);
        return next(saveChangesAnswers, SaveAnswer::Cancel);
    }
    RecoverAnswer askRecover(QWidget *, const QStringList &documents) override
    {
        recoveriesOffered.append(documents);
        return next(recoverAnswers, RecoverAnswer::Later);
    }
    SaveAnyway askSaveAnyway(QWidget *, const QString &fileName, const QString &question) override
    {
        saveAnywayAsked.append(fileName);
        saveAnywayQuestions.append(question);
        return next(saveAnywayAnswers, SaveAnyway::No);
    }
    std::deque<std::optional<QString>> tagNameAnswers;
    std::optional<QString> askTagName(QWidget *) override { return next(tagNameAnswers, std::optional<QString>()); }
    bool askReopenDiscarding(QWidget *, const QString &fileName) override
    {
        reopenAsked.append(fileName);
        return next(reopenAnswers, false);
    }
    bool askWriteReferences(QWidget *, qsizetype count, const QString &encoding) override
    {
        referencesAsked.append(QStringLiteral("%1 %2").arg(count).arg(encoding));
        return next(referencesAnswers, false);
    }
    using Prompts::showError;
    void showError(const QString &text, const QString &reason) override
    {
        errors.append(text);
        lastReason = reason;
        // What happens while the box is up, as a real box runs the events.
        if (whileErrorShown)
            std::exchange(whileErrorShown, {})();
    }

    std::function<void()> whileErrorShown;

private:
    // An unscripted question is answered the safe way: cancel.
    template <typename T>
    static T next(std::deque<T> &answers, T unscripted)
    {
        if (!answers.empty()) {
            unscripted = std::move(answers.front());
            answers.pop_front();
        }
        return unscripted;
    }
};
