/*
 * Drives the encoding and line-break menus in a real frame and checks what each choice does to the
 * document, the file and the status bar. Most tests write raw bytes to a file, open it, trigger a
 * menu item by its caption, then compare the editor's state and the bytes on disk with an
 * independently encoded expectation. Answers to prompts are queued in `prompts` before the command
 * that asks, and the questions asked pile up there over the whole test.
 */
#include "documentstatus.h"
#include "editor.h"
#include "encodingmenus.h"
#include "filewatch.h"
#include "framefixture.h"
#include "testsupport.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QToolButton>

namespace {

class EncodingCommands : public FrameFixture {
protected:
    // The item of one of the encoding menus whose caption is `caption`.
    QAction *item(const char *menu, const QString &caption) const
    {
        for (QAction *action : doc->findChild<QMenu *>(QString::fromLatin1(menu))->actions()) {
            // The whole text is compared, so a caption must match exactly, including any
            // mnemonic's ampersand.
            if (action->text() == caption)
                return action;
        }
        // ADD_FAILURE records the failure and goes on; an ASSERT macro returns void and would not
        // compile in a function with a result.
        ADD_FAILURE() << "no item " << caption.toStdString() << " in " << menu;
        return nullptr;
    }
    void choose(const char *menu, const QString &caption)
    {
        QAction *action = item(menu, caption);
        // This leaves only `choose`: the calling test runs on after the failure.
        ASSERT_NE(action, nullptr);
        action->trigger();
    }
    QString note() const { return frame.statusBar()->findChild<QLabel *>(QStringLiteral("EncodingNote"))->text(); }
    QToolButton *fix() const { return frame.statusBar()->findChild<QToolButton *>(QStringLiteral("EncodingFix")); }
    static QByteArray encoded(const char *name, const QString &text)
    {
        QStringEncoder encoder(name);
        // No byte order mark is written by default, so a test that expects one puts U+FEFF into
        // the text itself. A name Qt has no codec for gives an invalid encoder.
        return encoder.encode(text);
    }
};

TEST_F(EncodingCommands, ReopenReadsTheFileAgainInTheChosenEncodingAskingFirstWhenModified)
{
    const QString page = QString::fromUtf8("<p>Русский</p>\n");
    writeBytes(path("ru.html"), encoded("KOI8-R", page));
    doc->OpenFile(path("ru.html"));
    // The KOI8-R letters are not valid UTF-8, so the first guess differs from the encoding chosen
    // below and the reopen has something to change.
    ASSERT_EQ(doc->editor()->fileEncoding(), "windows-1252");

    choose("ReopenWithEncoding", QStringLiteral("KOI8-R"));
    EXPECT_EQ(doc->editor()->text(), page);
    EXPECT_EQ(doc->editor()->fileEncoding(), "KOI8-R");
    EXPECT_FALSE(doc->editor()->isModified());
    EXPECT_TRUE(prompts.reopenAsked.isEmpty());
    // Reloaded after another program changed it: still in the chosen one.
    writeBytes(path("ru.html"), encoded("KOI8-R", page + page));
    doc->findChild<DiskChangeBar *>()->findChild<QPushButton *>(QStringLiteral("Reload"))->click();
    EXPECT_EQ(doc->editor()->text(), page + page);
    EXPECT_EQ(doc->editor()->fileEncoding(), "KOI8-R");
    // Puts the single page back on disk, which the last comparison of this test relies on.
    writeBytes(path("ru.html"), encoded("KOI8-R", page));
    doc->findChild<DiskChangeBar *>()->findChild<QPushButton *>(QStringLiteral("Reload"))->click();

    view()->setFocus();
    QTest::keyClicks(view(), QStringLiteral("x"));
    // Taken in order: the first reopen is refused and keeps both the edit and KOI8-R, the second
    // is granted and drops the typed x.
    prompts.reopenAnswers = {false, true};
    choose("ReopenWithEncoding", QStringLiteral("Windows-1252"));
    EXPECT_EQ(prompts.reopenAsked, QStringList{path("ru.html")});
    EXPECT_EQ(doc->editor()->fileEncoding(), "KOI8-R");
    EXPECT_TRUE(doc->editor()->isModified());
    choose("ReopenWithEncoding", QStringLiteral("Windows-1252"));
    EXPECT_EQ(doc->editor()->fileEncoding(), "windows-1252");
    EXPECT_FALSE(doc->editor()->isModified());
    // The text is now misread as Windows-1252, but encoding it back gives the file's own bytes,
    // which shows that the reopen only decoded them anew.
    EXPECT_EQ(doc->editor()->bytes(), encoded("KOI8-R", page));
}

TEST_F(EncodingCommands, SaveWithAnEncodingAsksBeforeWritingReferences)
{
    const QString page = QString::fromUtf8("<p>Grüße 日本</p>\n");
    writeBytes(path("page.html"), page.toUtf8());
    doc->OpenFile(path("page.html"));

    // Cancelled: neither the file nor the document changes.
    choose("SaveWithEncoding", QStringLiteral("Windows-1252"));
    // Two characters, 日 and 本, have no place in Windows-1252; ü and ß do and are not counted.
    EXPECT_EQ(prompts.referencesAsked, QStringList{QStringLiteral("2 Windows-1252")});
    EXPECT_EQ(readBytes(path("page.html")), page.toUtf8());
    EXPECT_EQ(doc->editor()->fileEncoding(), "UTF-8");

    prompts.referencesAnswers = {true};
    choose("SaveWithEncoding", QStringLiteral("Windows-1252"));
    // 日 is U+65E5, decimal 26085, and 本 is U+672C, decimal 26412. The literal is split after \xdf
    // because the e that follows would be read as another hex digit.
    EXPECT_EQ(readBytes(path("page.html")), "<p>Gr\xfc\xdf" "e &#26085;&#26412;</p>\n");
    EXPECT_EQ(doc->editor()->fileEncoding(), "windows-1252");
    EXPECT_FALSE(doc->editor()->isModified());

    // Every encoding holds these characters: nothing is asked.
    choose("SaveWithEncoding", QStringLiteral("UTF-8 with BOM"));
    // The references have become the document's text, so going back to a Unicode encoding does not
    // restore the two characters.
    EXPECT_EQ(readBytes(path("page.html")), "\xef\xbb\xbf<p>Gr\xc3\xbc\xc3\x9f" "e &#26085;&#26412;</p>\n");
    choose("SaveWithEncoding", QStringLiteral("UTF-16BE with BOM"));
    EXPECT_EQ(readBytes(path("page.html")),
              encoded("UTF-16BE", QChar(0xFEFF) + QString::fromUtf8("<p>Grüße &#26085;&#26412;</p>\n")));
    choose("SaveWithEncoding", QStringLiteral("UTF-8"));
    EXPECT_EQ(readBytes(path("page.html")), "<p>Gr\xc3\xbc\xc3\x9f" "e &#26085;&#26412;</p>\n");
    // One question refused and one granted; the three later saves added none.
    EXPECT_EQ(prompts.referencesAsked.size(), 2);

    // Opened again, each comes back as it was saved.
    doc->OpenFile(path("page.html"));
    EXPECT_EQ(doc->editor()->fileEncoding(), "UTF-8");
    EXPECT_EQ(doc->editor()->text(), QString::fromUtf8("<p>Grüße &#26085;&#26412;</p>\n"));
}

TEST_F(EncodingCommands, LineBreaksChosenForTheNextSave)
{
    writeBytes(path("lf.html"), "<p>a</p>\n<p>b</p>\n");
    doc->OpenFile(path("lf.html"));
    ASSERT_EQ(doc->editor()->lineBreaks(), LineBreaks::Lf);
    choose("LineBreaks", QStringLiteral("CR LF"));
    // The choice alone marks the document modified, with no text edited; the file gets the new
    // breaks at the save.
    EXPECT_TRUE(doc->editor()->isModified());
    doc->Save1Click();
    EXPECT_EQ(readBytes(path("lf.html")), "<p>a</p>\r\n<p>b</p>\r\n");
    choose("LineBreaks", QStringLiteral("LF"));
    doc->Save1Click();
    EXPECT_EQ(readBytes(path("lf.html")), "<p>a</p>\n<p>b</p>\n");
}

TEST_F(EncodingCommands, AMetaNamingAnotherEncodingIsPutRightInOneClick)
{
    const QString page = QString::fromUtf8("<html><head><meta charset=\"utf-8\"></head><p>日本</p></html>\n");
    writeBytes(path("jp.html"), page.toUtf8());
    doc->OpenFile(path("jp.html"));
    EXPECT_TRUE(note().isEmpty());
    choose("SaveWithEncoding", QStringLiteral("Shift_JIS"));
    // Shift_JIS holds both characters, so the save needs no references, but the meta in the text
    // still says utf-8.
    EXPECT_EQ(note(), QStringLiteral("The page declares UTF-8 but is saved as Shift_JIS."));
    ASSERT_TRUE(fix()->isVisibleTo(&frame));
    EXPECT_EQ(fix()->text(), QStringLiteral("Declare Shift_JIS"));
    // Changes the declaration in the document only, and the note clears at once; the file follows
    // with the save below.
    fix()->click();
    EXPECT_TRUE(note().isEmpty());
    EXPECT_FALSE(fix()->isVisibleTo(&frame));
    doc->Save1Click();
    // The name occurs once in the page, in the meta, so this replaces nothing else.
    QByteArray expected = page.toUtf8().replace("utf-8", "Shift_JIS");
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    EXPECT_EQ(readBytes(path("jp.html")), encoded("Shift_JIS", fromUtf8(expected)));
}

TEST_F(EncodingCommands, AnUndeclaredUtf8PageIsOfferedItsDeclaration)
{
    doc->editor()->setBytes("<html>\n<head>\n<title>x</title>\n</head>\n</html>\n");
    EXPECT_EQ(note(), QStringLiteral("The page declares no encoding."));
    ASSERT_TRUE(fix()->isVisibleTo(&frame));
    EXPECT_EQ(fix()->text(), QStringLiteral("Declare UTF-8"));
    fix()->click();
    // The meta goes straight after the head tag, before its line break, so no line is added.
    EXPECT_EQ(doc->editor()->text(), QStringLiteral("<html>\n<head><meta charset=\"utf-8\">\n<title>x</title>\n</head>\n</html>\n"));
    EXPECT_TRUE(note().isEmpty());
    // One undo step takes it back.
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->editor()->text(), QStringLiteral("<html>\n<head>\n<title>x</title>\n</head>\n</html>\n"));
    // A style sheet, or a fragment without a head, is not offered it.
    doc->editor()->setBytes("body { color: red }\n");
    EXPECT_TRUE(note().isEmpty());
}

TEST_F(EncodingCommands, AClickOnTheEncodingOrTheLineBreaksOffersTheirMenu)
{
    for (const char *label : {"EncodingName", "LineBreaksName"}) {
        QLabel *shown = frame.statusBar()->findChild<QLabel *>(QString::fromLatin1(label));
        ASSERT_NE(shown, nullptr);
        QTest::mouseClick(shown, Qt::LeftButton);
        // Comparing with a std::string compares the characters; two plain pointers would compare
        // addresses.
        QMenu *menu = label == std::string("EncodingName") ? doc->encodingMenus()->encodingMenu()
                                                           : doc->encodingMenus()->lineBreaksMenu();
        // Checked after the click has returned, so the menu has to open without blocking until it
        // is closed.
        EXPECT_TRUE(menu->isVisible()) << label;
        // An open popup would catch the next label's click.
        menu->hide();
    }
}

} // namespace
