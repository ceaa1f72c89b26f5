#include "ui/window/Pictures.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <array>

namespace {

// The position is the index callers pass: 2 gives ":/icons/from-device.svg".
constexpr std::array<const char*, kPictureCount> kFiles = {
    "plug",   "plug-off", "from-device", "to-device", "device",
    "floppy", "stick",    "folder",      "firmware",  "about",
};

// The fill comes first because a new pixmap's contents are undefined and the drawing may not cover
// them.
QPixmap Render(QSvgRenderer& renderer, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

}  // namespace

QIcon Picture(int index) {
    if (index < 0 || index >= kPictureCount) return {};
    // Rendered here rather than through the SVG icon plugin, which may be missing.
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(kFiles[index])));
    if (!renderer.isValid()) return {};
    QIcon icon;
    for (int side : {16, 32}) icon.addPixmap(Render(renderer, side));
    return icon;
}
