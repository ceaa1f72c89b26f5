// The main window at a scale factor of 2 under a real window manager on a screen of
// 1280 × 1024 pixels (run-under-openbox's): the window's frame, as the X server reports it,
// stands whole on the screen with the status bar inside it, also while the log pane is open,
// and the window takes the screen's height once framed, as far as its design asks for.
#include <QApplication>
#include <QListView>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "support/window/MainFormProbe.h"
#include "support/window/ScriptedPrompts.h"
#include "ui/window/MainFormUnit.h"
#include "ui_MainFormUnit.h"

namespace {

constexpr int kScale = 2;

// The window's frame on the root window in the screen's pixels; empty while it is not framed.
QRect FrameOnScreen(WId id) {
    QProcess info;
    info.start(QStringLiteral("xwininfo"),
               {QStringLiteral("-id"), QStringLiteral("0x%1").arg(id, 0, 16)});
    QProcess extents;
    extents.start(QStringLiteral("xprop"),
                  {QStringLiteral("-id"), QStringLiteral("0x%1").arg(id, 0, 16),
                   QStringLiteral("_NET_FRAME_EXTENTS")});
    if (!info.waitForFinished(5000) || !extents.waitForFinished(5000)) return {};
    const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
    const auto number = [&](const char* label) {
        const QRegularExpression pattern(QLatin1String(label) + QStringLiteral(R"(:\s+(-?\d+))"));
        return pattern.match(text).captured(1).toInt();
    };
    const QRegularExpressionMatch frame =
        QRegularExpression(QStringLiteral(R"(= (\d+), (\d+), (\d+), (\d+))"))
            .match(QString::fromLocal8Bit(extents.readAllStandardOutput()));
    if (!frame.hasMatch() || !text.contains(QStringLiteral("IsViewable"))) return {};
    const QRect client(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                       number("Width"), number("Height"));
    return client.adjusted(-frame.captured(1).toInt(), -frame.captured(3).toInt(),
                           frame.captured(2).toInt(), frame.captured(4).toInt());
}

QString Describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class tst_wm_scale2 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void windowAndOpenPane_fitScreenWhole();

private:
    // Empty while the frame and the status bar stand whole on the screen; else where they are.
    QString Misfit(TMainForm& window) const;
};

void tst_wm_scale2::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), qreal(kScale));
}

QString tst_wm_scale2::Misfit(TMainForm& window) const {
    const QRect screen(QPoint(0, 0), QGuiApplication::primaryScreen()->geometry().size() * kScale);
    const QRect frame = FrameOnScreen(window.winId());
    if (frame.isEmpty()) return QStringLiteral("not framed");
    if (!screen.contains(frame))
        return QStringLiteral("frame %1 on %2").arg(Describe(frame), Describe(screen));
    QStatusBar* bar = MainFormProbe(window).form()->StatusBar1;
    const QRect shown(bar->mapToGlobal(QPoint(0, 0)) * kScale, bar->size() * kScale);
    if (!frame.contains(shown))
        return QStringLiteral("status bar %1 in frame %2").arg(Describe(shown), Describe(frame));
    return {};
}

void tst_wm_scale2::windowAndOpenPane_fitScreenWhole() {
    ScriptedPrompts prompts;
    TMainForm window;
    Ui::TMainForm* ui = MainFormProbe(window).form();
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(Misfit(window), QString(), 5000);
    // Framed, the window takes the screen's whole height (to a pixel of its own): its design
    // asks for more.
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height() * kScale;
    QTRY_VERIFY2_WITH_TIMEOUT(FrameOnScreen(window.winId()).height() >= screenHeight - kScale,
                              qPrintable(Describe(FrameOnScreen(window.winId()))), 5000);
    QCOMPARE(Misfit(window), QString());
    QVERIFY(ui->SettingsArea->height() < 467);
    const int shown = window.height();

    ui->BitBtn1->click();
    QTRY_VERIFY(ui->ListBoxLog->height() >= 120);
    QTRY_COMPARE_WITH_TIMEOUT(Misfit(window), QString(), 5000);
    QVERIFY(ui->ListBoxLog->height() >= 120);

    ui->BitBtn1->click();
    QTRY_COMPARE(ui->ListBoxLog->height(), 0);
    QTRY_COMPARE(window.height(), shown);
    QTRY_COMPARE_WITH_TIMEOUT(Misfit(window), QString(), 5000);
}

int main(int argc, char* argv[]) {
    // From the start, as a desktop at twice the scale starts the program.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
    QApplication app(argc, argv);
    tst_wm_scale2 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wm_scale2.moc"
