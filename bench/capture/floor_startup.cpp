// The floor for start-up: a bare Qt program that shows one frame bitmap in a
// window shaped to its non-key pixels (the top-left pixel gives the key).
#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: floor_startup FRAME.bmp\n");
        return 2;
    }
    QImage frame(QString::fromLocal8Bit(argv[1]));
    if (frame.isNull()) return 1;
    QRgb key = frame.pixel(0, 0);
    QLabel window;
    window.setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    window.setWindowTitle("floor frame");
    window.setPixmap(QPixmap::fromImage(frame));
    window.resize(frame.size());
    window.setMask(QBitmap::fromImage(frame.createMaskFromColor(key, Qt::MaskInColor)));
    window.show();
    return app.exec();
}
