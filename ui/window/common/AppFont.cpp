#include "ui/window/common/AppFont.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

namespace {
// Only the regular face: the bold face fonts-wine ships draws as the regular weight, and
// without it a bold caption is drawn from the regular face, emboldened.
const char* const kFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
};
}  // namespace

void InstallAppFont() {
    const QString family = QStringLiteral("Tahoma");
    if (!QFontDatabase::hasFamily(family)) {
        for (const char* file : kFontFiles) {
            if (QFile::exists(QLatin1String(file)))
                QFontDatabase::addApplicationFont(QLatin1String(file));
        }
    }
    if (!QFontDatabase::hasFamily(family)) return;
    QFont font(family);
    font.setPointSize(8);
    QApplication::setFont(font);
}

QFont TahomaOfHeight(const QFont& base, int pixels) {
    QFont font(base);
    font.setFamily(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    return font;
}
