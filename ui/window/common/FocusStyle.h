// A clear focus mark in whatever style the program runs in (Fusion, the platform's own, one
// chosen with -style): a two-pixel frame in the palette's highlight colour, or its text colour
// where the highlight would not stand out from the background, around the text of a radio
// button or check box, around a tool button and around a list's current row. Drawn, as the
// styles draw theirs, once the keyboard has moved the focus; everything else is the style's.
#pragma once

#include <QProxyStyle>

class FocusStyle : public QProxyStyle {
    Q_OBJECT

public:
    // The style named by key (QStyleFactory's names) with the focus mark of its own.
    explicit FocusStyle(const QString& key);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// Wraps the application's style, keeping which one it is.
void InstallFocusStyle();
