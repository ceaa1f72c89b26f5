// The main window on the screen it stands on. Its settings area (a scroll area around the
// settings group) has the group's designed height while the window has room for it and scrolls
// once the window is shorter. A window whose frame would not fit its screen's free area (a
// large scale factor on a small screen) is shown as large as fits, and the log pane opens
// within the screen: the settings area gives up the list's height and returns it when the
// pane closes. On a screen that holds the designed window nothing of this changes its layout.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>

class QScrollArea;
class QSplitter;
class QWidget;
class QWindow;

class ScreenFit : public QObject {
    Q_OBJECT

public:
    // paneButton carries the pane's state as its Tag (0 closed, 1 open); list is the log list
    // below the settings area in splitter.
    ScreenFit(QWidget* window, QSplitter* splitter, QScrollArea* settings, QWidget* list,
              QWidget* paneButton);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The room the window's client area has on its screen: the screen's free area less the
    // frame (a guess until the window manager has framed the window).
    QSize Room() const;

private:
    enum class Occasion { Shown, Framed, PaneToggled, Resized };

    void Schedule(Occasion occasion);
    void Fit();
    // Within the room: narrower or shorter, the settings area giving way before the list.
    // True when the window had to be made smaller.
    bool Shrink(const QSize& room);
    // The settings area back towards its designed height after the pane has closed.
    void Regrow(const QSize& room);
    // The window's width for a vertical scroll bar beside the settings, where there is room
    // (widen: the window may be made wider for it); back when the bar goes.
    void FitWidth(const QSize& room, bool widen);
    void KeepOnScreen();
    int SettingsHeight() const;
    QMargins Frame() const;

    QWidget* m_window;
    QSplitter* m_splitter;
    QScrollArea* m_settings;
    QWidget* m_list;
    QWidget* m_paneButton;
    QPointer<QWindow> m_handle;
    const int m_designedSettings;  // the settings area's designed height
    QSize m_designed;              // the window's designed size
    int m_widened = 0;             // width added for the settings' scroll bar
    int m_shownHeight = 0;         // the height the window was shown in
    bool m_scheduled = false;
    bool m_fitting = false;
    bool m_shown = false;
    bool m_squeezedForPane = false;  // the open pane's list took the settings area's height
    bool m_waitingForFrame = false;
    Occasion m_occasion = Occasion::Resized;
};
