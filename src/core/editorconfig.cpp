#include "editorconfig.h"

#include <QFile>

#include <editorconfig/editorconfig.h>

#include <cstring>
#include <memory>

QByteArray editorConfigIndent(const QString &path)
{
    if (path.isEmpty())
        return {};
    const std::unique_ptr<void, int (*)(editorconfig_handle)> handle(editorconfig_handle_init(), editorconfig_handle_destroy);
    if (!handle || editorconfig_parse(QFile::encodeName(path).constData(), handle.get()) != 0)
        return {};
    QByteArray style;
    int size = 0;
    for (int i = 0; i < editorconfig_handle_get_name_value_count(handle.get()); ++i) {
        const char *name = nullptr;
        const char *value = nullptr;
        editorconfig_handle_get_name_value(handle.get(), i, &name, &value);
        if (std::strcmp(name, "indent_style") == 0)
            style = value;
        else if (std::strcmp(name, "indent_size") == 0)
            size = std::atoi(value);
    }
    if (style == "tab")
        return "\t";
    // The spaces of a level: a size alone says spaces too. The file's own
    // figures are bounded, so that a stray value cannot make a huge level.
    if ((style == "space" || style.isEmpty()) && size > 0 && size <= 16)
        return QByteArray(size, ' ');
    return {};
}
