/*
 * Gives window tests a common starting state and short lookups into it. SetUp shows the frame,
 * waits until it is active and then creates the document that the lookups without a window
 * argument read.
 */
#pragma once

#include "editorprobe.h"
#include "scriptedprompts.h"
#include "tdocwindow.h"
#include "tmainframe.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// The frame shown with one document window, its questions answered by a
// script, and a folder of the test's own.
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame.show();
        // A failure here leaves doc null, and the test body is then not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        doc = frame.createDocWindow();
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    static EditorView *viewOf(const TDocWindow *window) { return editorView(window); }
    EditorView *view() const { return viewOf(doc); }
    QAction *action(const char *name) const { return doc->findChild<QAction *>(QString::fromLatin1(name)); }
    static QToolButton *buttonOf(const TDocWindow *window, const char *name)
    {
        return window->findChild<QToolButton *>(QString::fromLatin1(name));
    }
    QToolButton *button(const char *name) const { return buttonOf(doc, name); }

    QTemporaryDir dir;
    // Declared before the frame, so it is constructed first and destroyed after it.
    ScriptedPrompts prompts;
    TMainFrame frame;
    TDocWindow *doc = nullptr;
};
