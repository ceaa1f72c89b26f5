#include "ui/window/common/WindowFrame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>
#include <functional>

#if defined(ULVARN_X11_FRAMES)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <cstdlib>
#include <cstring>
#endif

namespace {

constexpr char kBareFrameProperty[] = "ulvarnBareFrame";

QMargins FrameMargins(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (handle != nullptr && handle->handle() != nullptr) return handle->frameMargins();
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

QSize WithMargins(QSize size, const QMargins& m) {
    return size.grownBy(m);
}

// The window's frame on the screen; its client rectangle while no frame is known.
QRect FrameRect(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (handle == nullptr || handle->handle() == nullptr) return window->frameGeometry();
    return QRect(handle->framePosition(), WithMargins(window->size(), handle->frameMargins()));
}

// Where the frame's top-left corner goes, for the frame of over and the size of the frame.
using Anchor = std::function<QPoint(const QRect& overFrame, const QSize& frame)>;

// Watches one window: placed by a guessed frame when it is shown, by its real one when it is
// first exposed. Lives as long as the window.
class FramePlacer : public QObject {
public:
    FramePlacer(QWidget* window, const QWidget* over, Anchor anchor)
        : QObject(window), m_window(window), m_over(over), m_anchor(std::move(anchor)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show &&
            !static_cast<QShowEvent*>(event)->spontaneous()) {
            // Before the window's own show handling: a window placed here is not placed
            // again by the dialog's default centring.
            Shown();
        } else if (m_handle != nullptr && watched == m_handle && event->type() == QEvent::Expose &&
                   m_waitingForFrame && m_handle->isExposed()) {
            m_waitingForFrame = false;
            // The window manager has framed the window by now: its frame is no guess.
            if (OverShown()) Place(FrameMargins(m_window), false);
        }
        return false;
    }

private:
    bool OverShown() const { return m_over != nullptr && m_over->isVisible(); }

    void Shown() {
        if (!OverShown()) return;
        if (QWindow* handle = m_window->windowHandle(); handle != m_handle) {
            if (m_handle != nullptr) m_handle->removeEventFilter(this);
            m_handle = handle;
            if (m_handle != nullptr) m_handle->installEventFilter(this);
        }
        Place(GuessedMargins(), true);
        m_waitingForFrame = true;
    }

    // The frame the window manager is expected to give: that of the window placed against,
    // or for a frame without title bar its border on every side.
    QMargins GuessedMargins() const {
        const QMargins over = FrameMargins(m_over);
        if (m_window->property(kBareFrameProperty).toBool())
            return QMargins(over.left(), over.left(), over.left(), over.left());
        return over;
    }

    // Moves the window so that a frame of these margins stands where it belongs; unless
    // always, only when the frame it has stands elsewhere.
    void Place(const QMargins& margins, bool always) {
        const QPoint frameAt = m_anchor(FrameRect(m_over), WithMargins(m_window->size(), margins));
        // Set as the client's place, which means the same before and after the frame is known.
        if (always || FrameRect(m_window).topLeft() != frameAt)
            m_window->setGeometry(
                QRect(frameAt + QPoint(margins.left(), margins.top()), m_window->size()));
    }

    QWidget* m_window;
    QPointer<const QWidget> m_over;
    Anchor m_anchor;
    QPointer<QWindow> m_handle;
    bool m_waitingForFrame = false;
};

#if defined(ULVARN_X11_FRAMES)
// The title bar a window draws itself: its title, centred, in the colours of a selection, and
// a handle to move the window by.
class OwnTitleBar : public QLabel {
public:
    explicit OwnTitleBar(QWidget* window) : QLabel(window), m_window(window) {
        setObjectName(QStringLiteral("OwnTitleBar"));
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        QFont bold = QApplication::font();
        bold.setBold(true);
        setFont(bold);
        setFixedHeight(QFontMetrics(bold).height() + 6);
        setText(window->windowTitle());
        Recolour();
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window) {
            if (event->type() == QEvent::WindowTitleChange) setText(m_window->windowTitle());
            if (event->type() == QEvent::ActivationChange) Recolour();
        }
        return false;
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        // The window manager moves the window as it would by its own title bar.
        if (QWindow* handle = m_window->windowHandle()) handle->startSystemMove();
    }

private:
    void Recolour() {
        const QPalette::ColorGroup group =
            m_window->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
        QPalette colours = palette();
        colours.setColor(QPalette::Window, colours.color(group, QPalette::Highlight));
        colours.setColor(QPalette::WindowText, colours.color(group, QPalette::HighlightedText));
        setPalette(colours);
    }

    QWidget* m_window;
};

xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// A frame of border only, that can be moved and nothing else.
void SetBareFrameHints(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_atom_t atom = Atom(connection, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE) return;
    enum : quint32 {
        kHasFunctions = 1u << 0,
        kHasDecorations = 1u << 1,
        kFunctionMove = 1u << 2,
        kDecorationBorder = 1u << 1,
    };
    // flags, functions, decorations, input mode, status
    const quint32 hints[5] = {kHasFunctions | kHasDecorations, kFunctionMove, kDecorationBorder, 0,
                              0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom, atom, 32, 5, hints);
}

// A toolbar first, a dialog for window managers that know no toolbars.
void SetToolbarType(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_atom_t property = Atom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t types[2] = {Atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                 Atom(connection, "_NET_WM_WINDOW_TYPE_DIALOG")};
    if (property == XCB_ATOM_NONE || types[0] == XCB_ATOM_NONE) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32,
                        types[1] == XCB_ATOM_NONE ? 1 : 2, types);
}

using FrameHints = void (*)(xcb_connection_t*, xcb_window_t);

// Qt writes its own hints whenever it creates the native window; these go on top, before
// the window is mapped (the window manager reads them when it maps the window).
class FrameHinter : public QObject {
public:
    FrameHinter(QWidget* window, FrameHints hints)
        : QObject(window), m_window(window), m_hints(hints) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show) {
            if (xcb_connection_t* connection = X11Connection()) {
                m_hints(connection, static_cast<xcb_window_t>(m_window->winId()));
                xcb_flush(connection);
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    FrameHints m_hints;
};
#endif

}  // namespace

void PlaceFrameFrom(QWidget* window, const QWidget* over, QPoint offset) {
    if (window == nullptr || over == nullptr) return;
    new FramePlacer(window, over->window(), [offset](const QRect& overFrame, const QSize&) {
        return overFrame.topLeft() + offset;
    });
}

void CentreFrameOn(QWidget* window, const QWidget* over) {
    if (window == nullptr || over == nullptr) return;
    new FramePlacer(window, over->window(), [](const QRect& overFrame, const QSize& frame) {
        QRect placed(QPoint(), frame);
        placed.moveCenter(overFrame.center());
        return placed.topLeft();
    });
}

void UseTitleBarWithoutButtons(QWidget* window) {
#if defined(ULVARN_X11_FRAMES)
    if (window == nullptr || X11Connection() == nullptr) return;
    window->setProperty(kBareFrameProperty, true);
    new FrameHinter(window, SetBareFrameHints);
    auto* bar = new OwnTitleBar(window);
    const int height = bar->height();
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != bar) control->move(control->pos() + QPoint(0, height));
    }
    const QSize size = window->size() + QSize(0, height);
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(size);
    else
        window->resize(size);
    bar->setGeometry(0, 0, size.width(), height);
#else
    static_cast<void>(window);
#endif
}

void UseTitleBarWithCloseOnly(QWidget* window) {
#if defined(ULVARN_X11_FRAMES)
    if (window != nullptr) new FrameHinter(window, SetToolbarType);
#else
    static_cast<void>(window);
#endif
}
