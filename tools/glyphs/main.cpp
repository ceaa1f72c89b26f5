// Draws the log pane's bar button glyphs, Bitmap_up and Bitmap_dwn: a blue dotted line
// across, with a pair of arrowheads at either end, on the button-face colour. Run once;
// the PNGs it writes are committed under resources/log.
//
//     make-log-glyphs <output folder>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <cstdio>

namespace {

constexpr int kWidth = 333;
constexpr int kHeight = 10;
const QColor kButtonFace(240, 240, 240);
const QColor kBlue(0, 64, 208);

// A filled arrowhead 9 pixels wide and 5 high, its tip at the top or the bottom.
void DrawArrowhead(QImage& image, int left, bool up) {
    for (int row = 0; row < 5; ++row) {
        const int y = up ? 2 + row : 7 - row;
        for (int x = 4 - row; x <= 4 + row; ++x) image.setPixelColor(left + x, y, kBlue);
    }
}

QImage Glyph(bool up) {
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    image.fill(kButtonFace);
    const int lefts[] = {3, 15, kWidth - 3 - 9 - 12, kWidth - 3 - 9};
    for (int left : lefts) DrawArrowhead(image, left, up);
    for (int x = 28; x < kWidth - 28; x += 3) {
        image.setPixelColor(x, 4, kBlue);
        image.setPixelColor(x, 5, kBlue);
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-log-glyphs <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const bool ok = Glyph(true).save(out.filePath(QStringLiteral("Bitmap_up.png"))) &&
                    Glyph(false).save(out.filePath(QStringLiteral("Bitmap_dwn.png")));
    if (!ok) std::fprintf(stderr, "cannot write the glyphs to %s\n", argv[1]);
    return ok ? 0 : 1;
}
