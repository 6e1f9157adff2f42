/*
 * Reads and writes test files, works out the bytes a save should give, supplies byte samples for
 * parameterized tests and prepares the process the tests run in. The preparation changes state the
 * whole run shares, namely capabilities, environment variables and Qt's message handler, so it has
 * to come before the QApplication and the tests.
 */
#include "testsupport.h"

#include <QFile>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed ASSERT returns from this function only, which is why it returns void; the calling
    // test is marked as failed but goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // ASSERT cannot be used in a function that returns a value, so after a failed open the caller
    // still gets the empty result of readAll.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

QByteArray savedUnedited(const QByteArray &bytes)
{
    // "a\nb" comes back as it is, while "a\r\nb\nc" holds a CR and becomes "a\r\nb\r\nc". Bytes
    // without a break take the second way too and pass through unchanged.
    return !bytes.contains('\r') && bytes.contains('\n') ? bytes : withCrLf(bytes);
}

QByteArray withCrLf(const QByteArray &bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += "\r\n";
            // Skips the LF of a CR LF pair, which would otherwise count as a second break. "\n\r"
            // is still two breaks, as only an LF after a CR is skipped.
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (bytes[i] == '\n') {
            out += "\r\n";
        } else {
            out += bytes[i];
        }
    }
    return out;
}

QByteArray allByteValues()
{
    QByteArray bytes;
    // The counter is an int because a char could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    return bytes;
}

namespace {

QByteArray allByteValuesReversed()
{
    QByteArray bytes = allByteValues();
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

} // namespace

std::vector<ByteFixture> byteFixtures()
{
    // The sample with a NUL gives its length, 12, because QByteArray would otherwise stop at the
    // NUL.
    return {
        {"AllByteValues", allByteValues(), Encoding::SingleByte},
        {"AllByteValuesTwiceReversed", allByteValues() + allByteValuesReversed(), Encoding::SingleByte},
        {"NulInTheMiddle", QByteArray("<p>a\0b</p>\r\n", 12), Encoding::Utf8},
        {"CrOnly", QByteArray("<html>\r<body>\r</body>\r</html>"), Encoding::Utf8},
        {"LfOnly", QByteArray("<html>\n<body>\n</html>\n"), Encoding::Utf8},
        {"LfUtf8NoFinalBreak", QByteArray("<p>caf\xc3\xa9</p>\n\n<p>\xe2\x82\xac</p>"), Encoding::Utf8},
        {"LfThenOneCrLf", QByteArray("a\nb\nc\r\n"), Encoding::Utf8},
        {"MixedBreaks", QByteArray("a\r\nb\nc\rd\n\re\r\r\n"), Encoding::Utf8},
        {"NoFinalBreak", QByteArray("<html></html>"), Encoding::Utf8},
        {"Empty", QByteArray(), Encoding::Utf8},
        {"Utf8Accents", QByteArray("<p>Caf\xc3\xa9 na\xc3\xafve \xe2\x82\xac \xf0\x9f\x98\x80</p>\r\n"), Encoding::Utf8},
        {"Utf8WithBom", QByteArray("\xef\xbb\xbf<p>\xc3\xa9</p>"), Encoding::Utf8},
        {"Windows1252High", QByteArray("\x80\x81\x8d\x8f\x90\x9d\x93quoted\x94 \x96 \xa0nbsp \xe9"), Encoding::SingleByte},
        {"InvalidUtf8", QByteArray("caf\xc3 \xff\xfe"), Encoding::SingleByte},
        {"OverlongUtf8", QByteArray("\xc0\xaf"), Encoding::SingleByte}};
}

std::vector<ByteFixture> utf8SeparatorFixtures()
{
    // Literals are split before a "b" because it is a hex digit and would be read as part of the
    // escape in front of it.
    return {{"Utf8ParagraphSeparator", QByteArray("caf\xc3\xa9\xe2\x80\xa9" "b\r\n"), Encoding::Utf8},
            {"Utf8LineSeparator", QByteArray("a\xe2\x80\xa8" "b\xc3\xa9\nc"), Encoding::Utf8},
            {"Utf8FrameMarkers", QByteArray("\xef\xb7\x90\xc3\xa9\r\xef\xb7\x91"), Encoding::Utf8},
            {"Utf8OnlySeparators", QByteArray("\xe2\x80\xa8\xe2\x80\xa9"), Encoding::Utf8}};
}

std::string byteFixtureName(const ::testing::TestParamInfo<ByteFixture> &info)
{
    return info.param.name;
}

void dropPermissionOverrides()
{
    // The pid 0 means the calling thread, and version 3 of the interface takes two 32-bit words
    // for each set, hence data[2]. Threads started later inherit the reduced sets, so this must
    // run before there are others.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // The word is cap / 32 and the bit cap % 32: capability 1 is bit 1 of data[0]. Clearing
        // the permitted bit as well keeps the process from raising the capability again.
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    syscall(SYS_capset, &header, data);
}

namespace {

// The handler that was in place before the filter; every message the filter does not drop is
// passed on to it.
QtMessageHandler systemHandler = nullptr;

// The offscreen platform cannot hand a window's size limits on, and says so
// each time a layout sets them; a real warning would drown in those lines.
void withoutOffscreenSizeHints(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    systemHandler(type, context, message);
}

} // namespace

WidgetTestSetUp::WidgetTestSetUp()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Looks at the variable after the default has been set, so the filter is installed whether the
    // platform was defaulted or asked for by name.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        systemHandler = qInstallMessageHandler(withoutOffscreenSizeHints);
    // These two are replaced even when already set, so a test never touches the user's own
    // folders; the runtime folder is replaced only when none is given.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
}

