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

// A title bar that shows the window's title and offers no button: the window manager is asked
// for a frame of border only, that can be moved but not closed, minimised, maximised or
// resized (Motif hints on X11), and the window draws the title bar itself above its designed
// client area, which keeps its size and places (the window grows by the bar). Dragging the
// bar moves the window. Openbox, among others, keeps a close button in every title bar it
// draws, whatever the hints ask for. Elsewhere than on X11 the window system's own title bar
// shows the title. Call once the window's controls and size are set, before it is first shown.
void UseTitleBarWithoutButtons(QWidget* window);

// The window manager's title bar with a close box and without minimise and maximise boxes.
// On X11 the window is also typed a toolbar, whose frame openbox (and others) give no such
// boxes, while openbox ignores the Motif hints that ask for none. Call before the window is
// first shown.
void UseTitleBarWithCloseOnly(QWidget* window);
