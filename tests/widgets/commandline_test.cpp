/*
 * Checks what parseCommandLine makes of the arguments: either a run with absolute file paths or an
 * immediate exit with a code and text. Each case goes through parse, which fixes the program name
 * and the working directory, so no result depends on where the tests run.
 */
#include "commandline.h"

#include <gtest/gtest.h>

namespace {

CommandLine parse(const QStringList &arguments)
{
    return parseCommandLine(QStringList{QStringLiteral("/usr/bin/orvane-html")} + arguments, QStringLiteral("/home/u/site"));
}

TEST(CommandLine, FilesOpenInOrderRelativeToTheWorkingDirectory)
{
    // The "--" ends the options, so "-dash.htm" after it is a file; "../up.htm" is resolved
    // against /home/u/site to /home/u/up.htm.
    const CommandLine line = parse({"index.html", "/abs/page.htm", "../up.htm", "sub dir/x.htm", "--", "-dash.htm"});
    EXPECT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.files, QStringList({"/home/u/site/index.html", "/abs/page.htm", "/home/u/up.htm",
                                       "/home/u/site/sub dir/x.htm", "/home/u/site/-dash.htm"}));
    EXPECT_TRUE(parse({}).files.isEmpty());
    EXPECT_EQ(parse({}).action, CommandLine::Action::Run);
}

TEST(CommandLine, HelpVersionAndMistakesEndAtOnce)
{
    const struct {
        QStringList arguments;
        int exitCode;
        QString outputStart;
        QString error;
    } rows[] = {
        {{"--help"}, 0, "Usage: orvane-html [options] [FILE...]", ""},
        {{"-h", "page.htm"}, 0, "Usage: orvane-html [options] [FILE...]", ""},
        {{"--version"}, 0, "orvane-html 3.2.0\n", ""},
        {{"--frobnicate"}, 2, "", "orvane-html: Unknown option 'frobnicate'. Try 'orvane-html --help'.\n"},
        {{"page.htm", "-z"}, 2, "", "orvane-html: Unknown option 'z'. Try 'orvane-html --help'.\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const CommandLine line = parse(row.arguments);
        EXPECT_EQ(line.action, CommandLine::Action::Exit);
        EXPECT_EQ(line.exitCode, row.exitCode);
        // Only as many characters as the row gives are compared, so the help after the usage line
        // can change without touching the table.
        EXPECT_EQ(line.output.left(row.outputStart.size()), row.outputStart);
        EXPECT_EQ(line.error, row.error);
        EXPECT_EQ(line.error.count(u'\n'), row.error.isEmpty() ? 0 : 1);
    }
    EXPECT_TRUE(parse({"--help"}).output.contains(QStringLiteral("--version")));
}

} // namespace
