// "Серийная настройка": the bench of modules in a window of its own, beside the main window
// and independent of its connection. The operator picks the profile (the main window's
// settings or a settings file), an image to flash first or none, whether to verify, and how
// the modules get their labels; then ticks the adapters with a module on them among every port
// the system lists (the list follows plugging and unplugging). Start runs every ticked adapter
// at once, each on its own worker; each row shows its step, a bar during an upload, then a
// large pass or fail with its cause on one line, and waits for the next module ("Подключите
// следующий прибор"), which starts by itself, or by Enter or the row's button. Stop ends every
// row cleanly; closing asks first while a row works.
#pragma once

#include <QMap>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "device/PortDetails.h"
#include "ui/SeriesBench.h"
#include "ui/window/SeriesRowView.h"

namespace Ui {
class TSeriesForm;
}

class TSeriesForm : public QWidget {
    Q_OBJECT

public:
    // The main window's settings as its controls hold them now.
    using ProfileSource = std::function<DeviceSettings()>;

    explicit TSeriesForm(ProfileSource mainSettings, QWidget* parent = nullptr);
    ~TSeriesForm() override;

    Ui::TSeriesForm* form() const { return ui.get(); }  // the designed controls
    // The waits of the rows' workers; the protocol's unless a test shortens them.
    void setExchangeTiming(const ExchangeTiming& timing) { m_timing = timing; }
    // The row of an adapter the system lists; nullptr for none.
    SeriesRowView* rowView(const QString& port) const;
    // The bench of the last Start; nullptr before one.
    SeriesBench* bench() const { return m_bench.get(); }
    // A row works on a module.
    bool working() const { return m_bench && m_bench->working(); }
    // Looks at the system's port list now; the window does so every second, off its thread.
    void refreshPorts();

    void BtnStartClick();
    void BtnStopClick();
    void BtnSaveReportClick();
    void BtnProfileFileClick();

    // Stops every row, and ends once they have stopped (at once when none works): for the
    // program's end. A second call stops without waiting for a block on the line.
    void stopForExit(std::function<void()> stopped);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The port list is followed while the window shows.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void lookAtPorts();
    // The rows follow the list: names as listed, fresh the details of those new to the window.
    void applyPorts(const std::vector<std::string>& names, const QList<PortDetails>& fresh);
    bool prepareSetup(SeriesSetup& setup);
    void joinBench(SeriesRowView* view, bool start);
    void startRow(SeriesRowView* view);
    void onBenchStopped();
    void showCounts();
    void refreshControls();
    void retranslate();

    std::unique_ptr<Ui::TSeriesForm> ui;
    const ProfileSource m_mainSettings;
    ExchangeTiming m_timing;
    std::unique_ptr<SeriesBench> m_bench;
    QMap<QString, SeriesRowView*> m_views;
    QTimer m_portWatch;
    QThreadPool m_portLook;  // one look at a time
    bool m_lookingAtPorts = false;
    int m_done = 0;  // of the window's benches, since it opened
    int m_failed = 0;
    bool m_closeWhenStopped = false;
    std::function<void()> m_exitWhenStopped;
};
