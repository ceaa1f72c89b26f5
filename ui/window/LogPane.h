// The exchange log pane: the log in ListBoxLog. Qt's list view lays out every one of its rows
// again on each insertion, which at hundreds of thousands of lines makes every new line cost
// tens of milliseconds; so the view holds only the rows in sight (ExchangeLogWindow), and a
// scroll bar of the pane's own, standing where the view's vertical one would be, spans the
// log. For the same reason the pane, not the view, keeps which lines are selected (in log
// rows, so scrolling and new lines leave the selection where it is), and a find bar of its
// own lies over the foot of the list while it is open.
#pragma once

#include <QObject>

class ExchangeLog;
class ExchangeLogWindow;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListView;
class QMouseEvent;
class QScrollBar;
class QWidget;

class LogPane : public QObject {
    Q_OBJECT

public:
    LogPane(ExchangeLog* log, QListView* list);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The rows' common width in pixels.
    int HorizontalExtent() const;

    // The selected rows of the log, first <= last; both -1 when none is.
    int SelectedFirst() const;
    int SelectedLast() const;
    void Select(int anchor, int caret);
    void SelectAll();
    void ClearSelection();
    // The selected lines, as the saved file holds them, onto the clipboard as plain text.
    void CopySelection() const;

    // Shows the find bar and puts the focus in its text.
    void OpenFind();
    void CloseFind();
    // The next (or previous) line holding the find bar's text becomes the selection and is
    // brought into sight; the bar says when the search went round the log's end or found
    // nothing.
    void FindNext(bool forward);
    QWidget* FindBar() const;
    // The find bar's texts in the current language.
    void Retranslate();

private:
    int FullRows() const;
    void Appended(int first, int last);
    // Fits the scroll bar to the log and the viewport; toEnd puts the last line in sight.
    void Sync(bool toEnd);
    void ShowRows();
    void ShowCaret();  // the view's current row follows the caret while it is in sight
    void Reveal(int row, bool centred);
    bool Key(QKeyEvent* key);
    bool Mouse(QMouseEvent* mouse);
    int RowAt(int y) const;  // the log row at a height in the viewport; -1 below the last
    void PlaceFindBar();
    void UpdateColours();

    ExchangeLog* m_log;
    QListView* m_list;
    QWidget* m_viewport;
    ExchangeLogWindow* m_window;
    QScrollBar* m_bar;
    QWidget* m_findBar;
    QLineEdit* m_findText;
    QLabel* m_findNote;
    bool m_barNeeded = false;
    bool m_syncing = false;
    bool m_again = false;
    bool m_againToEnd = false;
    // The selection runs from the anchor (where it was started) to the caret (where it was
    // last extended to), in log rows; -1: nothing selected.
    int m_anchor = -1;
    int m_caret = -1;
    bool m_dragging = false;
};
