/*
 * Drives a list view over the exchange log with a scroll bar, a selection and a search of its own.
 * The bar's value is the log row at the top. Each change of it goes through ShowRows, which moves
 * the row model's window and then the caret. Sync fits the bar's range to the log and the
 * viewport, and has to follow whatever changes either: new lines, clearing, a resize, the find
 * bar. The selection is an anchor and a caret in log rows, both -1 when there is none, so it
 * survives scrolling.
 */
#include "ui/window/LogPane.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "ui/ExchangeLog.h"
#include "ui/window/ExchangeLogView.h"

namespace {

// Pixels added to the widest line's text, so that its end does not touch the edge.
constexpr int kExtentMargin = 10;
constexpr int kFindTextWidth = 180;

}  // namespace

// The pane belongs to the list and the row model to the pane. The scroll bar starts without a
// parent and gets one from addScrollBarWidget.
LogPane::LogPane(ExchangeLog* log, QListView* list)
    : QObject(list),
      m_log(log),
      m_list(list),
      m_viewport(list->viewport()),
      m_window(new ExchangeLogWindow(log, this)),
      m_bar(new QScrollBar(Qt::Vertical)),
      m_findBar(new QWidget(list)),
      m_findText(new QLineEdit(m_findBar)),
      m_findNote(new QLabel(m_findBar)) {
    m_list->setUniformItemSizes(true);
    // The view's own selection would name rows of the window, not of the log.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setModel(m_window);
    // The view's current row, framed while it has the focus, is the selection's caret; the
    // view itself scrolls nothing.
    m_list->setAutoScroll(false);
    // Connected after setModel, which gives the view a new selection model. When the view moves
    // its current row by itself, ShowCaret puts it back.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &LogPane::ShowCaret);
    UpdateColours();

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

    // A sibling of the viewport, not its child: the viewport moves its children along when
    // it scrolls sideways.
    m_findBar->setObjectName(QStringLiteral("LogFindBar"));
    m_findBar->setAutoFillBackground(true);
    m_findBar->setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(m_findBar);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    m_findText->setObjectName(QStringLiteral("LogFindText"));
    m_findText->setFixedWidth(kFindTextWidth);
    row->addWidget(m_findText);
    const auto addButton = [this, row](const char* name, QStyle::StandardPixmap picture) {
        auto* button = new QToolButton(m_findBar);
        button->setObjectName(QLatin1String(name));
        button->setIcon(m_findBar->style()->standardIcon(picture, nullptr, button));
        button->setAutoRaise(true);
        row->addWidget(button);
        return button;
    };
    QToolButton* previous = addButton("LogFindPrevious", QStyle::SP_ArrowUp);
    QToolButton* next = addButton("LogFindNext", QStyle::SP_ArrowDown);
    m_findNote->setObjectName(QStringLiteral("LogFindNote"));
    row->addWidget(m_findNote, 1);
    QToolButton* close = addButton("LogFindClose", QStyle::SP_TitleBarCloseButton);
    Retranslate();
    m_findBar->hide();
    connect(previous, &QToolButton::clicked, this, [this] { FindNext(false); });
    connect(next, &QToolButton::clicked, this, [this] { FindNext(true); });
    connect(close, &QToolButton::clicked, this, &LogPane::CloseFind);
    // A note speaks of the text last searched for, so typing removes it.
    connect(m_findText, &QLineEdit::textChanged, m_findNote, &QLabel::clear);
    m_findText->installEventFilter(this);

    connect(m_bar, &QScrollBar::valueChanged, this, &LogPane::ShowRows);
    connect(m_log, &ExchangeLog::Appended, this, &LogPane::Appended);
    // The row model connected to this signal first, in its constructor, so it is already empty
    // when the selection is dropped here.
    connect(m_log, &ExchangeLog::Cleared, this, [this] {
        ClearSelection();
        m_findNote->clear();
        Sync(true);
    });
    m_list->installEventFilter(this);
    m_viewport->installEventFilter(this);
    // Shows the lines the log may already hold.
    Sync(true);
}

bool LogPane::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address: the list may be half destroyed when its last events come.
    if (watched == m_viewport) {
        switch (event->type()) {
            case QEvent::Resize:
                PlaceFindBar();
                // A resize keeps the newest lines in sight if they were there before; otherwise
                // the top row stays. The comparison is made before Sync changes the range.
                Sync(m_bar->value() == m_bar->maximum());
                break;
            case QEvent::Wheel: {
                const auto* wheel = static_cast<QWheelEvent*>(event);
                const QPoint delta = wheel->angleDelta();
                // Sideways turns, and turns with Alt held, go on to the view, which scrolls
                // horizontally itself.
                const bool vertical = std::abs(delta.y()) >= std::abs(delta.x()) &&
                                      !(wheel->modifiers() & Qt::AltModifier);
                if (vertical && m_bar->isVisible()) {
                    QCoreApplication::sendEvent(m_bar, event);
                    return true;
                }
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::MouseButtonRelease:
                return Mouse(static_cast<QMouseEvent*>(event));
            default:
                break;
        }
    } else if (watched == m_list) {
        if (event->type() == QEvent::ShortcutOverride) {
            // The pane's own keys win over the window's shortcuts (Ctrl+C connects) while
            // the pane has the focus.
            auto* key = static_cast<QKeyEvent*>(event);
            // Accepting the override makes Qt deliver the key as an ordinary press, which then
            // reaches Key. Escape is claimed just while the find bar is open, so otherwise it
            // keeps its meaning in the window.
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll) ||
                (key->key() == Qt::Key_Escape && !m_findBar->isHidden())) {
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            return Key(static_cast<QKeyEvent*>(event));
        } else if (event->type() == QEvent::PaletteChange) {
            UpdateColours();
        }
    } else if (watched == m_findText && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Enter searches forward and Shift+Enter backward.
                FindNext(!(key->modifiers() & Qt::ShiftModifier));
                return true;
            case Qt::Key_Escape:
                CloseFind();
                return true;
            default:
                break;
        }
    }
    return false;
}

int LogPane::HorizontalExtent() const {
    return m_window->HorizontalExtent();
}

int LogPane::SelectedFirst() const {
    // The caret may stand on either side of the anchor: anchor 7 and caret 3 select rows 3 to 7.
    return m_anchor < 0 ? -1 : std::min(m_anchor, m_caret);
}

int LogPane::SelectedLast() const {
    return m_anchor < 0 ? -1 : std::max(m_anchor, m_caret);
}

// Both ends are clamped to the log, so callers may step past it: Shift+Up on row 0 asks for -1 and
// stays on 0. On an empty log any request clears the selection.
void LogPane::Select(int anchor, int caret) {
    const int count = m_log->Count();
    if (count == 0) return ClearSelection();
    m_anchor = std::clamp(anchor, 0, count - 1);
    m_caret = std::clamp(caret, 0, count - 1);
    m_window->SetSelection(SelectedFirst(), SelectedLast());
    ShowCaret();
}

void LogPane::SelectAll() {
    Select(0, m_log->Count() - 1);
}

void LogPane::ClearSelection() {
    m_anchor = -1;
    m_caret = -1;
    m_window->SetSelection(0, -1);
    ShowCaret();
}

void LogPane::CopySelection() const {
    // With nothing selected the clipboard keeps what it had.
    if (m_anchor < 0) return;
    // The text comes from the log, not from the row model, so control characters are copied as
    // they are and not as marks.
    QApplication::clipboard()->setText(m_log->Text(SelectedFirst(), SelectedLast()));
}

QWidget* LogPane::FindBar() const {
    return m_findBar;
}

void LogPane::OpenFind() {
    // Shown first: PlaceFindBar and FullRows both treat a hidden bar as absent. Sync then takes
    // the rows it covers out of the page.
    m_findBar->show();
    PlaceFindBar();
    Sync(m_bar->value() == m_bar->maximum());
    m_findText->setFocus(Qt::ShortcutFocusReason);
    m_findText->selectAll();
}

void LogPane::CloseFind() {
    // Read before hiding, because Qt moves the focus away from a widget being hidden. A bar closed
    // without the focus leaves the focus where it is.
    const bool hadFocus = m_findBar->isAncestorOf(QApplication::focusWidget());
    m_findBar->hide();
    m_findNote->clear();
    Sync(m_bar->value() == m_bar->maximum());
    if (hadFocus) m_list->setFocus(Qt::OtherFocusReason);
}

void LogPane::FindNext(bool forward) {
    m_findNote->clear();
    const QString text = m_findText->text();
    if (text.isEmpty()) return;
    // From the selected line on; with none, from the lines in sight.
    int from = forward ? m_caret + 1 : m_caret - 1;
    // With ten full rows from row 40, a forward search starts at 40 and a backward one at 49, or
    // at the last line if the log ends sooner.
    if (m_anchor < 0) {
        const int top = m_bar->value();
        from = forward ? top : std::min(m_log->Count(), top + FullRows()) - 1;
    }
    const int row = m_log->Find(text, from, forward);
    if (row < 0) {
        m_findNote->setText(tr("Не найдено"));
        return;
    }
    // A hit on the far side of the start means the search went round: with row 5 selected it
    // starts at 6, so a hit on row 2 came from the beginning.
    if (forward && row < from) m_findNote->setText(tr("Поиск продолжен с начала"));
    if (!forward && row > from) m_findNote->setText(tr("Поиск продолжен с конца"));
    Select(row, row);
    Reveal(row, true);
}

void LogPane::Retranslate() {
    m_findText->setPlaceholderText(tr("Найти в протоколе"));
    const struct {
        const char* name;
        QString hint;
    } hints[] = {
        {"LogFindPrevious", tr("Найти предыдущее (Shift+Enter)")},
        {"LogFindNext", tr("Найти следующее (Enter)")},
        {"LogFindClose", tr("Закрыть поиск (Esc)")},
    };
    // The buttons are found by the object names given in the constructor; a name changed in one
    // place alone would leave its button without a hint.
    for (const auto& hint : hints) {
        if (auto* button = m_findBar->findChild<QToolButton*>(QLatin1String(hint.name)))
            button->setToolTip(hint.hint);
    }
    // A note of the last find would stay in the language it was given in.
    m_findNote->clear();
}

// Counts just the rows wholly visible above the find bar: a viewport of 200 pixels with a bar of
// 24 leaves 176, which is 13 rows of 13 pixels. At least one is reported, so the page and the
// window are never empty by height alone.
int LogPane::FullRows() const {
    const int covered = m_findBar->isHidden() ? 0 : m_findBar->height();
    return std::max(1, (m_viewport->height() - covered) / ExchangeLogWindow::kItemHeight);
}

void LogPane::Appended(int first, int last) {
    const QFontMetrics metrics(m_list->font());
    int widest = 0;
    // Measures the new lines alone, since the extent never shrinks, and in their shown form,
    // because marks have widths of their own.
    for (int row = first; row <= last; ++row)
        widest = std::max(
            widest, metrics.horizontalAdvance(ExchangeLogWindow::ShownText(m_log->Line(row))));
    m_window->RaiseExtent(widest + kExtentMargin);
    // New lines always bring the end of the log into sight.
    Sync(true);
}

void LogPane::Sync(bool toEnd) {
    // Showing or hiding the bar resizes the viewport, which asks for another pass.
    if (m_syncing) {
        m_again = true;
        // A request for the end is remembered even if later nested calls do not ask for it.
        m_againToEnd = m_againToEnd || toEnd;
        return;
    }
    m_syncing = true;
    do {
        m_again = false;
        const int full = FullRows();
        // The highest top row that still fills the page: 100 lines with 13 full rows give 87,
        // showing rows 87 to 99.
        const int maximum = std::max(0, m_log->Count() - full);
        m_bar->setRange(0, maximum);
        m_bar->setPageStep(full);
        if (toEnd) m_bar->setValue(maximum);
        // Called directly because the bar signals just a changed value: when a short log grows
        // from 3 lines to 4, the value stays 0 but the window must grow.
        ShowRows();
        const bool needed = maximum > 0;
        // The policy is touched only when the need changes. The resize it causes comes back into
        // Sync, sets m_again and makes the loop measure once more.
        if (needed != m_barNeeded) {
            m_barNeeded = needed;
            m_list->setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOn
                                                      : Qt::ScrollBarAlwaysOff);
        }
        // The wish for the end lasts through all passes; otherwise a viewport made shorter by this
        // pass could leave the last line out of sight.
        toEnd = toEnd || m_againToEnd;
        m_againToEnd = false;
    } while (m_again);
    m_syncing = false;
}

void LogPane::ShowRows() {
    m_window->SetWindow(m_bar->value(), FullRows());
    // The caret is a log row, so its place in the view changes whenever the window moves.
    ShowCaret();
}

void LogPane::ShowCaret() {
    // Caret 50 in a window from 40 is row 10. A caret above the window gives a negative row, for
    // which index returns an invalid index, so the view then has no current row.
    const int row = m_caret - m_window->First();
    const QModelIndex caret =
        m_caret >= 0 && row < m_window->rowCount() ? m_window->index(row) : QModelIndex();
    // Setting the current row emits currentChanged, which calls this method again; the comparison
    // ends that round.
    if (m_list->currentIndex() != caret) m_list->setCurrentIndex(caret);
}

// Scrolls just when the row is out of sight. With ten full rows from 20, row 35 moves the top to
// 30 when centred and to 26 otherwise, where it is the last full row. The bar clamps values beyond
// its range.
void LogPane::Reveal(int row, bool centred) {
    const int full = FullRows();
    const int top = m_bar->value();
    if (row >= top && row < top + full) return;
    if (centred)
        m_bar->setValue(row - full / 2);
    else
        m_bar->setValue(row < top ? row : row - full + 1);
}

bool LogPane::Key(QKeyEvent* key) {
    if (key->matches(QKeySequence::Copy)) {
        CopySelection();
        return true;
    }
    if (key->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return true;
    }
    if (key->key() == Qt::Key_Escape && !m_findBar->isHidden()) {
        CloseFind();
        return true;
    }
    // The keys become slider actions, so plain scrolling can be left to the bar and Shift can
    // reuse the same direction and step.
    QAbstractSlider::SliderAction action;
    switch (key->key()) {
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
    // Without Shift the keys scroll and leave the selection alone.
    if (!(key->modifiers() & Qt::ShiftModifier)) {
        m_bar->triggerAction(action);
        return true;
    }
    // Shift: the caret moves and the selection follows it. Without a selection the caret
    // comes in from just outside the lines in sight.
    const int count = m_log->Count();
    if (count == 0) return true;
    const bool down = action == QAbstractSlider::SliderSingleStepAdd ||
                      action == QAbstractSlider::SliderPageStepAdd ||
                      action == QAbstractSlider::SliderToMaximum;
    int anchor = m_anchor;
    int caret = m_caret;
    // With rows 20 to 29 in sight, Shift+Down puts the anchor on 20 and the caret on 19, and the
    // step below selects row 20 alone. Shift+PageDown goes from 19 to 29 and selects the whole
    // page.
    if (anchor < 0) {
        const int first = m_bar->value();
        const int last = std::min(count, first + FullRows()) - 1;
        anchor = down ? first : last;
        caret = down ? first - 1 : last + 1;
    }
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            --caret;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            ++caret;
            break;
        case QAbstractSlider::SliderPageStepSub:
            caret -= FullRows();
            break;
        case QAbstractSlider::SliderPageStepAdd:
            caret += FullRows();
            break;
        case QAbstractSlider::SliderToMinimum:
            caret = 0;
            break;
        default:
            caret = count - 1;
            break;
    }
    Select(anchor, caret);
    // Uses the clamped m_caret; the local caret may lie past either end of the log.
    Reveal(m_caret, false);
    return true;
}

// Returns true for what the pane has handled, which keeps it from the view, and false for the
// rest.
bool LogPane::Mouse(QMouseEvent* mouse) {
    const int y = qRound(mouse->position().y());
    switch (mouse->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            if (mouse->button() != Qt::LeftButton) return false;
            const int row = RowAt(y);
            // Shift+click keeps the anchor and moves the caret to the clicked row; without a
            // selection it acts as a plain click.
            const bool extend = (mouse->modifiers() & Qt::ShiftModifier) && m_anchor >= 0;
            // A press on the blank space starts no drag, so moving on from there selects nothing.
            m_dragging = row >= 0;
            if (row < 0) {
                if (!extend) ClearSelection();
            } else {
                Select(extend ? m_anchor : row, row);
            }
            return true;
        }
        case QEvent::MouseMove: {
            if (!m_dragging || !(mouse->buttons() & Qt::LeftButton)) return false;
            // Dragged beyond the lines in sight, the lines scroll a step per move.
            int row = RowAt(y);
            if (y < 0) {
                m_bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                // Read after the step, so the selection reaches the line that has just come into
                // sight.
                row = m_bar->value();
            } else if (row < 0) {
                // Below the full rows the lines scroll. Over the blank space after a short log
                // they do not, and the last line is taken.
                if (y >= FullRows() * ExchangeLogWindow::kItemHeight)
                    m_bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                row = std::min(m_log->Count(), m_bar->value() + FullRows()) - 1;
            }
            Select(m_anchor, row);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (mouse->button() != Qt::LeftButton) return false;
            m_dragging = false;
            return true;
        default:
            return false;
    }
}

int LogPane::RowAt(int y) const {
    // A partly visible row at the bottom, or one under the find bar, is not counted as hit.
    if (y < 0 || y >= FullRows() * ExchangeLogWindow::kItemHeight) return -1;
    // Every row starts at the viewport's left edge or left of it.
    const QModelIndex index = m_list->indexAt(QPoint(0, y));
    return index.isValid() ? m_window->First() + index.row() : -1;
}

void LogPane::PlaceFindBar() {
    if (m_findBar->isHidden()) return;
    // The find bar is the list's child, so the viewport's geometry, given in the list's
    // coordinates, can be used as it is.
    const QRect area = m_viewport->geometry();
    const int height = m_findBar->sizeHint().height();
    // QRect's bottom is its last pixel, hence the 1: an area of 200 from 0 has bottom 199, and a
    // bar of 24 starts at 176. In a lower viewport the bar stays at its top edge.
    m_findBar->setGeometry(area.left(), std::max(area.top(), area.bottom() + 1 - height),
                           area.width(), height);
    m_findBar->raise();
}

void LogPane::UpdateColours() {
    const QPalette palette = m_list->palette();
    // The Active colours are taken whatever the focus, so the selection looks the same while the
    // user types in the find bar.
    m_window->SetSelectionColours(palette.brush(QPalette::Active, QPalette::Highlight),
                                  palette.brush(QPalette::Active, QPalette::HighlightedText));
}
