#pragma once

#include "printing.h"

#include <QList>
#include <QPageLayout>
#include <QPrinter>

#include <deque>
#include <functional>

// Answers the print dialogs from a script; what the user changes in a dialog
// before answering is `userChanges`. Records the printer each dialog started
// from.
class ScriptedPrintDialogs : public PrintDialogs {
public:
    ScriptedPrintDialogs() { PrintDialogs::install(this); }
    ~ScriptedPrintDialogs() override { PrintDialogs::install(nullptr); }

    std::deque<DialogAnswer> printAnswers;
    std::deque<DialogAnswer> setupAnswers;
    std::function<void(QPrinter &)> userChanges;

    int printsAsked = 0;
    int setupsAsked = 0;
    QList<int> copiesShown;
    QList<QPageLayout::Orientation> orientationsShown;

    DialogAnswer askPrint(QWidget *, QPrinter &printer) override
    {
        ++printsAsked;
        return answer(printAnswers, printer);
    }
    DialogAnswer askPrinterSetup(QWidget *, QPrinter &printer) override
    {
        ++setupsAsked;
        return answer(setupAnswers, printer);
    }

private:
    // An unscripted dialog is cancelled.
    DialogAnswer answer(std::deque<DialogAnswer> &answers, QPrinter &printer)
    {
        copiesShown.append(printer.copyCount());
        orientationsShown.append(printer.pageLayout().orientation());
        if (userChanges)
            userChanges(printer);
        if (answers.empty())
            return DialogAnswer::Cancel;
        const DialogAnswer next = answers.front();
        answers.pop_front();
        return next;
    }
};
