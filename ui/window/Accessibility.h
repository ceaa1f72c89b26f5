// What assistive technology hears of the main window: every setting named by the caption the
// window shows for it and described by the group it belongs to, with the change mark's "В
// приборе: …" beneath while the setting differs from the module; the log bar named for what it
// opens; the log list named, its direction marks explained (also as its tooltip), its lines
// readable one by one. Follows the language and the marks as they change.
#pragma once

#include <QObject>

class QMainWindow;
class QWidget;
namespace Ui {
class TMainForm;
}

class Accessibility : public QObject {
    Q_OBJECT

public:
    Accessibility(QMainWindow* window, Ui::TMainForm* form);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // What the log bar opens, the name of the bar and of the log's list.
    static QString LogName();
    // The explanation of the log's direction marks and drawn control characters.
    static QString LogMarks();

private:
    void Describe();
    void DescribeLogBar();
    void Schedule();

    QMainWindow* m_window;
    // The window's form goes before its controls do: what the filter compares with is kept.
    Ui::TMainForm* m_form;
    const QObject* m_logBar;
    bool m_scheduled = false;
};
