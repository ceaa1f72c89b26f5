// ulvarn-screenshot OUT.png [PORT]: shows the main window, connects it to PORT (the name the
// module simulator announced) when one is given, waits for the module's version in the
// status bar and saves the window, frame excluded, as OUT.png.
// ulvarn-screenshot --about OUT.png: saves the About box instead.
// --lang en before the rest draws the windows in English.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "ui/window/AppFont.h"
#include "ui/window/FrmAboutUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/Prompts.h"
#include "ui/window/QtTranslation.h"

namespace {

constexpr int kTimeoutMs = 15000;

// Answers the connection dialog with the simulator's port at 19200 baud; reports anything
// else on stderr instead of waiting for a user.
class ScreenshotPrompts final : public Prompts {
public:
    explicit ScreenshotPrompts(QString port) : m_port(std::move(port)) {}

    void message(QWidget*, MessageKind, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool askYesNo(QWidget*, const QString& text) override {
        std::fprintf(stderr, "question: %s\n", qPrintable(text));
        return false;
    }
    QString saveFileName(QWidget*, const FileDialogSpec&) override { return {}; }
    QString openFileName(QWidget*, const FileDialogSpec&) override { return {}; }

    int execModal(QDialog* dialog) override {
        if (dialog->objectName() != QLatin1String("TConnectForm")) return QDialog::Rejected;
        auto* port = dialog->findChild<QComboBox*>(QStringLiteral("PortCombo"));
        auto* speed = dialog->findChild<QComboBox*>(QStringLiteral("SpeedCombo"));
        if (port == nullptr || speed == nullptr) return QDialog::Rejected;
        port->clear();
        port->addItem(m_port);
        port->setCurrentIndex(0);
        speed->setCurrentIndex(speed->findText(QStringLiteral("19200")));
        dialog->setProperty("IndSpeed", speed->currentIndex());
        return QDialog::Accepted;
    }

private:
    QString m_port;
};

bool Save(TMainForm& window, const QString& file) {
    if (!window.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    std::optional<Language> language = Language::Russian;
    if (args.size() > 2 && args.at(1) == QLatin1String("--lang")) {
        language = LanguageOfName(args.at(2));
        args.remove(1, 2);
    }
    if (args.size() < 2 || !language) {
        std::fprintf(stderr,
                     "usage: ulvarn-screenshot [--lang ru|en] OUT.png [PORT] | --about OUT.png\n");
        return 2;
    }
    InstallAppFont();
    ApplyLanguage(*language);
    if (args.at(1) == QLatin1String("--about")) {
        if (args.size() < 3) return 2;
        TFrmAbout box;
        box.show();
        QTimer::singleShot(300, &box, [&] { box.done(box.grab().save(args.at(2)) ? 0 : 1); });
        return box.exec() == 0 ? 0 : 1;
    }
    const QString out = args.at(1);
    const QString port = args.size() > 2 ? args.at(2) : QString();
    ScreenshotPrompts prompts(port);
    Prompts::install(&prompts);

    TMainForm window;
    window.show();
    int result = 1;
    QTimer::singleShot(300, &window, [&] {
        if (port.isEmpty()) {
            result = Save(window, out) ? 0 : 1;
            app.quit();
            return;
        }
        window.ConnectBtnClick();
        auto* poll = new QTimer(&window);
        auto* clock = new QElapsedTimer;
        clock->start();
        QObject::connect(poll, &QTimer::timeout, &window, [&, poll, clock] {
            const bool ready = window.StatusPanel(1) && !window.StatusPanel(1)->text().isEmpty();
            if (!ready && clock->elapsed() < kTimeoutMs) return;
            poll->stop();
            delete clock;
            if (!ready) std::fprintf(stderr, "no module version within %d ms\n", kTimeoutMs);
            // The settings read follows the version; give it a moment to land.
            QTimer::singleShot(700, &window, [&, ready] {
                result = ready && Save(window, out) ? 0 : 1;
                window.DisconnectDevice();
                app.quit();
            });
        });
        poll->start(50);
    });
    app.exec();
    Prompts::install(nullptr);
    return result;
}
