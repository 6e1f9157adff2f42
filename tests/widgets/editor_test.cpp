#include "editor.h"
#include "textdocument.h"
#include "editorprobe.h"
#include "testsupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Types text that has no key of its own, as a keyboard layout or a compose
// key delivers it: one key event per character carrying its text.
void typeCharacters(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

class EditorRoundTrip : public ::testing::TestWithParam<ByteFixture> {};

// Through the real text control: what is loaded and not edited is saved back
// byte for byte, line breaks as CR LF.
TEST_P(EditorRoundTrip, KeepsEveryByte)
{
    TextDocument document;
    Editor editor{document};
    editor.setBytes(GetParam().bytes);
    EXPECT_EQ(editor.encoding(), GetParam().encoding);
    EXPECT_EQ(editor.bytes(), savedUnedited(GetParam().bytes));
    EXPECT_FALSE(editor.isModified());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EditorRoundTrip, ::testing::ValuesIn(byteFixtures()), byteFixtureName);

TEST(Editor, TypingSetsTheModifiedFlagAndIsSavedInTheDocumentsEncoding)
{
    const struct {
        const char *name;
        QByteArray loaded;
        QString typed;
        QByteArray saved;
    } rows[] = {
        {"Latin1Document", "\xff", QString::fromUtf8("\u00e9\u20ac\u03b1"), "\xe9\x80&#945;\xff"},
        {"Utf8Document", "\xc3\xa9", QString::fromUtf8("\u03b1"), "\xce\xb1\xc3\xa9"},
        {"NewLine", "a", QStringLiteral("\n"), "\r\na"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TextDocument document;
        Editor editor{document};
        editor.setBytes(row.loaded);
        editor.moveCaretToStart();
        auto *view = editorView(editor);
        ASSERT_NE(view, nullptr);
        if (row.typed == QStringLiteral("\n"))
            QTest::keyClick(view, Qt::Key_Return);
        else
            typeCharacters(view, row.typed);
        EXPECT_TRUE(editor.isModified());
        EXPECT_EQ(editor.bytes(), row.saved);
    }
}

TEST(Editor, ShiftReturnIsSavedAsALineBreak)
{
    TextDocument document;
    Editor editor{document};
    editor.setBytes("ab");
    editor.moveCaretToStart();
    auto *view = editorView(editor);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(editor.bytes(), "a\r\nb");
}

} // namespace
