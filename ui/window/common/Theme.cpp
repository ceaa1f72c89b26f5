/*
 * Measures how well colours stand apart and builds icons that stay visible on dark palettes. An
 * icon holds a ThemedEngine with a drawing function; when a pixmap is asked for, the engine reads
 * the current palette, looks in the pixmap cache, and on a miss draws the picture, lightens it if
 * the palette is dark and lets the style derive the other modes. Lightening and the public
 * Legible() share one contrast measure, built on relative luminance.
 */
#include "ui/window/common/Theme.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Takes an sRGB channel from 0 to 1 to linear light; 0.5 gives about 0.214.
double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The lightest of the backgrounds a picture stands on: the window, its buttons, its lists
// and menus. A mark that stands out from it stands out from the darker ones too.
QColor LightestBackground(const QPalette& palette) {
    QColor lightest = palette.color(QPalette::Window);
    for (const QPalette::ColorRole role : {QPalette::Button, QPalette::Base}) {
        const QColor colour = palette.color(role);
        if (RelativeLuminance(colour) > RelativeLuminance(lightest)) lightest = colour;
    }
    return lightest;
}

// The marks of image made to stand out from background, darker ones staying darker than
// lighter ones where they had to be lightened.
void Lighten(QImage& image, const QColor& background) {
    // Unpremultiplied, so that a half-transparent edge pixel holds its true colour, and 32 bits
    // wide, as the QRgb access below needs.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            const QColor colour = QColor::fromRgba(line[x]);
            const QColor legible = Legible(colour, background, kPictureContrast);
            // Legible() returns a colour that already stands out unchanged, so such pixels keep
            // their exact value.
            if (legible == colour) continue;
            QColor lifted = legible.toHsl();
            // What was darker stays a little darker than what was lighter.
            const float lightness =
                std::min(1.0f, lifted.lightnessF() + 0.25f * colour.lightnessF());
            // A grey has hue -1; 0 replaces it, which changes nothing at saturation 0. The pixel's
            // own alpha is kept, so smooth edges stay smooth.
            lifted.setHslF(std::max(lifted.hslHueF(), 0.0f), lifted.hslSaturationF(), lightness,
                           colour.alphaF());
            line[x] = lifted.rgba();
        }
    }
}

// Draws a picture at a size, for any palette.
class ThemedEngine final : public QIconEngine {
public:
    using Draw = std::function<QImage(const QSize&)>;

    ThemedEngine(QString key, Draw draw) : m_key(std::move(key)), m_draw(std::move(draw)) {}

    // The size is in device pixels. The palette is read at each call, so an existing icon follows
    // a change of theme without being rebuilt.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        Q_UNUSED(state);
        if (size.isEmpty()) return {};
        const QPalette palette = QGuiApplication::palette();
        const bool dark = IsDark(palette);
        const QColor background = LightestBackground(palette);
        // The background counts in the key just for a dark palette, where Lighten() uses it;
        // another dark background therefore gets a picture of its own.
        const QString cacheKey = QStringLiteral("ulvarn-themed:%1:%2x%3:%4:%5")
                                     .arg(m_key)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(int(mode))
                                     .arg(dark ? background.rgba() : 0u);
        QPixmap cached;
        if (QPixmapCache::find(cacheKey, &cached)) return cached;
        QImage image = m_draw(size);
        if (dark) Lighten(image, background);
        QPixmap pixmap = QPixmap::fromImage(image);
        // The style exists only under a QApplication; with a plain QGuiApplication the normal
        // picture serves for the other modes.
        if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = palette;
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        QPixmapCache::insert(cacheKey, pixmap);
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // At ratio 2 a 16 x 16 rectangle asks for 32 x 32 pixels; setting the ratio on the result
        // brings it back to 16 x 16 on screen.
        const qreal ratio = painter->device()->devicePixelRatioF();
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), drawn);
    }

    QIconEngine* clone() const override { return new ThemedEngine(m_key, m_draw); }
    QString key() const override { return QStringLiteral("ulvarn-themed"); }

private:
    QString m_key;
    Draw m_draw;
};

}  // namespace

double RelativeLuminance(const QColor& colour) {
    // Other colour models, such as the HSL used in Legible(), are converted first. The weights add
    // up to 1, so black gives 0 and white 1.
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) +
           0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // The order of the colours does not matter. Equal colours give 1, black and white 1.05 / 0.05
    // = 21, and the 0.05 keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDark(const QPalette& palette) {
    // Compares the two instead of testing against a fixed limit; equal luminances count as light.
    return RelativeLuminance(palette.color(QPalette::Window)) <
           RelativeLuminance(palette.color(QPalette::WindowText));
}

// Keeps hue, saturation and alpha and moves the lightness towards white or black until the
// contrast with background reaches ratio.
QColor Legible(const QColor& colour, const QColor& background, double ratio) {
    // A partly transparent colour is seen blended with the background.
    const auto contrast = [&background](const QColor& c) {
        const QColor seen =
            QColor::fromRgbF(c.redF() * c.alphaF() + background.redF() * (1 - c.alphaF()),
                             c.greenF() * c.alphaF() + background.greenF() * (1 - c.alphaF()),
                             c.blueF() * c.alphaF() + background.blueF() * (1 - c.alphaF()));
        return ContrastRatio(seen, background);
    };
    if (contrast(colour.toRgb()) >= ratio) return colour;
    const QColor hsl = colour.toHsl();
    const float hue = std::max(hsl.hslHueF(), 0.0f);
    // At luminance 0.18 white gives 1.05 / 0.23 = 4.57 and black 0.23 / 0.05 = 4.6, so below it
    // white offers more contrast and above it black.
    const bool lighter = RelativeLuminance(background) < 0.18;
    // The least change of lightness that reaches the ratio.
    float near = hsl.lightnessF();
    float far = lighter ? 1.0f : 0.0f;
    QColor probe;
    probe.setHslF(hue, hsl.hslSaturationF(), far, hsl.alphaF());
    // Even the extreme falls short, as with a very transparent colour; it is returned as the
    // nearest possible, so the result can miss the ratio.
    if (contrast(probe.toRgb()) < ratio) return probe.toRgb();
    // Throughout, far meets the ratio and near does not; 16 halvings shrink the gap to at most
    // 1/65536.
    for (int step = 0; step < 16; ++step) {
        const float middle = (near + far) / 2;
        probe.setHslF(hue, hsl.hslSaturationF(), middle, hsl.alphaF());
        if (contrast(probe.toRgb()) >= ratio)
            far = middle;
        else
            near = middle;
    }
    // Set again from far, since the last middle tried may have failed.
    probe.setHslF(hue, hsl.hslSaturationF(), far, hsl.alphaF());
    return probe.toRgb();
}

QIcon ThemedSvgIcon(const QString& resource) {
    // A resource that does not load gives a null icon here, not an engine drawing blanks.
    if (!QSvgRenderer(resource).isValid()) return {};
    return QIcon(new ThemedEngine(resource, [resource](const QSize& size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Loaded anew for each drawing, so the engine holds just the path; cached sizes do not
        // come here.
        QSvgRenderer renderer(resource);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }));
}

QIcon ThemedGlyph(const QString& resource) {
    QImage glyph(resource);
    if (glyph.isNull()) return {};
    glyph = glyph.convertToFormat(QImage::Format_ARGB32);
    // The top left pixel is taken as the background. Its colour turns transparent wherever it
    // occurs, inside the mark too, so the corner must not belong to the mark.
    const QRgb face = glyph.pixel(0, 0);
    for (int y = 0; y < glyph.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(glyph.scanLine(y));
        for (int x = 0; x < glyph.width(); ++x)
            if (line[x] == face) line[x] = qRgba(0, 0, 0, 0);
    }
    return QIcon(new ThemedEngine(resource, [glyph](const QSize& size) {
        // Scaling without smoothing keeps the edges hard and mixes in no new colours.
        return size == glyph.size()
                   ? glyph
                   : glyph.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }));
}
