// Top-level windows placed by their frames: the title bar and borders that the window manager
// puts around a window. The window manager adds the frame only when it maps the window, so
// until then its size is a guess (the frame of the window placed against); the window is put
// where the guess says before it appears and moved once more, on its first exposure, when the
// real frame differs.
#pragma once

#include <QPoint>

class QWidget;

// Every time window is shown, its frame's top-left corner goes offset pixels right of and
// below the top-left corner of the frame of over's window. Nothing happens while that is not
// shown.
void PlaceFrameFrom(QWidget* window, const QWidget* over, QPoint offset);

// Every time window is shown, its frame is centred on the frame of over's window.
void CentreFrameOn(QWidget* window, const QWidget* over);

// Asks the window manager for a frame without title bar and buttons, that can be moved but
// not closed, minimised, maximised or resized (Motif hints on X11; elsewhere nothing). Some
// window managers ignore the functions and offer them in a window menu all the same; they
// still show no buttons without a title bar. Call before the window is first shown.
void UseBareFrame(QWidget* window);
