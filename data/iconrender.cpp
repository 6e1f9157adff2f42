// Draws the program's icon at the bitmap sizes icon themes expect, at build
// time, so that only its vector drawing lives in the sources.
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ICON.svg SIZE OUT.png\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int size = QString::fromLocal8Bit(argv[2]).toInt();
    const QImage image = QIcon(QString::fromLocal8Bit(argv[1])).pixmap(size, size).toImage();
    if (image.isNull() || image.width() != size || !image.save(QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "cannot draw %s at %d pixels\n", argv[1], size);
        return 1;
    }
    return 0;
}
