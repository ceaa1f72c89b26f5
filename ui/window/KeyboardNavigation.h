// The main window by keyboard. Tab goes through the settings in reading order (the rows of the
// group left to right, top to bottom, as the window's form lists them), one stop per radio
// group, on its marked button (the arrow keys move within the group), past a group another one
// covers; then the log bar, the log list while it shows a row, and the toolbar's buttons left
// to right, whose commands are the menus' too. F10 opens the first menu; every menu, item and
// dialog button has its mnemonic (Alt and the underlined letter).
#pragma once

#include <QList>
#include <QObject>

class QAbstractButton;
class QGroupBox;
class QMainWindow;
class QToolBar;
class QWidget;
namespace Ui {
class TMainForm;
}

class KeyboardNavigation : public QObject {
    Q_OBJECT

public:
    KeyboardNavigation(QMainWindow* window, Ui::TMainForm* form);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The toolbar's buttons in their order, each taking the focus from Tab.
    static QList<QWidget*> ToolButtons(QToolBar* toolBar);

private:
    // Only the marked button of each radio group takes the focus from Tab; none of a group
    // that another stands in front of.
    void UpdateRadioStops();
    void UpdateListStop();

    // The window's form goes before its controls do: what the filter compares with is kept.
    Ui::TMainForm* m_form;
    const QObject* m_listViewport;
    QList<QGroupBox*> m_radioGroups;
};
