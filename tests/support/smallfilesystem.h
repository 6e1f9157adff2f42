#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A tmpfs of `size` ("1m") mounted for one test, gone when it ends. Mounts
// only where the test runs in a mount namespace of its own (`mayMount`), so
// nothing outlives a test that dies.
class SmallFileSystem {
public:
    SmallFileSystem(const QString &where, const char *size, bool mayMount) : where_(where)
    {
        QDir().mkpath(where);
        const QByteArray options = QByteArray("size=") + size + ",mode=0777";
        mounted_ = mayMount
            && ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(where_).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return mounted_; }
    QString filler() const { return where_ + QStringLiteral("/filler"); }
    // Another file takes every free block.
    void fill() const
    {
        const int fd = ::open(QFile::encodeName(filler()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), std::size_t(block.size())) > 0) {
        }
        ::close(fd);
    }

private:
    QString where_;
    bool mounted_ = false;
};
