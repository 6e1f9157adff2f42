/*
 * Turns a session into JSON and back, and keeps it in one file in the settings folder.
 * `encodeSession` and `decodeSession` work on bytes alone, while `writeSession` and `readSession`
 * add the file around them. Reading is lenient: a document without a usable path, window state or
 * selection is dropped, and other bad values fall back to defaults, so the rest still loads.
 * Whether to reopen a session at start is a setting apart from that file.
 */
#include "session.h"

#include "settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <limits>
#include <optional>

namespace {

// Serves both directions, so a name written can be read again. The names are stored in session
// files: after a renaming, documents saved under the old one would be dropped by `documentFrom`.
constexpr std::array<std::pair<WindowShow, QLatin1StringView>, 3> kShowNames{{
    {WindowShow::Normal, QLatin1StringView("normal")},
    {WindowShow::Maximized, QLatin1StringView("maximized")},
    {WindowShow::Minimized, QLatin1StringView("minimized")},
}};

QString showName(WindowShow show)
{
    for (const auto &[value, name] : kShowNames) {
        if (value == show)
            return name;
    }
    return {};
}

std::optional<WindowShow> showNamed(const QString &name)
{
    for (const auto &[value, known] : kShowNames) {
        if (name == known)
            return value;
    }
    return std::nullopt;
}

// A whole number from `low` to `high`, or `fallback` for anything else.
qint64 wholeNumber(const QJsonValue &value, qint64 low, qint64 high, qint64 fallback)
{
    const double number = value.toDouble(double(fallback));
    // The range is tested before the cast, which is undefined for a double that `qint64` cannot
    // hold. Casting there and back finds fractions: 2.5 becomes 2, which differs, so the fallback
    // is returned.
    if (!(number >= double(low) && number <= double(high)) || number != double(qint64(number)))
        return fallback;
    return qint64(number);
}

std::optional<SessionDocument> documentFrom(const QJsonObject &object)
{
    SessionDocument document;
    document.path = object.value(QLatin1String("path")).toString();
    const std::optional<WindowShow> show = showNamed(object.value(QLatin1String("window")).toString());
    // With -1 as default, a missing value or one that is not a number fails the same test as a
    // negative one.
    const double start = object.value(QLatin1String("selectionStart")).toDouble(-1);
    const double length = object.value(QLatin1String("selectionLength")).toDouble(-1);
    if (document.path.isEmpty() || !show || start < 0 || length < 0)
        return std::nullopt;
    document.selectionStart = qsizetype(start);
    document.selectionLength = qsizetype(length);
    document.show = *show;
    const QJsonArray geometry = object.value(QLatin1String("geometry")).toArray();
    // Geometry is optional, and a null rectangle stands for none. A width or height below 1 counts
    // as none too: [10, 20, 0, 300] is not valid and is cleared.
    if (geometry.size() == 4) {
        document.geometry = QRect(geometry[0].toInt(), geometry[1].toInt(), geometry[2].toInt(), geometry[3].toInt());
        if (!document.geometry.isValid())
            document.geometry = QRect();
    }
    // JSON numbers are read as doubles, which hold every whole number up to 2^53 exactly.
    document.top = qsizetype(wholeNumber(object.value(QLatin1String("top")), 0, qint64(1) << 53, 0));
    // Anything but "off", a missing value included, means wrapping is on.
    document.wrap = object.value(QLatin1String("wrap")).toString() == QLatin1String("off") ? Wrap::Off : Wrap::On;
    // The counter is the user's to run as far as they like; the editor
    // bounds what it shows.
    document.fontSize = int(wholeNumber(object.value(QLatin1String("fontSize")), std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max(), SessionDocument::kDefaultFontSize));
    return document;
}

QByteArray frameBytes(const QJsonValue &value)
{
    // One bad character gives an empty result instead of partly decoded bytes.
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

QByteArray encodeSession(const Session &session)
{
    QJsonArray documents;
    for (const SessionDocument &document : session.documents) {
        QJsonObject object{
            {QLatin1String("path"), document.path},
            {QLatin1String("selectionStart"), double(document.selectionStart)},
            {QLatin1String("selectionLength"), double(document.selectionLength)},
            {QLatin1String("window"), showName(document.show)},
            {QLatin1String("top"), double(document.top)},
            {QLatin1String("wrap"), document.wrap == Wrap::On ? QLatin1String("on") : QLatin1String("off")},
            {QLatin1String("fontSize"), document.fontSize},
        };
        // Left out when not valid, which `documentFrom` reads back as no geometry.
        if (document.geometry.isValid()) {
            const QRect &g = document.geometry;
            object.insert(QLatin1String("geometry"), QJsonArray{g.x(), g.y(), g.width(), g.height()});
        }
        documents.append(object);
    }
    QJsonObject root{{QLatin1String("documents"), documents}, {QLatin1String("active"), session.active}};
    if (!session.folder.isEmpty())
        root.insert(QLatin1String("folder"), session.folder);
    if (!session.frameGeometry.isEmpty())
        root.insert(QLatin1String("frameGeometry"), QString::fromLatin1(session.frameGeometry.toBase64()));
    if (!session.frameState.isEmpty())
        root.insert(QLatin1String("frameState"), QString::fromLatin1(session.frameState.toBase64()));
    return QJsonDocument(root).toJson();
}

Session decodeSession(const QByteArray &bytes)
{
    Session session;
    // Bytes that are not JSON, or none, give an empty object, and so a session without documents.
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    session.folder = root.value(QLatin1String("folder")).toString();
    // Qt checks these bytes itself when they are restored, and refuses
    // what it cannot read.
    session.frameGeometry = frameBytes(root.value(QLatin1String("frameGeometry")));
    session.frameState = frameBytes(root.value(QLatin1String("frameState")));
    const QJsonArray documents = root.value(QLatin1String("documents")).toArray();
    // This counts places in the file, while `session.active` counts the documents kept, so it is
    // moved along as others drop out. With three documents, active 2 and the first one dropped,
    // the result is 1. If the active one itself is dropped, `session.active` keeps its initial
    // value.
    int active = root.value(QLatin1String("active")).toInt(-1);
    for (qsizetype i = 0; i < documents.size(); ++i) {
        if (std::optional<SessionDocument> document = documentFrom(documents[i].toObject())) {
            if (i == active)
                session.active = int(session.documents.size());
            session.documents.push_back(std::move(*document));
        }
    }
    return session;
}

QString sessionFilePath()
{
    return settingsFolderPath() + QStringLiteral("/session.json");
}

SaveResult writeSession(const Session &session)
{
    // Creates missing parent folders too, and does nothing if the folder is there. Its result is
    // not looked at; the caller learns how the save went from `SaveResult`.
    QDir().mkpath(settingsFolderPath());
    return saveFileBytes(sessionFilePath(), encodeSession(session));
}

Session readSession()
{
    const LoadResult loaded = loadFileBytes(sessionFilePath());
    return decodeSession(loaded.bytes);
}

namespace {
const QString kReopenAtStartKey = QStringLiteral("session/reopenAtStart");
}

bool sessionReopensAtStart()
{
    // Off until the user has turned it on.
    return readSetting(kReopenAtStartKey, false);
}

void setSessionReopensAtStart(bool on)
{
    writeSetting(kReopenAtStartKey, on);
}

void forgetSession()
{
    // With no file there the removal just returns false, so this may be called when no session was
    // saved.
    QFile::remove(sessionFilePath());
}
