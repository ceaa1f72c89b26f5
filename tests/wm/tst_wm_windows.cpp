// The windows under a real X11 window manager: openbox on an X server of the test's own
// (run-under-openbox starts both). Where the real message boxes and dialogs stand is read
// from the X server and the window manager (xwininfo, _NET_FRAME_EXTENTS), never from the
// program's own idea of its frames; so is what the frames of the upload window and the
// language dialog offer, down to the buttons of their title bars and the pixels on screen.
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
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
#include "ui/window/common/Prompts.h"
#include "ui_ConnectFormUnit.h"
#include "ui_FrmFWupdateUnit.h"
#include "ui_MainFormUnit.h"

namespace {

// A question (Yes and No), or a box with OK alone.
bool IsQuestion(QMessageBox* box) {
    return box->button(QMessageBox::No) != nullptr;
}
bool IsNotQuestion(QMessageBox* box) {
    return !IsQuestion(box);
}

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
    QString name;          // _NET_WM_NAME, as the window manager shows it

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
            x.name = match.captured(2).mid(1).chopped(1);  // without its quotes
        }
    }
    return x;
}

// The X server's own windows, through the application's connection to it.
xcb_connection_t* X11() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

struct XChild {
    QRect rect;  // in the coordinates of the window whose tree was walked
    bool viewable = false;
};

// Every window below window, in window's coordinates.
void Descendants(xcb_connection_t* c, xcb_window_t window, QPoint offset, QList<XChild>& out) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (tree == nullptr) return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    for (int i = 0; i < count; ++i) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (geometry != nullptr && attributes != nullptr) {
            const QRect rect(offset + QPoint(geometry->x, geometry->y),
                             QSize(geometry->width, geometry->height));
            out.append({rect, attributes->map_state == XCB_MAP_STATE_VIEWABLE});
            Descendants(c, children[i], rect.topLeft(), out);
        }
        std::free(geometry);
        std::free(attributes);
    }
    std::free(tree);
}

// The buttons in the title bar openbox framed the client with. Openbox draws every part of a
// title bar as a window of its own, mapped only while shown: the window's icon and the label
// with its title, then a square window for each button (minimise, maximise, close) right of
// the label. -1 when the frame cannot be read.
int TitleBarButtons(WId client, const XWindow& seen) {
    xcb_connection_t* c = X11();
    if (c == nullptr || !seen.framed()) return -1;
    // The frame: the client's ancestor just below the root.
    xcb_window_t frame = static_cast<xcb_window_t>(client);
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, frame), nullptr);
        if (tree == nullptr) return -1;
        const bool top = tree->parent == tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (top) break;
        frame = parent;
    }
    QList<XChild> parts;
    Descendants(c, frame, QPoint(), parts);
    const int titleBottom = seen.extents[2];
    QList<QRect> shown;
    for (const XChild& part : parts) {
        // Not the strips of its edges and grips.
        if (part.viewable && part.rect.bottom() < titleBottom &&
            std::min(part.rect.width(), part.rect.height()) >= 6)
            shown << part.rect;
    }
    // The label: the widest part narrower than the title bar itself.
    const int frameWidth = seen.frame().width();
    QRect label;
    for (const QRect& part : shown) {
        if (part.width() < frameWidth - 2 * seen.extents[0] && part.width() > label.width())
            label = part;
    }
    if (label.isNull()) return 0;
    int buttons = 0;
    for (const QRect& part : shown) {
        if (part.width() == part.height() && part.left() > label.right()) ++buttons;
    }
    return buttons;
}

// The X server's pixels of rect (on the root window): how many have the colour.
double ShareOfColour(const QRect& rect, const QColor& colour) {
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (image.isNull() || image.size() != rect.size()) return 0;
    int same = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) same += image.pixel(x, y) == colour.rgb();
    }
    return double(same) / (image.width() * image.height());
}

// Counts the events of one type the watched object receives while the counter lives.
class EventCounter : public QObject {
public:
    EventCounter(QObject* watched, QEvent::Type type) : m_watched(watched), m_type(type) {
        watched->installEventFilter(this);
    }
    ~EventCounter() override {
        if (m_watched) m_watched->removeEventFilter(this);
    }
    int count() const { return m_count; }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type) ++m_count;
        return false;
    }

private:
    QPointer<QObject> m_watched;
    QEvent::Type m_type;
    int m_count = 0;
};

void PointerTo(QPoint at) {
    Run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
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
    void uploadWindow_titleBarWithoutButtonsAndNoWayOutWhileRunning();
    void languageDialog_titleBarWithCloseBoxOnly();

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
    QCOMPARE(shown.name, window->windowTitle());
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
        QCOMPARE(QueryX(box->winId()).name, ProgramName());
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
        QTRY_VERIFY(!QueryX(dialog->winId()).name.isEmpty());
        shown = QueryX(dialog->winId()).name;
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
    WindowWatch<QMessageBox> message(
        [&](QMessageBox* box) {
            result = box->text();
            box->done(QMessageBox::Ok);
        },
        IsNotQuestion);
    // After a success: whether to write the backup back; No leaves the module as it is.
    WindowWatch<QMessageBox> question([](QMessageBox* box) { box->done(QMessageBox::No); },
                                      IsQuestion);
    MainFormProbe(*m_window).form()->BtnFwLoad->trigger();
    QVERIFY(language.acted());
    QCOMPARE(uploading.acted(), upload);
    QCOMPARE(result, upload ? QStringLiteral("Прошивка прошла успешно") : QString());
}

void tst_wm_windows::uploadWindow_titleBarWithoutButtonsAndNoWayOutWhileRunning() {
    QVERIFY(showMain(QPoint(60, 40)));
    // The erase takes long enough for everything the window is put through meanwhile.
    SimProcess sim({"--no-pace", "--erase-ms", "4000"});
    QVERIFY(connectTo(sim));

    WindowWatch<TFrmSelectVers> language([](TFrmSelectVers* shown) { shown->accept(); });
    XWindow seen;
    int buttons = -1;
    QString barText;
    QRect bar;
    QSize client;
    QRect label;
    QRect progress;
    double barShown = 0;
    double textShown = 0;
    bool closeAsked = false;
    bool stayedAfterClose = false;
    bool dragged = false;
    QPoint draggedTo;
    bool restored = false;
    WindowWatch<TFrmFWupdate> uploading([&](TFrmFWupdate* shown) {
        seen = WaitFramed(shown);
        if (!seen.framed()) return;
        buttons = TitleBarButtons(shown->winId(), seen);
        if (auto* own = shown->findChild<QLabel*>(QStringLiteral("OwnTitleBar"))) {
            barText = own->text();
            bar = own->geometry();
            client = shown->size() - QSize(0, bar.height());
            label = shown->form()->Label1->geometry().translated(0, -bar.height());
            progress = shown->form()->ProgressBar1->geometry().translated(0, -bar.height());
            // On screen, as the X server has it: the bar's colour with its title's pixels.
            const QRect onScreen(seen.client.topLeft() + bar.topLeft(), bar.size());
            QTRY_VERIFY(ShareOfColour(onScreen, own->palette().color(QPalette::Window)) > 0.5);
            barShown = ShareOfColour(onScreen, own->palette().color(QPalette::Window));
            textShown = ShareOfColour(onScreen, own->palette().color(QPalette::WindowText));
        }

        // Asked to close through the window manager (as Alt+F4 does): the upload goes on.
        {
            const EventCounter closes(shown, QEvent::Close);
            Run(QStringLiteral("wmctrl"),
                {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(shown->winId())});
            closeAsked = QTest::qWaitFor([&] { return closes.count() > 0; }, 5000);
            QCoreApplication::processEvents();
            stayedAfterClose =
                shown->isVisible() && shown->Running() && QueryX(shown->winId()).viewable;
        }

        // Dragged by its own title bar, as by the window manager's: pressed, moved until the
        // window manager has taken the pointer and the window follows it, then moved by 40,30.
        if (QWidget* own = shown->findChild<QLabel*>(QStringLiteral("OwnTitleBar"))) {
            const auto frameAt = [&] { return QueryX(shown->winId()).frame().topLeft(); };
            QPoint pointer = seen.client.topLeft() + bar.center() + QPoint(bar.width() / 3, 0);
            const QPoint start = frameAt();
            const EventCounter presses(own, QEvent::MouseButtonPress);
            PointerTo(pointer);
            Run(QStringLiteral("xdotool"), {QStringLiteral("mousedown"), QStringLiteral("1")});
            const bool following = QTest::qWaitFor([&] { return presses.count() > 0; }, 5000) &&
                                   QTest::qWaitFor(
                                       [&] {
                                           pointer += QPoint(2, 1);
                                           PointerTo(pointer);
                                           return frameAt() != start;
                                       },
                                       5000);
            const QPoint from = frameAt();
            PointerTo(pointer + QPoint(40, 30));
            dragged = following &&
                      QTest::qWaitFor([&] { return frameAt() == from + QPoint(40, 30); }, 5000);
            draggedTo = frameAt() - from;
            Run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
        }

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
    // The result comes after everything above, each step waiting up to 5 s when it fails.
    WindowWatch<QMessageBox> message(
        [&](QMessageBox* box) {
            result = box->text();
            box->done(QMessageBox::Ok);
        },
        IsNotQuestion, 60000);
    WindowWatch<QMessageBox> question([](QMessageBox* box) { box->done(QMessageBox::No); },
                                      IsQuestion, 60000);
    MainFormProbe(*m_window).form()->BtnFwLoad->trigger();
    QVERIFY(uploading.acted());

    // The window manager draws no title bar, and so none of its buttons (openbox keeps them in
    // every title bar it draws, whatever the hints ask for).
    QVERIFY2(seen.framed(), qPrintable(Describe(seen)));
    QCOMPARE(seen.extents[2], seen.extents[0]);
    QCOMPARE(buttons, 0);
    QCOMPARE(seen.name, QStringLiteral("Загрузка прошивки"));
    // Window managers that read the hints offer neither closing nor resizing.
    QCOMPARE(seen.motif.size(), 5);
    QVERIFY(seen.motif[0] & kMotifHasFunctions);
    const quint32 functions = seen.motif[1];
    QVERIFY(!(functions & (kMotifFunctionAll | kMotifFunctionMinimize | kMotifFunctionMaximize |
                           kMotifFunctionClose)));
    QVERIFY(!seen.allowed.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ")));
    // The window's own title bar: the caption across the top, the designed client area below.
    QCOMPARE(barText, QStringLiteral("Загрузка прошивки"));
    QCOMPARE(bar.topLeft(), QPoint(0, 0));
    QCOMPARE(bar.width(), seen.client.width());
    QVERIFY(bar.height() >= 16);
    QCOMPARE(client, QSize(533, 149));
    QCOMPARE(label, QRect(8, 32, 513, 49));
    QCOMPARE(progress, QRect(0, 108, 533, 41));
    QVERIFY2(barShown > 0.5 && textShown > 0.01,
             qPrintable(QStringLiteral("bar %1, title %2").arg(barShown).arg(textShown)));

    QVERIFY2(closeAsked, "the close request never reached the window");
    QVERIFY2(stayedAfterClose, "a close request ended the upload");
    QVERIFY2(dragged, qPrintable(QStringLiteral("moved by %1,%2 instead of 40,30")
                                     .arg(draggedTo.x())
                                     .arg(draggedTo.y())));
    QVERIFY2(restored, "the program stayed hidden after the upload window was minimised");
    // The upload ran to its end: every block, block 0 last, and then the success.
    const QStringList blocks = sim.received().filter(QRegularExpression(QStringLiteral("^\\+W")));
    QCOMPARE(blocks.size(), 286);
    QVERIFY(blocks.last().startsWith(QStringLiteral("+W0000:")));
    QCOMPARE(result, QStringLiteral("Прошивка прошла успешно"));
}

void tst_wm_windows::languageDialog_titleBarWithCloseBoxOnly() {
    QVERIFY(showMain(QPoint(333, 211)));
    SimProcess sim({"--no-pace"});
    QVERIFY(connectTo(sim));
    const qsizetype linesBefore = sim.received().size();

    XWindow seen;
    int buttons = -1;
    bool active = false;
    WindowWatch<TFrmSelectVers> language([&](TFrmSelectVers* shown) {
        seen = WaitFramed(shown);
        buttons = TitleBarButtons(shown->winId(), seen);
        // It takes the keyboard as a dialog does.
        active = QTest::qWaitFor([&] { return shown->isActiveWindow(); }, 5000);
        // Its close box, through the window manager.
        Run(QStringLiteral("wmctrl"),
            {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(shown->winId())});
    });
    WindowWatch<TFrmFWupdate> uploading([](TFrmFWupdate* shown) { shown->reject(); });
    MainFormProbe(*m_window).form()->BtnFwLoad->trigger();
    QVERIFY(language.acted());

    // The window manager's title bar, with the caption and the close box alone.
    QVERIFY2(seen.framed() && seen.extents[2] > seen.extents[0], qPrintable(Describe(seen)));
    QCOMPARE(seen.name, QStringLiteral("Выбор загружаемой версии"));
    QCOMPARE(buttons, 1);
    QVERIFY2(seen.allowed.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")) &&
                 seen.allowed.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")),
             qPrintable(seen.allowed.join(u' ')));
    for (const char* action : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                               "_NET_WM_ACTION_MAXIMIZE_VERT"})
        QVERIFY2(!seen.allowed.contains(QLatin1String(action)), action);
    QVERIFY2(active, "the dialog did not get the keyboard");
    // Closed by its close box as by "Отмена": no upload, nothing sent.
    QVERIFY(!uploading.acted());
    QCOMPARE(sim.received().size(), linesBefore);
}

QTEST_MAIN(tst_wm_windows)
#include "tst_wm_windows.moc"
