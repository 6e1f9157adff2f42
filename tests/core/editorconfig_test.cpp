/*
 * Writes .editorconfig files into temporary folders and checks the text that one level of
 * indentation gets for a path below them.
 */
#include "editorconfig.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(EditorConfig, GivesTheLevelOfIndentationForTheFile)
{
    // An empty indent means that the settings give no usable answer: the section is for other
    // files, the style is spaces without a size, or the size is out of bounds.
    const struct {
        const char *name;
        const char *config;
        const char *indent;
    } cases[] = {
        {"Tab", "[*]\nindent_style = tab\n", "\t"},
        {"Spaces", "[*.htm]\nindent_style = space\nindent_size = 4\n", "    "},
        {"SizeAlone", "[*]\nindent_size = 3\n", "   "},
        {"OtherFiles", "[*.css]\nindent_style = tab\n", ""},
        {"SpacesOfNoSize", "[*]\nindent_style = space\n", ""},
        {"SizeOutOfBounds", "[*]\nindent_size = 400\n", ""},
        {"Nothing", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir dir;
        // The root line ends the search upwards, so settings in folders above the temporary one
        // cannot change the result.
        writeBytes(dir.filePath(QStringLiteral(".editorconfig")), QByteArray("root = true\n") + c.config);
        EXPECT_EQ(editorConfigIndent(dir.filePath(QStringLiteral("page.htm"))), QByteArray(c.indent));
    }
}

TEST(EditorConfig, AFolderBelowOverridesTheOneAbove)
{
    const QTemporaryDir dir;
    writeBytes(dir.filePath(QStringLiteral(".editorconfig")), "root = true\n[*]\nindent_style = tab\n");
    QDir(dir.path()).mkdir(QStringLiteral("site"));
    // Without a root line here, the file above is read too; for page.htm in this folder the nearer
    // section wins, while the page above keeps its tab.
    writeBytes(dir.filePath(QStringLiteral("site/.editorconfig")), "[*.htm]\nindent_style = space\nindent_size = 2\n");
    EXPECT_EQ(editorConfigIndent(dir.filePath(QStringLiteral("site/page.htm"))), "  ");
    EXPECT_EQ(editorConfigIndent(dir.filePath(QStringLiteral("page.htm"))), "\t");
    EXPECT_EQ(editorConfigIndent(QString()), "") << "an untitled document";
}

} // namespace
