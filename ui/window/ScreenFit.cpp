#include "ui/window/ScreenFit.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "ui/window/common/ControlTag.h"

namespace {

// The least of the settings area a squeezed window keeps: a few rows.
constexpr int kLeastSettings = 60;

bool Inside(const QWidget* area, const QWidget* widget) {
    return widget != nullptr && area->isAncestorOf(widget);
}

}  // namespace

ScreenFit::ScreenFit(QWidget* window, QSplitter* splitter, QScrollArea* settings, QWidget* list,
                     QWidget* paneButton)
    : QObject(window),
      m_window(window),
      m_splitter(splitter),
      m_settings(settings),
      m_list(list),
      m_paneButton(paneButton),
      m_designedSettings(settings->widget()->minimumHeight()),
      m_designed(window->size()) {
    m_settings->setMinimumHeight(kLeastSettings);
    m_settings->setMaximumHeight(m_designedSettings);
    // The splitter keeps the designed height in mind for the settings area: the list takes
    // what the window gains or loses, and only a window too short for the designed height
    // squeezes the settings.
    m_splitter->setSizes({m_designedSettings, m_list->height()});
    m_window->installEventFilter(this);
    m_paneButton->installEventFilter(this);
    // A control reached by keyboard is scrolled into sight.
    // The focus moves while the window's controls go; the area may be gone by then.
    connect(qApp, &QApplication::focusChanged, this,
            [area = QPointer<QScrollArea>(settings)](QWidget*, QWidget* now) {
                if (area != nullptr && Inside(area->widget(), now))
                    area->ensureWidgetVisible(now, 0, 0);
            });
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
            case QEvent::Show:
                if (QWindow* handle = m_window->windowHandle(); handle != m_handle) {
                    if (m_handle != nullptr) m_handle->removeEventFilter(this);
                    m_handle = handle;
                    if (m_handle != nullptr) {
                        m_handle->installEventFilter(this);
                        connect(m_handle, &QWindow::screenChanged, this,
                                [this] { Schedule(Occasion::Resized); });
                    }
                }
                if (!m_shown) {
                    m_shown = true;
                    m_waitingForFrame = true;
                    // Before the window is mapped, so that it appears in its size.
                    m_occasion = Occasion::Shown;
                    Fit();
                }
                break;
            case QEvent::Resize:
                if (!m_fitting) Schedule(Occasion::Resized);
                break;
            default:
                break;
        }
    } else if (watched == m_handle && event->type() == QEvent::Expose && m_waitingForFrame &&
               m_handle->isExposed()) {
        // Framed by now: the frame is no longer a guess.
        m_waitingForFrame = false;
        Schedule(Occasion::Framed);
    } else if (watched == m_paneButton && event->type() == QEvent::DynamicPropertyChange &&
               static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kTagProperty) {
        if (Tag(m_paneButton) != 0) {
            // Opening: the list takes all the window gains, the settings area keeping its
            // height (a squeezed one would otherwise take its own back first).
            m_splitter->setSizes({SettingsHeight(), m_list->height()});
        } else {
            // Closing: the list gives up all its height, the settings area nothing.
            m_list->setMinimumHeight(0);
        }
        // After the pane's own resize.
        Schedule(Occasion::PaneToggled);
    }
    return false;
}

void ScreenFit::Schedule(Occasion occasion) {
    // A pane toggled or a new screen outweighs a plain resize.
    if (!m_scheduled || occasion != Occasion::Resized) m_occasion = occasion;
    if (m_scheduled) return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        if (m_window->isVisible()) Fit();
    });
}

QMargins ScreenFit::Frame() const {
    if (m_handle != nullptr && m_handle->handle() != nullptr) {
        const QMargins margins = m_handle->frameMargins();
        if (!margins.isNull() || !m_waitingForFrame) return margins;
    }
    // Not framed yet: a title bar and thin borders.
    const int title = m_window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return QMargins(2, title, 2, 2);
}

QSize ScreenFit::Room() const {
    const QScreen* screen = m_window->screen();
    if (screen == nullptr) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QMargins frame = Frame();
    return screen->availableGeometry().size().shrunkBy(frame);
}

int ScreenFit::SettingsHeight() const {
    return m_settings->height();
}

void ScreenFit::Fit() {
    m_fitting = true;
    const QSize room = Room();
    switch (m_occasion) {
        case Occasion::Shown:
        case Occasion::Framed: {
            // As designed where the screen holds it, else as much of it as fits; once framed,
            // the room the guessed frame left unused is taken, unless the window has been
            // resized since.
            const int height = std::min(m_designed.height(), room.height());
            const bool untouched =
                m_occasion == Occasion::Shown || m_window->height() == m_shownHeight;
            if (untouched && m_window->height() < height)
                m_window->resize(m_window->width(), height);
            m_shownHeight = m_window->height() > room.height() ? room.height() : m_window->height();
            break;
        }
        case Occasion::PaneToggled:
            if (Tag(m_paneButton) == 0) Regrow(room);
            break;
        case Occasion::Resized:
            break;
    }
    // A size the user chose is not widened, nor the window moved, unless it went beyond
    // the screen. Before it is mapped, the window manager places it: it fits by now.
    const bool chosen = m_occasion == Occasion::Resized;
    const bool shrunk = Shrink(room);
    FitWidth(room, !chosen);
    if ((!chosen || shrunk) && m_occasion != Occasion::Shown) KeepOnScreen();
    m_fitting = false;
}

bool ScreenFit::Shrink(const QSize& room) {
    const bool narrower = m_window->width() > room.width();
    if (narrower) m_window->resize(room.width(), m_window->height());
    const int excess = m_window->height() - room.height();
    if (excess <= 0) return narrower;
    // An open pane keeps its list while the settings area can give way: the list's least
    // height holds it while the window is made shorter.
    if (Tag(m_paneButton) != 0 && m_list->height() > 0) {
        const int settingsGive = std::max(0, SettingsHeight() - kLeastSettings);
        m_list->setMinimumHeight(
            std::max(0, m_list->height() - std::max(0, excess - settingsGive)));
        m_squeezedForPane = true;
    }
    m_window->resize(m_window->width(), room.height());
    return true;
}

void ScreenFit::Regrow(const QSize& room) {
    // The designed height in mind again: a window with room gives it back to the settings.
    m_splitter->setSizes({m_designedSettings, 0});
    // Only what the open pane took, not what the user took by making the window shorter.
    if (!m_squeezedForPane) return;
    m_squeezedForPane = false;
    const int missing = m_designedSettings - SettingsHeight();
    const int spare = room.height() - m_window->height();
    if (missing > 0 && spare > 0)
        m_window->resize(m_window->width(), m_window->height() + std::min(missing, spare));
}

void ScreenFit::FitWidth(const QSize& room, bool widen) {
    // A squeezed settings area shows a vertical scroll bar; the window widens by its width
    // where the screen has room, so that the group is not cut at its right edge.
    const bool scrolls = SettingsHeight() < m_designedSettings;
    const int bar = m_settings->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                     m_settings->verticalScrollBar());
    if (scrolls && m_widened == 0 && widen) {
        const int wider = std::min(bar, room.width() - m_window->width());
        if (wider > 0) {
            m_widened = wider;
            m_window->resize(m_window->width() + wider, m_window->height());
        }
    } else if (!scrolls && m_widened > 0) {
        m_window->resize(m_window->width() - m_widened, m_window->height());
        m_widened = 0;
    }
}

void ScreenFit::KeepOnScreen() {
    const QScreen* screen = m_window->screen();
    if (screen == nullptr || !m_window->isVisible()) return;
    const QRect free = screen->availableGeometry();
    const QMargins frame = Frame();
    const QRect framed = m_window->geometry().marginsAdded(frame);
    QPoint at = framed.topLeft();
    if (framed.bottom() > free.bottom()) at.ry() -= framed.bottom() - free.bottom();
    if (framed.right() > free.right()) at.rx() -= framed.right() - free.right();
    at.setX(std::max(at.x(), free.left()));
    at.setY(std::max(at.y(), free.top()));
    if (at != framed.topLeft()) m_window->move(at);
}
