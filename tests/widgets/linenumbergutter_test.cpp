#include "editor.h"
#include "textdocument.h"
#include "editorprobe.h"
#include "linenumbergutter.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class LineNumberGutterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.resize(300, 300);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        view = editorView(editor);
        gutter = view->findChild<LineNumberGutter *>();
        ASSERT_NE(gutter, nullptr);
    }

    static QByteArray lines(int count) { return QByteArray("x\n").repeated(count - 1) + "x"; }

    // Which rows of the gutter have a number drawn in them.
    std::vector<int> numberedRows() const
    {
        const QImage image = gutter->grab().toImage();
        const QColor background = gutter->palette().color(QPalette::Window);
        const int rowHeight = view->positionRect(0).height();
        std::vector<int> rows;
        for (int row = 0; row < view->viewport()->height() / rowHeight; ++row) {
            bool ink = false;
            for (int y = row * rowHeight; y < (row + 1) * rowHeight && !ink; ++y)
                for (int x = 0; x < image.width() && !ink; ++x)
                    ink = image.pixelColor(x, y) != background;
            if (ink)
                rows.push_back(row);
        }
        return rows;
    }

    TextDocument document;

    Editor editor{document};
    EditorView *view = nullptr;
    LineNumberGutter *gutter = nullptr;
};

// The width follows the digits of the last line's number, also as lines are
// typed and deleted, and the text starts beside it.
TEST_F(LineNumberGutterTest, IsAsWideAsTheLastNumberNeeds)
{
    editor.setBytes(lines(9));
    const int one = gutter->width();
    editor.setBytes(lines(100000));
    const int six = gutter->width();
    EXPECT_GT(six, one);
    editor.setBytes(lines(9));
    EXPECT_EQ(gutter->width(), one);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_GT(gutter->width(), one);
    EXPECT_EQ(view->viewport()->geometry().left(), gutter->geometry().right() + 1);
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(gutter->width(), one);
}

// A line wrapped over several rows shows its number on the first only.
TEST_F(LineNumberGutterTest, NumbersFileLinesNotRows)
{
    editor.setBytes(QByteArray("word ").repeated(60) + "\nshort\nlast");
    const int rowsOfFirst = int(view->positionRect(300 + 1).top() / view->positionRect(0).height()) -
                            int(view->positionRect(0).top() / view->positionRect(0).height());
    ASSERT_GT(rowsOfFirst, 1) << "the first line should wrap";
    EXPECT_EQ(numberedRows(), (std::vector<int>{0, rowsOfFirst, rowsOfFirst + 1}));
}

TEST_F(LineNumberGutterTest, SwitchesOffAndOn)
{
    editor.setBytes(lines(20));
    const int left = view->viewport()->geometry().left();
    view->setLineNumbers(false);
    EXPECT_TRUE(gutter->isHidden());
    EXPECT_EQ(view->viewport()->geometry().left(), left - gutter->neededWidth());
    view->setLineNumbers(true);
    EXPECT_EQ(view->viewport()->geometry().left(), left);
}

} // namespace
