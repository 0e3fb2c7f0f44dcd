// Draws the program's icon (a film strip with a play mark, in the window's
// blue) as PNG files of the given sizes:
//   qv_make_icon <folder> 48 128 256  ->  <folder>/<n>x<n>/qovinta.png
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstdlib>

namespace {

QImage Icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    // The body: a rounded square in the accent blue, lighter at the top.
    QLinearGradient body(0, 16, 0, 240);
    body.setColorAt(0, QColor(74, 144, 226));
    body.setColorAt(1, QColor(28, 84, 160));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 44, 44);
    // Film perforations along both edges.
    p.setBrush(QColor(255, 255, 255, 170));
    for (int n = 0; n < 5; ++n) {
        p.drawRoundedRect(QRectF(34, 42 + n * 38, 18, 22), 4, 4);
        p.drawRoundedRect(QRectF(204, 42 + n * 38, 18, 22), 4, 4);
    }
    // The play mark.
    QPainterPath play;
    play.moveTo(100, 78);
    play.lineTo(180, 128);
    play.lineTo(100, 178);
    play.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(play);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qv_make_icon <folder> <size>...\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int n = 2; n < argc; ++n) {
        const int size = std::atoi(argv[n]);
        if (size <= 0) return 2;
        const QString dir = QString("%1/%2x%2").arg(folder).arg(size);
        if (!QDir().mkpath(dir)) return 1;
        const QString file = dir + "/qovinta.png";
        // Written beside and renamed, so a failure leaves no half picture.
        const QString part = file + ".part";
        QFile::remove(part);
        if (!Icon(size).save(part, "PNG")) return 1;
        QFile::remove(file);
        if (!QFile::rename(part, file)) return 1;
    }
    return 0;
}
