// Pictures that stay legible in any palette. The toolbar's and menus' pictures and the log
// bar's glyphs are drawn for a light button face; under a dark palette (a dark desktop theme,
// Fusion with a dark palette) each is drawn anew for it at every use: colours too close to the
// background are lightened, hue kept, until they stand out from it. Under a light palette they
// are drawn as designed.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QPalette;

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& a, const QColor& b);

// The contrast a picture's marks keep against a dark palette's background, with some room
// for the edges that antialiasing blends into it.
inline constexpr double kPictureContrast = 3.5;

// A palette whose window is darker than its text.
bool IsDark(const QPalette& palette);

// colour with its lightness moved away from background until the two reach ratio (or
// lightness runs out); its hue, saturation and alpha kept. A partly transparent colour is
// judged as it is seen, blended with the background.
QColor Legible(const QColor& colour, const QColor& background, double ratio);

// An SVG resource drawn at any size for the application's palette at the time.
QIcon ThemedSvgIcon(const QString& resource);

// A bitmap resource drawn on a button face of its own colour (the colour of its top-left
// pixel): that colour becomes transparent, so the glyph lies on whatever face the style draws,
// and the marks follow the palette as the pictures do.
QIcon ThemedGlyph(const QString& resource);
