#include "messages.h"

namespace Messages {

QString cannotOpenFile(const QString &path)
{
    return QStringLiteral("Cannot open file %1").arg(path);
}

QString cannotCreateFile(const QString &path)
{
    return QStringLiteral("Cannot create file %1").arg(path);
}

QString fileTooLarge(const QString &path, qint64 limit)
{
    return QStringLiteral("Cannot open file %1: it is larger than %2 MB, the most the editor can open with the memory free now")
        .arg(path, QString::number(limit >> 20));
}

QString failedToSaveStream()
{
    return QStringLiteral("Failed to Save Stream");
}

QString saveRepaired(const QString &path)
{
    return QStringLiteral("The last save of %1 was cut short; the file was put back as it was before that save").arg(path);
}

QString saveChanges(const QString &fileName)
{
    return QStringLiteral("Save changes to %1?").arg(fileName);
}

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

} // namespace Messages

UserError::UserError(const QString &message)
    : std::runtime_error(message.toStdString()), message_(message)
{
}
