#include "ui/window/LogPane.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "ui/ExchangeLog.h"
#include "ui/window/ExchangeLogView.h"

namespace {

constexpr int kExtentMargin = 10;

}  // namespace

LogPane::LogPane(ExchangeLog* log, QListView* list)
    : QObject(list),
      m_log(log),
      m_list(list),
      m_viewport(list->viewport()),
      m_window(new ExchangeLogWindow(log, this)),
      m_bar(new QScrollBar(Qt::Vertical)) {
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setModel(m_window);

    m_bar->setObjectName(QStringLiteral("ListBoxLogScrollBar"));
    m_bar->setSingleStep(1);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->addScrollBarWidget(m_bar, Qt::AlignBottom);
    // The view's own bar has nothing to scroll: the rows it holds fit the viewport. While
    // a resize is not yet laid out they may not, and the view must not scroll them.
    QScrollBar* own = m_list->verticalScrollBar();
    own->hide();
    connect(own, &QScrollBar::valueChanged, this, [own](int value) {
        if (value != 0) own->setValue(0);
    });

    connect(m_bar, &QScrollBar::valueChanged, this, &LogPane::ShowRows);
    connect(m_log, &ExchangeLog::Appended, this, &LogPane::Appended);
    connect(m_log, &ExchangeLog::Cleared, this, [this] { Sync(true); });
    m_list->installEventFilter(this);
    m_viewport->installEventFilter(this);
    Sync(true);
}

bool LogPane::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address: the list may be half destroyed when its last events come.
    if (watched == m_viewport) {
        if (event->type() == QEvent::Resize) {
            Sync(m_bar->value() == m_bar->maximum());
        } else if (event->type() == QEvent::Wheel) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const QPoint delta = wheel->angleDelta();
            const bool vertical = std::abs(delta.y()) >= std::abs(delta.x()) &&
                                  !(wheel->modifiers() & Qt::AltModifier);
            if (vertical && m_bar->isVisible()) {
                QCoreApplication::sendEvent(m_bar, event);
                return true;
            }
        }
    } else if (watched == m_list && event->type() == QEvent::KeyPress) {
        return Key(static_cast<QKeyEvent*>(event)->key());
    }
    return false;
}

int LogPane::HorizontalExtent() const {
    return m_window->HorizontalExtent();
}

int LogPane::FullRows() const {
    return std::max(1, m_viewport->height() / ExchangeLogWindow::kItemHeight);
}

void LogPane::Appended(int first, int last) {
    const QFontMetrics metrics(m_list->font());
    int widest = 0;
    for (int row = first; row <= last; ++row)
        widest = std::max(
            widest, metrics.horizontalAdvance(ExchangeLogWindow::ShownText(m_log->Line(row))));
    m_window->RaiseExtent(widest + kExtentMargin);
    Sync(true);
}

void LogPane::Sync(bool toEnd) {
    // Showing or hiding the bar resizes the viewport, which asks for another pass.
    if (m_syncing) {
        m_again = true;
        m_againToEnd = m_againToEnd || toEnd;
        return;
    }
    m_syncing = true;
    do {
        m_again = false;
        const int full = FullRows();
        const int maximum = std::max(0, m_log->Count() - full);
        m_bar->setRange(0, maximum);
        m_bar->setPageStep(full);
        if (toEnd) m_bar->setValue(maximum);
        ShowRows();
        const bool needed = maximum > 0;
        if (needed != m_barNeeded) {
            m_barNeeded = needed;
            m_list->setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOn
                                                      : Qt::ScrollBarAlwaysOff);
        }
        toEnd = toEnd || m_againToEnd;
        m_againToEnd = false;
    } while (m_again);
    m_syncing = false;
}

void LogPane::ShowRows() {
    m_window->SetWindow(m_bar->value(), FullRows());
}

bool LogPane::Key(int key) {
    QAbstractSlider::SliderAction action;
    switch (key) {
        case Qt::Key_Up:
            action = QAbstractSlider::SliderSingleStepSub;
            break;
        case Qt::Key_Down:
            action = QAbstractSlider::SliderSingleStepAdd;
            break;
        case Qt::Key_PageUp:
            action = QAbstractSlider::SliderPageStepSub;
            break;
        case Qt::Key_PageDown:
            action = QAbstractSlider::SliderPageStepAdd;
            break;
        case Qt::Key_Home:
            action = QAbstractSlider::SliderToMinimum;
            break;
        case Qt::Key_End:
            action = QAbstractSlider::SliderToMaximum;
            break;
        default:
            return false;
    }
    m_bar->triggerAction(action);
    return true;
}
