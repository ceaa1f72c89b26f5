#include "ui/window/WindowFrame.h"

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

#include <cstdlib>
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
// The window manager reads these from the client window when it maps it.
void SetMotifHints(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    xcb_connection_t* connection = x11->connection();
    static const char kName[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof(kName) - 1, kName), nullptr);
    if (reply == nullptr) return;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);

    enum : quint32 {
        kHasFunctions = 1u << 0,
        kHasDecorations = 1u << 1,
        kFunctionMove = 1u << 2,
        kDecorationBorder = 1u << 1,
    };
    // flags, functions, decorations, input mode, status
    const quint32 hints[5] = {kHasFunctions | kHasDecorations, kFunctionMove, kDecorationBorder, 0,
                              0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()), atom, atom, 32, 5, hints);
    xcb_flush(connection);
}

// Qt writes its own hints whenever it creates the native window; these go on top, before
// the window is mapped.
class BareFrame : public QObject {
public:
    explicit BareFrame(QWidget* window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show &&
            QGuiApplication::platformName() == QLatin1String("xcb"))
            SetMotifHints(m_window);
        return false;
    }

private:
    QWidget* m_window;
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

void UseBareFrame(QWidget* window) {
    if (window == nullptr) return;
    window->setProperty(kBareFrameProperty, true);
#if defined(ULVARN_X11_FRAMES)
    new BareFrame(window);
#endif
}
