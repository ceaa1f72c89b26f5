// The windows under a real X11 window manager: openbox on an X server of the test's own
// (run-under-openbox starts both). Where the real message boxes and dialogs stand is read
// from the X server and the window manager (xwininfo, _NET_FRAME_EXTENTS), never from the
// program's own idea of its frames; so is what the upload window's frame offers.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <memory>

#include "device/COMThreadUnit.h"
#include "firmware/window/FrmFWupdateUnit.h"
#include "firmware/window/FrmSelectVersUnit.h"
#include "support/SimProcess.h"
#include "support/window/WindowRig.h"
#include "support/window/WindowWatch.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/FrmAboutUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/Prompts.h"
#include "ui_ConnectFormUnit.h"
#include "ui_MainFormUnit.h"

namespace {

// Motif hints: the functions field is read only with this flag.
constexpr quint32 kMotifHasFunctions = 1u << 0;
constexpr quint32 kMotifFunctionAll = 1u << 0;
constexpr quint32 kMotifFunctionMinimize = 1u << 3;
constexpr quint32 kMotifFunctionMaximize = 1u << 4;
constexpr quint32 kMotifFunctionClose = 1u << 5;

QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(5000)) return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// A client window as the X server and the window manager see it.
struct XWindow {
    bool viewable = false;
    QRect client;          // on the root window
    QList<int> extents;    // _NET_FRAME_EXTENTS: left, right, top, bottom; empty: not framed
    QStringList allowed;   // _NET_WM_ALLOWED_ACTIONS
    QList<quint32> motif;  // _MOTIF_WM_HINTS
    QStringList states;    // _NET_WM_STATE
    QString title;         // _NET_WM_NAME, as the window manager shows it

    bool framed() const { return viewable && extents.size() == 4; }
    QRect frame() const {
        if (!framed()) return client;
        return client.adjusted(-extents[0], -extents[2], extents[1], extents[3]);
    }
    QPointF frameCentre() const {
        const QRect f = frame();
        return QPointF(f.x() + f.width() / 2.0, f.y() + f.height() / 2.0);
    }
};

XWindow QueryX(WId id) {
    XWindow x;
    const QString hex = QStringLiteral("0x%1").arg(id, 0, 16);
    const QString info = Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex});
    auto number = [&](const char* label) {
        const QRegularExpression pattern(QLatin1String(label) + QStringLiteral(R"(:\s+(-?\d+))"));
        return pattern.match(info).captured(1).toInt();
    };
    x.client = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                     number("Width"), number("Height"));
    x.viewable = info.contains(QStringLiteral("Map State: IsViewable"));

    const QString props =
        Run(QStringLiteral("xprop"),
            {QStringLiteral("-id"), hex, QStringLiteral("_NET_FRAME_EXTENTS"),
             QStringLiteral("_NET_WM_ALLOWED_ACTIONS"), QStringLiteral("_MOTIF_WM_HINTS"),
             QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_NAME")});
    static const QRegularExpression property(QStringLiteral(R"(^(\w+)\([^)]*\) = (.*)$)"),
                                             QRegularExpression::MultilineOption);
    for (auto it = property.globalMatch(props); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QStringList values = match.captured(2).split(QStringLiteral(", "));
        const QString name = match.captured(1);
        if (name == QLatin1String("_NET_FRAME_EXTENTS")) {
            for (const QString& value : values) x.extents << value.toInt();
        } else if (name == QLatin1String("_MOTIF_WM_HINTS")) {
            for (const QString& value : values) x.motif << value.toUInt(nullptr, 0);
        } else if (name == QLatin1String("_NET_WM_ALLOWED_ACTIONS")) {
            x.allowed = values;
        } else if (name == QLatin1String("_NET_WM_STATE")) {
            x.states = values;
        } else if (name == QLatin1String("_NET_WM_NAME")) {
            const QString quoted = match.captured(2);
            x.title = quoted.mid(1, quoted.size() - 2);
        }
    }
    return x;
}

QString Describe(const XWindow& x) {
    const QRect f = x.frame();
    QStringList extents;
    for (int e : x.extents) extents << QString::number(e);
    return QStringLiteral("frame %1,%2 %3x%4 client %5,%6 extents %7%8")
        .arg(f.x())
        .arg(f.y())
        .arg(f.width())
        .arg(f.height())
        .arg(x.client.x())
        .arg(x.client.y())
        .arg(extents.join(u','))
        .arg(x.viewable ? QString() : QStringLiteral(" unmapped"));
}

}  // namespace

class tst_wm_windows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void messageBoxes_frameStandsAt100Right100BelowMainFrame_data();
    void messageBoxes_frameStandsAt100Right100BelowMainFrame();
    void fileDialogs_titledByTheirOwnOrTheToolkitsBesideProgramName_data();
    void fileDialogs_titledByTheirOwnOrTheToolkitsBesideProgramName();
    void dialogs_frameCentredOnMainFrame_data();
    void dialogs_frameCentredOnMainFrame();
    void uploadWindow_hasNoButtonsAndMinimisingKeepsProgramShown();

private:
    // Shows the main window, its frame at frameAt, and waits until the window manager has
    // framed it.
    bool showMain(QPoint frameAt);
    // Waits until the window manager has framed the window and shows it.
    static XWindow WaitFramed(QWidget* window);
    // Connects to the simulator through the real connection dialog at 19200 baud.
    bool connectTo(SimProcess& sim);
    // Checks that window's frame is centred on the main window's frame (within the pixel
    // that halving an odd size leaves).
    void checkCentred(QWidget* window);

    std::unique_ptr<TMainForm> m_window;
};

void tst_wm_windows::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString root = Run(QStringLiteral("xprop"),
                             {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    QVERIFY2(root.contains(QStringLiteral("window id")), "no window manager runs on the display");
    // The real prompts run: no answers are installed.
    Prompts::install(nullptr);
}

void tst_wm_windows::init() {
    // The protocol's waits: the erases the tests look at take seconds, as a module's do, and
    // nothing waits out a time-out.
    m_window = std::make_unique<TMainForm>();
}

void tst_wm_windows::cleanup() {
    m_window.reset();
}

XWindow tst_wm_windows::WaitFramed(QWidget* window) {
    XWindow x;
    // The caller checks what it got.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            x = QueryX(window->winId());
            return x.framed() && window->windowHandle()->isExposed();
        },
        5000));
    return x;
}

bool tst_wm_windows::showMain(QPoint frameAt) {
    m_window->move(frameAt);
    m_window->show();
    const XWindow main = WaitFramed(m_window.get());
    if (!main.framed()) return false;
    // The window manager places the main window where it was asked to; the test's
    // references are taken from the X server all the same.
    return QTest::qWaitFor([&] { return QueryX(m_window->winId()).frame().topLeft() == frameAt; },
                           5000);
}

bool tst_wm_windows::connectTo(SimProcess& sim) {
    if (!sim.start()) return false;
    WindowWatch<TConnectForm> dialog([&](TConnectForm* shown) {
        PickConnection(*shown, sim.portName(), kSpeed19200);
        shown->form()->ConnectButton->click();
    });
    MainFormProbe(*m_window).form()->ConnectBtn->trigger();
    return dialog.acted() && WaitConnected(*m_window);
}

void tst_wm_windows::checkCentred(QWidget* window) {
    const XWindow shown = WaitFramed(window);
    QVERIFY2(shown.framed(), qPrintable(Describe(shown)));
    // The designed caption, with nothing added.
    QVERIFY(!window->windowTitle().isEmpty());
    QCOMPARE(shown.title, window->windowTitle());
    const XWindow main = QueryX(m_window->winId());
    auto centred = [&] {
        const QPointF offset = QueryX(window->winId()).frameCentre() - main.frameCentre();
        return std::abs(offset.x()) <= 1.0 && std::abs(offset.y()) <= 1.0;
    };
    QTRY_VERIFY2(centred(),
                 qPrintable(QStringLiteral("%1 over main %2")
                                .arg(Describe(QueryX(window->winId())), Describe(main))));
}

void tst_wm_windows::messageBoxes_frameStandsAt100Right100BelowMainFrame_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QPoint>("mainAt");
    QTest::newRow("information") << "information" << QPoint(60, 40);
    QTest::newRow("error, main window elsewhere") << "error" << QPoint(333, 211);
    QTest::newRow("question") << "question" << QPoint(60, 40);
}

void tst_wm_windows::messageBoxes_frameStandsAt100Right100BelowMainFrame() {
    QFETCH(QString, kind);
    QFETCH(QPoint, mainAt);
    QVERIFY(showMain(mainAt));
    const QPoint expected = QueryX(m_window->winId()).frame().topLeft() + QPoint(100, 100);

    QString described;
    WindowWatch<QMessageBox> watch([&](QMessageBox* box) {
        const auto close = qScopeGuard([box] { box->done(QMessageBox::No); });
        const XWindow shown = WaitFramed(box);
        QVERIFY2(shown.framed(), qPrintable(Describe(shown)));
        QTRY_COMPARE(QueryX(box->winId()).frame().topLeft(), expected);
        // The toolkit's caption is the program's name.
        QCOMPARE(QueryX(box->winId()).title, ProgramName());
        described = Describe(QueryX(box->winId()));
    });
    if (kind == QLatin1String("question"))
        Prompts::current().askYesNo(m_window.get(), QStringLiteral("Файл существует. Заменить?"));
    else
        Prompts::current().message(
            m_window.get(),
            kind == QLatin1String("error") ? MessageKind::Error : MessageKind::Information,
            QStringLiteral("Прошивка возможна только на скорости 19200"));
    QVERIFY(watch.acted());
    qInfo("%s", qPrintable(described));
}

void tst_wm_windows::fileDialogs_titledByTheirOwnOrTheToolkitsBesideProgramName_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("title");  // the caller's; empty: none
    QTest::addColumn<QString>("expected");
    // The toolkit's titles in the language of its translation.
    const QString beside = QStringLiteral(" — ") + ProgramName();
    QTest::newRow("settings file, open")
        << false << "" << QCoreApplication::translate("QFileDialog", "Open") + beside;
    QTest::newRow("settings file, save")
        << true << "" << QCoreApplication::translate("QFileDialog", "Save As") + beside;
    QTest::newRow("log, its own title") << true << "ВЫБОР ФАЙЛА ДЛЯ СОХРАНЕНИЯ ПРОТОКОЛА ОБМЕНА"
                                        << "ВЫБОР ФАЙЛА ДЛЯ СОХРАНЕНИЯ ПРОТОКОЛА ОБМЕНА";
}

void tst_wm_windows::fileDialogs_titledByTheirOwnOrTheToolkitsBesideProgramName() {
    QFETCH(bool, save);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QVERIFY(showMain(QPoint(60, 40)));
    QString shown;
    WindowWatch<QFileDialog> watch([&](QFileDialog* dialog) {
        const auto cancel = qScopeGuard([dialog] { dialog->reject(); });
        const XWindow x = WaitFramed(dialog);
        QVERIFY2(x.framed(), qPrintable(Describe(x)));
        QTRY_VERIFY(!QueryX(dialog->winId()).title.isEmpty());
        shown = QueryX(dialog->winId()).title;
    });
    FileDialogSpec spec;
    spec.title = title;
    spec.filter = QStringLiteral("Ini File|*.ini");
    if (save)
        Prompts::current().saveFileName(m_window.get(), spec);
    else
        Prompts::current().openFileName(m_window.get(), spec);
    QVERIFY(watch.acted());
    QCOMPARE(shown, expected);
}

void tst_wm_windows::dialogs_frameCentredOnMainFrame_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QPoint>("mainAt");
    QTest::newRow("connection dialog") << "TConnectForm" << QPoint(60, 40);
    QTest::newRow("connection dialog, main window elsewhere") << "TConnectForm" << QPoint(333, 211);
    QTest::newRow("language dialog") << "TFrmSelectVers" << QPoint(333, 211);
    QTest::newRow("upload window") << "TFrmFWupdate" << QPoint(60, 40);
    QTest::newRow("About box") << "TFrmAbout" << QPoint(333, 211);
}

void tst_wm_windows::dialogs_frameCentredOnMainFrame() {
    QFETCH(QString, window);
    QFETCH(QPoint, mainAt);
    QVERIFY(showMain(mainAt));

    if (window == QLatin1String("TConnectForm")) {
        WindowWatch<TConnectForm> dialog([&](TConnectForm* shown) {
            const auto cancel = qScopeGuard([shown] { shown->reject(); });
            checkCentred(shown);
        });
        MainFormProbe(*m_window).form()->ConnectBtn->trigger();
        QVERIFY(dialog.acted());
        QVERIFY(m_window->Thread() == nullptr);
        return;
    }
    if (window == QLatin1String("TFrmAbout")) {
        WindowWatch<TFrmAbout> box([&](TFrmAbout* shown) {
            const auto close = qScopeGuard([shown] { shown->accept(); });
            checkCentred(shown);
        });
        MainFormProbe(*m_window).form()->mnuAbout->trigger();
        QVERIFY(box.acted());
        return;
    }

    // The erase takes long enough to look at the upload window while it runs.
    SimProcess sim({"--no-pace", "--erase-ms", "2000"});
    QVERIFY(connectTo(sim));
    const bool upload = window == QLatin1String("TFrmFWupdate");
    WindowWatch<TFrmSelectVers> language([&](TFrmSelectVers* shown) {
        const auto end = qScopeGuard([&] { upload ? shown->accept() : shown->reject(); });
        if (!upload) checkCentred(shown);
    });
    WindowWatch<TFrmFWupdate> uploading([&](TFrmFWupdate* shown) {
        QVERIFY(shown->Running());
        checkCentred(shown);
    });
    QString result;
    WindowWatch<QMessageBox> message([&](QMessageBox* box) {
        result = box->text();
        box->done(QMessageBox::Ok);
    });
    MainFormProbe(*m_window).form()->BtnFwLoad->trigger();
    QVERIFY(language.acted());
    QCOMPARE(uploading.acted(), upload);
    QCOMPARE(result, upload ? QStringLiteral("Прошивка прошла успешно") : QString());
}

void tst_wm_windows::uploadWindow_hasNoButtonsAndMinimisingKeepsProgramShown() {
    QVERIFY(showMain(QPoint(60, 40)));
    SimProcess sim({"--no-pace", "--erase-ms", "3000"});
    QVERIFY(connectTo(sim));

    WindowWatch<TFrmSelectVers> language([](TFrmSelectVers* shown) { shown->accept(); });
    XWindow seen;
    bool restored = false;
    WindowWatch<TFrmFWupdate> uploading([&](TFrmFWupdate* shown) {
        seen = WaitFramed(shown);
        if (!seen.framed()) return;
        // Minimised through the window manager while the upload runs.
        Run(QStringLiteral("xdotool"),
            {QStringLiteral("windowminimize"), QString::number(shown->winId())});
        restored = QTest::qWaitFor(
            [&] {
                const XWindow upload = QueryX(shown->winId());
                const XWindow main = QueryX(m_window->winId());
                return !shown->isMinimized() && upload.viewable && main.viewable &&
                       !upload.states.contains(QStringLiteral("_NET_WM_STATE_HIDDEN")) &&
                       !main.states.contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
            },
            5000);
    });
    QString result;
    WindowWatch<QMessageBox> message([&](QMessageBox* box) {
        result = box->text();
        box->done(QMessageBox::Ok);
    });
    MainFormProbe(*m_window).form()->BtnFwLoad->trigger();
    QVERIFY(uploading.acted());

    // No title bar: openbox keeps its buttons there, whatever the hints ask for.
    QVERIFY2(seen.framed(), qPrintable(Describe(seen)));
    QCOMPARE(seen.extents[2], seen.extents[0]);
    // Window managers that read the hints offer neither closing nor resizing.
    QCOMPARE(seen.motif.size(), 5);
    QVERIFY(seen.motif[0] & kMotifHasFunctions);
    const quint32 functions = seen.motif[1];
    QVERIFY(!(functions & (kMotifFunctionAll | kMotifFunctionMinimize | kMotifFunctionMaximize |
                           kMotifFunctionClose)));
    QVERIFY(!seen.allowed.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ")));
    QVERIFY2(restored, "the program stayed hidden after the upload window was minimised");
    QCOMPARE(result, QStringLiteral("Прошивка прошла успешно"));
}

QTEST_MAIN(tst_wm_windows)
#include "tst_wm_windows.moc"
