// The main window at a scale factor of 2 on a screen of 1280 × 1024 pixels (640 × 512 of
// the window's own): it fits the screen whole, the settings area scrolls and brings every
// control the keyboard reaches into sight, and the log pane opens and closes within the
// screen, the settings area giving up the list's height and taking it back. The screen is the
// offscreen platform's, set up before the application starts.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <memory>

#include "support/window/WindowRig.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/common/AppFont.h"
#include "ui_MainFormUnit.h"

namespace {

constexpr int kDesignedSettings = 467;

QRect FrameOf(const QWidget* window) {
    return window->geometry().marginsAdded(window->windowHandle()->frameMargins());
}

QString Describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether widget stands whole in the part of the settings area in sight.
bool InSight(const QScrollArea* area, const QWidget* widget) {
    const QRect shown = area->viewport()->rect();
    const QRect at(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
    return shown.contains(at);
}

}  // namespace

class tst_screenfit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scale2_windowFitsAndSettingsScroll();
    void scale2_everyControlTheKeyboardReachesComesIntoSight();
    void scale2_logPaneOpensAndClosesWithinScreen();

private:
    // Empty when the window's frame stands whole on the screen's free area and the status bar
    // whole at the window's foot; else what does not.
    QString Misfit() const;

    std::unique_ptr<WindowRig> m_rig;
    Ui::TMainForm* ui = nullptr;
};

void tst_screenfit::initTestCase() {
    InstallAppFont();
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size() * 2, QSize(1280, 1024));
}

void tst_screenfit::init() {
    m_rig = std::make_unique<WindowRig>();
    ui = m_rig->form();
    QVERIFY(QTest::qWaitForWindowExposed(m_rig->window.get()));
    m_rig->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_rig->window.get()));
}

void tst_screenfit::cleanup() {
    m_rig.reset();
}

QString tst_screenfit::Misfit() const {
    const QRect screen = m_rig->window->screen()->availableGeometry();
    const QRect frame = FrameOf(m_rig->window.get());
    if (!screen.contains(frame))
        return QStringLiteral("frame %1 on %2").arg(Describe(frame), Describe(screen));
    const QRect bar(ui->StatusBar1->mapTo(m_rig->window.get(), QPoint(0, 0)),
                    ui->StatusBar1->size());
    // Below the log list, whole.
    const int listFoot =
        ui->ListBoxLog->mapTo(m_rig->window.get(), QPoint(0, 0)).y() + ui->ListBoxLog->height();
    if (!m_rig->window->rect().contains(bar) || bar.height() != 19 || bar.top() < listFoot)
        return QStringLiteral("status bar %1 in %2, log list to %3")
            .arg(Describe(bar), Describe(m_rig->window->rect()))
            .arg(listFoot);
    return {};
}

void tst_screenfit::scale2_windowFitsAndSettingsScroll() {
    QTRY_COMPARE(Misfit(), QString());
    QTRY_VERIFY(ui->SettingsArea->height() < kDesignedSettings);
    QVERIFY(ui->SettingsArea->verticalScrollBar()->isVisible());
    // The window widened by the scroll bar: the group is not cut at its right edge.
    QVERIFY(!ui->SettingsArea->horizontalScrollBar()->isVisible());
    QCOMPARE(ui->GroupBox1->height(), kDesignedSettings);
    // The log bar, at the group's foot, is scrolled to.
    ui->SettingsArea->verticalScrollBar()->setValue(
        ui->SettingsArea->verticalScrollBar()->maximum());
    QVERIFY(InSight(ui->SettingsArea, ui->BitBtn1));
}

void tst_screenfit::scale2_everyControlTheKeyboardReachesComesIntoSight() {
    ui->HShCountCB->setFocus(Qt::TabFocusReason);
    QStringList reached;
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        if (focused == ui->HShCountCB) break;
        if (!ui->GroupBox1->isAncestorOf(focused)) continue;
        reached << focused->objectName();
        QVERIFY2(InSight(ui->SettingsArea, focused), qPrintable(focused->objectName()));
    }
    QVERIFY2(
        reached.contains(QStringLiteral("RBup0")) && reached.contains(QStringLiteral("BitBtn1")),
        qPrintable(reached.join(u' ')));
    // Back up to the top by Shift+Tab.
    for (int i = 0; i < 30 && QApplication::focusWidget() != ui->HShCountCB; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QVERIFY(InSight(ui->SettingsArea, ui->HShCountCB));
}

void tst_screenfit::scale2_logPaneOpensAndClosesWithinScreen() {
    QTRY_VERIFY(ui->SettingsArea->height() < kDesignedSettings);
    const int settings = ui->SettingsArea->height();
    const int height = m_rig->window->height();

    ui->BitBtn1->click();
    QTRY_VERIFY2(ui->ListBoxLog->height() >= 120,
                 qPrintable(QString::number(ui->ListBoxLog->height())));
    QTRY_COMPARE(Misfit(), QString());
    QVERIFY(ui->SettingsArea->height() < settings);
    QVERIFY(ui->SettingsArea->height() >= 60);

    ui->BitBtn1->click();
    QTRY_COMPARE(ui->ListBoxLog->height(), 0);
    QTRY_COMPARE(ui->SettingsArea->height(), settings);
    QCOMPARE(m_rig->window->height(), height);
    QTRY_COMPARE(Misfit(), QString());
}

// The screen of 1280 × 1024 pixels at a scale factor of 2, from the start.
int main(int argc, char* argv[]) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "S", "x": 0, "y": 0, "width": 1280, "height": 1024,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    tst_screenfit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenfit.moc"
