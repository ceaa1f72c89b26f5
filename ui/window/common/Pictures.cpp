/*
 * SvgIcon renders its pixmaps at once at fixed sizes, while Picture turns an index into a resource
 * path and leaves the drawing to ThemedSvgIcon's engine.
 */
#include "ui/window/common/Pictures.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <array>

#include "ui/window/common/Theme.h"

namespace {

// In index order. A name too many does not compile; one too few would leave a null pointer at the
// end.
constexpr std::array<const char*, kPictureCount> kFiles = {
    "plug",   "plug-off", "from-device", "to-device", "device",
    "floppy", "stick",    "folder",      "firmware",  "about",
};

QPixmap Render(QSvgRenderer& renderer, int side) {
    QPixmap pixmap(side, side);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

}  // namespace

QIcon SvgIcon(const QString& resource, std::initializer_list<int> sides) {
    QSvgRenderer renderer(resource);
    if (!renderer.isValid()) return {};
    QIcon icon;
    for (const int side : sides) icon.addPixmap(Render(renderer, side));
    return icon;
}

QIcon Picture(int index) {
    if (index < 0 || index >= kPictureCount) return {};
    // Drawn at the size asked for, sharp on dense screens, and for the palette of the time.
    return ThemedSvgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(kFiles[index])));
}
