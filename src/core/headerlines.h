#pragma once

#include <QByteArray>
#include <QFile>

// The files of the recovery folder start with "key value\n" lines; this reads
// them one after another from `at`, each only under the key expected.
class HeaderLines {
public:
    HeaderLines(const QByteArray &bytes, qsizetype at) : bytes_(bytes), at_(at) {}

    bool field(const char *key, QByteArray &value)
    {
        const QByteArray prefix = QByteArray(key) + ' ';
        const qsizetype end = bytes_.indexOf('\n', at_);
        if (end < 0 || bytes_.mid(at_, prefix.size()) != prefix)
            return false;
        value = bytes_.mid(at_ + prefix.size(), end - at_ - prefix.size());
        at_ = end + 1;
        return true;
    }
    qsizetype position() const { return at_; }
    void moveTo(qsizetype at) { at_ = at; }

private:
    const QByteArray &bytes_;
    qsizetype at_;
};

// This boot of the machine: with a process number it tells whether a file's
// writer may still be running.
inline QByteArray systemBootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}
