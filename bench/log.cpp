// The exchange log as it grows: lines logged from a thread of their own through
// TMainForm::LogOn, handed over to the UI thread and shown in the real ListBoxLog of a real
// main window (offscreen). At 10,000 and at 1,000,000 lines it prints
//   - bulk: the time per line while a thread logs as fast as it can;
//   - one by one: the time per line when each line is handed over, appended and painted
//     before the next is logged, as a slow serial line does;
//   - memory: resident memory per line (RSS growth over the lines held);
//   - plain view: the one-by-one time with Qt's list view showing the whole store
//     directly, for comparison.
// The one-by-one time should not grow with the log. Then, at each size, the time of a find in
// the log (ExchangeLog::Find, letters of either case alike):
//   - whole log: a text that no line holds, so every line is searched (one that only the
//     block lines' long runs of "F" nearly hold, and a Cyrillic one);
//   - near: a text a few lines back from where the search starts, as "find next" mostly is.
#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTest>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include "support/window/MainFormProbe.h"
#include "support/window/ScriptedPrompts.h"
#include "ui/ExchangeLog.h"
#include "ui/window/MainFormUnit.h"

namespace {

// Every line of the log as one model, as a plain list view would be given it: what the pane's
// windowed model is measured against.
class WholeLogModel : public QAbstractListModel {
public:
    explicit WholeLogModel(ExchangeLog* log) : m_log(log) {
        connect(log, &ExchangeLog::Appended, this, [this](int first, int last) {
            beginInsertRows(QModelIndex(), first, last);
            m_rows = last + 1;
            endInsertRows();
        });
        m_rows = log->Count();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return m_log->Line(index.row());
    }

private:
    ExchangeLog* m_log;
    int m_rows = 0;
};

constexpr int kOneByOneLines = 2000;
constexpr int kPlainViewLines = 30;

// The exchange of one firmware block, the bulk of a long log.
const QString kBlockLine = QStringLiteral("+W0A10:") + QString(128, u'F') + QStringLiteral(":5A");

void LogOne(TMainForm& window, int n) {
    switch (n % 3) {
        case 0:
            window.LogOn(nullptr, QString(), QStringLiteral("$$$"));
            break;
        case 1:
            window.LogOn(nullptr, kBlockLine, QStringLiteral("#com<<-"));
            break;
        default:
            window.LogOn(nullptr, QStringLiteral("\r\nOK\r\n"), QStringLiteral("@com->>"));
            break;
    }
}

long ResidentBytes() {
#ifdef __GLIBC__
    malloc_trim(0);  // freed hand-over batches are not the log's
#endif
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// A thread that logs through the window, as the worker does, on request.
class Producer {
public:
    explicit Producer(TMainForm& window) : m_window(window), m_thread([this] { Run(); }) {}
    ~Producer() {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    void Log(int count) {
        {
            std::lock_guard lock(m_lock);
            m_requested += count;
        }
        m_wake.notify_one();
    }

private:
    void Run() {
        int n = 0;
        std::unique_lock lock(m_lock);
        while (true) {
            m_wake.wait(lock, [this] { return m_stop || m_requested > 0; });
            if (m_stop) return;
            const int count = m_requested;
            m_requested = 0;
            lock.unlock();
            for (int i = 0; i < count; ++i) LogOne(m_window, n++);
            lock.lock();
        }
    }

    TMainForm& m_window;
    std::mutex m_lock;
    std::condition_variable m_wake;
    int m_requested = 0;
    bool m_stop = false;
    std::thread m_thread;
};

struct FindTimes {
    int lines;
    double wholeAscii;     // ms
    double wholeCyrillic;  // ms
    double near;           // us
};

// The fastest of a few runs, in ns.
template <typename Run>
double Fastest(int runs, Run run) {
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        run();
        const double ns = double(clock.nsecsElapsed());
        if (i == 0 || ns < best) best = ns;
    }
    return best;
}

FindTimes TimeFind(const ExchangeLog* log) {
    constexpr int kRuns = 5;
    constexpr int kNearRuns = 1000;
    const int last = log->Count() - 1;
    FindTimes times{log->Count(), 0, 0, 0};
    times.wholeAscii = Fastest(kRuns, [&] { log->Find(QStringLiteral("ffff:5b"), 0, true); }) / 1e6;
    times.wholeCyrillic =
        Fastest(kRuns, [&] { log->Find(QStringLiteral("Ошибка обмена"), 0, true); }) / 1e6;
    // The last block line's reply and separator stand between.
    times.near = Fastest(1,
                         [&] {
                             for (int i = 0; i < kNearRuns; ++i)
                                 log->Find(QStringLiteral("ff:5A"), last, false);
                         }) /
                 kNearRuns / 1000;
    return times;
}

void WaitForCount(ExchangeLog* log, int count) {
    while (log->Count() < count) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Each line handed over, appended and painted before the next; ns per line.
double OneByOne(Producer& producer, ExchangeLog* log, QWidget* viewport, int lines) {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < lines; ++i) {
        const int target = log->Count() + 1;
        producer.Log(1);
        WaitForCount(log, target);
        QCoreApplication::processEvents();
        viewport->repaint();
    }
    return double(clock.nsecsElapsed()) / lines;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedPrompts prompts;
    TMainForm window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    window.BitBtn1Click();  // the pane open, 120 pixels of lines in sight
    QCoreApplication::processEvents();

    ExchangeLog* log = MainFormProbe(window).LogStore();
    auto* list = window.findChild<QListView*>(QStringLiteral("ListBoxLog"));
    Producer producer(window);
    const long residentEmpty = ResidentBytes();

    std::printf("%10s %14s %18s %16s %20s\n", "lines", "bulk us/line", "one by one us/line",
                "memory B/line", "plain view us/line");
    QList<FindTimes> finds;
    for (const int size : {10000, 1000000}) {
        const int start = log->Count();
        QElapsedTimer clock;
        clock.start();
        producer.Log(size - start);
        WaitForCount(log, size);
        const double bulk = double(clock.nsecsElapsed()) / (size - start);
        const double memory = double(ResidentBytes() - residentEmpty) / size;

        const double oneByOne = OneByOne(producer, log, list->viewport(), kOneByOneLines);

        WholeLogModel whole(log);
        QListView plain;
        plain.setUniformItemSizes(true);
        plain.resize(list->size());
        plain.setModel(&whole);
        plain.show();
        QCoreApplication::processEvents();
        const double plainView = OneByOne(producer, log, plain.viewport(), kPlainViewLines);
        plain.setModel(nullptr);

        std::printf("%10d %14.2f %18.1f %16.1f %20.1f\n", size, bulk / 1000, oneByOne / 1000,
                    memory, plainView / 1000);
        std::fflush(stdout);
        finds.append(TimeFind(log));
    }

    std::printf("\n%10s %22s %26s %14s\n", "lines", "find whole log ms", "find whole log ms (Cyr.)",
                "find near us");
    for (const FindTimes& times : std::as_const(finds))
        std::printf("%10d %22.2f %26.2f %14.2f\n", times.lines, times.wholeAscii,
                    times.wholeCyrillic, times.near);
    return 0;
}
