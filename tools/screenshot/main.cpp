// ulvarn-screenshot OUT.png [PORT]: shows the main window, connects it to PORT (the name the
// module simulator announced) when one is given, waits until the module's version and settings
// have been read and saves the window, frame excluded, as OUT.png.
// ulvarn-screenshot --about OUT.png: saves the About box instead.
// ulvarn-screenshot --compare OUT.png PORT: connects as above, changes a few controls and
// saves the compare dialog of the window against the module.
// ulvarn-screenshot --series OUT.png A B C D: opens the bench window ("Серийная настройка…"),
// ticks the four ports, flashes the Russian image with labels from A-017, and saves the window
// with its rows in four states: A uploading (a paced module), B passed and waiting for the
// next module, C failed (a module the image does not fit), D still connecting (a silent one).
// ulvarn-screenshot --upload OUT.png PORT: connects as above, starts the upload of the Russian
// image and saves the upload window once a third of the blocks is written; the upload is then
// stopped after its line in flight (the simulator is left in its bootloader).
// --lang en before the rest draws the windows in English; --dark draws them in Fusion with a
// dark palette, the connected window with a change mark and its log open; --scale N at a
// scale factor of N (the picture has N times the pixels).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "firmware/window/FrmFWupdateUnit.h"
#include "settings/window/CompareFormUnit.h"
#include "support/window/DarkPalette.h"
#include "ui/window/FrmAboutUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/SeriesFormUnit.h"
#include "ui/window/common/AppFont.h"
#include "ui/window/common/FocusStyle.h"
#include "ui/window/common/Prompts.h"
#include "ui/window/common/QtTranslation.h"
#include "ui_SeriesFormUnit.h"

namespace {

// Within this the module's version and settings have been read, on a loaded machine too.
constexpr int kConnectMs = 10000;
// Within this the bench's rows have reached the states the picture shows.
constexpr int kSeriesMs = 20000;
constexpr int kSpeed19200 = 3;  // in the connection dialog's speed list
// The upload window is saved with this much of the bar filled: figures and time left shown.
constexpr int kUploadShownAt = 96;

bool Save(QWidget& window, const QString& file) {
    if (!window.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

// Answers what would ask the user: the connection dialog picks the port, a message is told on
// standard error, a question is answered No, a file dialog cancelled, and a dialog given a
// handler goes to it.
class ScreenshotPrompts final : public Prompts {
public:
    explicit ScreenshotPrompts(QString port) : m_port(std::move(port)) { Prompts::install(this); }
    ~ScreenshotPrompts() override { Prompts::install(nullptr); }

    std::function<int(QDialog*)> onCompare;
    bool answerYes = false;  // to every question
    std::function<int(QDialog*)> onUpload;

    void message(QWidget*, MessageKind, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    void messageWithDetails(QWidget* owner, MessageKind kind, const QString& text,
                            const QString& details) override {
        message(owner, kind, text + u'\n' + details);
    }
    bool messageWithAction(QWidget* owner, MessageKind kind, const QString& text,
                           const QString&) override {
        message(owner, kind, text);
        return false;
    }
    bool askYesNo(QWidget*, const QString&) override { return answerYes; }
    QString saveFileName(QWidget*, const FileDialogSpec&) override { return {}; }
    QString openFileName(QWidget*, const FileDialogSpec&) override { return {}; }
    int execModal(QDialog* dialog) override {
        if (dialog->objectName() == QLatin1String("TConnectForm")) {
            dialog->show();  // fills its lists as it does for the user
            dialog->findChild<QComboBox*>(QStringLiteral("PortCombo"))->setCurrentText(m_port);
            dialog->findChild<QComboBox*>(QStringLiteral("SpeedCombo"))
                ->setCurrentIndex(kSpeed19200);
            return QDialog::Accepted;
        }
        if (dialog->objectName() == QLatin1String("TCompareForm") && onCompare)
            return onCompare(dialog);
        // The language dialog as it opens: the Russian image.
        if (dialog->objectName() == QLatin1String("TFrmSelectVers") && onUpload)
            return QDialog::Accepted;
        if (dialog->objectName() == QLatin1String("TFrmFWupdate") && onUpload)
            return onUpload(dialog);
        return QDialog::Rejected;
    }

private:
    QString m_port;
};

// The bench window with its four rows in the states the usage line names.
bool SeriesPicture(const QString& out, const QStringList& ports) {
    ScreenshotPrompts prompts({});
    prompts.answerYes = true;  // the flash the picture shows
    TMainForm window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    window.findChild<QAction*>(QStringLiteral("mnuSeries"))->trigger();
    TSeriesForm* series = window.SeriesWindow();
    if (!series || !QTest::qWaitForWindowExposed(series)) return false;
    Ui::TSeriesForm* form = series->form();
    form->CBImage->setCurrentIndex(1);
    form->RBLabelCount->setChecked(true);
    form->EdLabelStart->setText(QStringLiteral("A-017"));
    for (const QString& port : ports) {
        series->refreshPorts();
        SeriesRowView* row = series->rowView(port);
        if (!row) {
            std::fprintf(stderr, "the bench window lists no port %s\n", qPrintable(port));
            return false;
        }
        row->findChild<QCheckBox*>(QStringLiteral("Tick"))->setChecked(true);
    }
    form->BtnStart->click();
    SeriesBench* bench = series->bench();
    if (!bench) return false;
    const auto phase = [&](int i) { return bench->row(ports[i])->phase(); };
    const bool ready = QTest::qWaitFor(
        [&] {
            const SeriesRow* uploading = bench->row(ports[0]);
            return uploading->maximum() > 0 && uploading->position() * 3 >= uploading->maximum() &&
                   phase(1) == SeriesRow::Phase::Waiting && phase(2) == SeriesRow::Phase::Waiting &&
                   phase(3) == SeriesRow::Phase::Working;
        },
        kSeriesMs);
    if (!ready) {
        std::fprintf(stderr, "the rows did not reach their states within %d ms\n", kSeriesMs);
        return false;
    }
    QTest::qWait(200);  // the last repaint
    const bool saved = Save(*series, out);
    QObject::connect(bench, &SeriesBench::stopped, &window, [] {});
    series->stopForExit([] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The scale factor holds from the application's start.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--scale") == 0) qputenv("QT_SCALE_FACTOR", argv[i + 1]);
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    std::optional<Language> language = Language::Russian;
    bool dark = false;
    for (bool more = true; more && args.size() > 1;) {
        more = false;
        if (args.size() > 2 && args.at(1) == QLatin1String("--lang")) {
            language = LanguageOfName(args.at(2));
            args.remove(1, 2);
            more = true;
        } else if (args.size() > 2 && args.at(1) == QLatin1String("--scale")) {
            args.remove(1, 2);
            more = true;
        } else if (args.at(1) == QLatin1String("--dark")) {
            dark = true;
            args.remove(1);
            more = true;
        }
    }
    if (args.size() < 2 || !language) {
        std::fprintf(stderr,
                     "usage: ulvarn-screenshot [--lang ru|en] [--dark] [--scale N] OUT.png [PORT] "
                     "| --about OUT.png | --compare OUT.png PORT | --upload OUT.png PORT "
                     "| --series OUT.png A B C D\n");
        return 2;
    }
    if (dark) QApplication::setStyle(QStringLiteral("Fusion"));
    InstallFocusStyle();
    if (dark) QApplication::setPalette(DarkPalette());
    InstallAppFont();
    ApplyLanguage(*language);
    if (args.at(1) == QLatin1String("--about")) {
        if (args.size() < 3) return 2;
        TFrmAbout box;
        box.show();
        QTimer::singleShot(300, &box, [&] { box.done(box.grab().save(args.at(2)) ? 0 : 1); });
        return box.exec() == 0 ? 0 : 1;
    }
    if (args.at(1) == QLatin1String("--series")) {
        if (args.size() < 7) return 2;
        return SeriesPicture(args.at(2), args.mid(3, 4)) ? 0 : 1;
    }
    const bool compare = args.at(1) == QLatin1String("--compare");
    const bool upload = args.at(1) == QLatin1String("--upload");
    if (compare || upload) {
        if (args.size() < 4) return 2;
        args.remove(1);
    }
    const QString out = args.at(1);
    const QString port = args.size() > 2 ? args.at(2) : QString();

    // The window as a user sees it, with the protocol's waits.
    ScreenshotPrompts prompts(port);
    TMainForm window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    const auto find = [&window](const char* name) {
        return window.findChild<QAction*>(QString::fromLatin1(name));
    };
    bool ready = true;
    if (!port.isEmpty()) {
        find("ConnectBtn")->trigger();
        // Connected once the version is read; ready once the settings read after it has ended.
        ready = QTest::qWaitFor([&] { return window.Connected() && window.Idle(); }, kConnectMs) &&
                !window.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text().isEmpty();
        if (!ready) std::fprintf(stderr, "no module version within %d ms\n", kConnectMs);
    }
    bool saved = false;
    if (ready && compare) {
        // A few entries changed in the window since the module was read.
        DeviceSettings edited = window.CurrentSettings();
        edited.HShCountCB.setIndex(4);
        edited.RBlenKO.choose(3);
        edited.CBhs[1].setIndex(5);
        window.ShowSettings(edited);
        prompts.onCompare = [&](QDialog* dialog) {
            dialog->show();
            saved = QTest::qWaitForWindowExposed(dialog) && Save(*dialog, out);
            return int(QDialog::Rejected);
        };
        find("mnuCompare")->trigger();
    } else if (ready && upload) {
        prompts.onUpload = [&](QDialog* dialog) {
            auto* window = static_cast<TFrmFWupdate*>(dialog);
            auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
            QObject::connect(bar, &QProgressBar::valueChanged, window, [&, window](int value) {
                if (value != kUploadShownAt || saved) return;
                // The figures follow the bar's step: drawn once both are in place.
                QTimer::singleShot(0, window, [&, window] {
                    saved = Save(*window, out);
                    window->StopRequested(false);
                });
            });
            return dialog->exec();
        };
        find("BtnFwLoad")->trigger();
    } else if (ready) {
        if (dark && !port.isEmpty()) {
            // What must stay legible in the dark: a change mark and the open log's lines.
            window.findChild<QAbstractButton*>(QStringLiteral("RBlenKO3"))->click();
            window.findChild<QAbstractButton*>(QStringLiteral("BitBtn1"))->click();
            QTest::qWait(300);
        }
        saved = Save(window, out);
    }
    if (window.Thread() != nullptr) window.DisconnectDevice();
    return saved ? 0 : 1;
}
