// ulvarn-screenshot OUT.png [PORT]: shows the main window, connects it to PORT (the name the
// module simulator announced) when one is given, waits until the module's version and settings
// have been read and saves the window, frame excluded, as OUT.png.
// ulvarn-screenshot --about OUT.png: saves the About box instead.
// ulvarn-screenshot --compare OUT.png PORT: connects as above, changes a few controls and
// saves the compare dialog of the window against the module.
// --lang en before the rest draws the windows in English; --dark draws them in Fusion with a
// dark palette, the connected window with a change mark and its log open; --scale N at a
// scale factor of N (the picture has N times the pixels).
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <optional>

#include "settings/window/CompareFormUnit.h"
#include "support/window/DarkPalette.h"
#include "support/window/WindowRig.h"
#include "ui/window/AppFont.h"
#include "ui/window/FocusStyle.h"
#include "ui/window/FrmAboutUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/QtTranslation.h"
#include "ui_MainFormUnit.h"

namespace {

bool Save(QWidget& window, const QString& file) {
    if (!window.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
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
                     "| --about OUT.png | --compare OUT.png PORT\n");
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
    const bool compare = args.at(1) == QLatin1String("--compare");
    if (compare) {
        if (args.size() < 4) return 2;
        args.remove(1);
    }
    const QString out = args.at(1);
    const QString port = args.size() > 2 ? args.at(2) : QString();

    // The window as a user sees it, with the protocol's waits; whatever would ask the user is
    // answered by script and reported below.
    WindowRig rig(kProtocolTiming);
    if (!QTest::qWaitForWindowExposed(rig.window.get())) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    bool ready = true;
    if (!port.isEmpty()) {
        ready = rig.connectTo(port) && !rig.probe().StatusPanel(1)->text().isEmpty();
        if (!ready) std::fprintf(stderr, "no module version within %d ms\n", kConnectMs);
    }
    for (const ScriptedPrompts::Shown& shown : rig.prompts.messages)
        std::fprintf(stderr, "message: %s\n", qPrintable(shown.text));
    bool saved = false;
    if (ready && compare) {
        // A few entries changed in the window since the module was read.
        DeviceSettings edited = rig.window->CurrentSettings();
        edited.HShCountCB.setIndex(4);
        edited.RBlenKO.choose(3);
        edited.CBhs[1].setIndex(5);
        rig.window->ShowSettings(edited);
        rig.prompts.onDialog(QStringLiteral("TCompareForm"), [&](QDialog* dialog) {
            dialog->show();
            saved = QTest::qWaitForWindowExposed(dialog) && Save(*dialog, out);
            return int(QDialog::Rejected);
        });
        rig.form()->mnuCompare->trigger();
    } else if (ready) {
        if (dark && !port.isEmpty()) {
            // What must stay legible in the dark: a change mark and the open log's lines.
            rig.form()->RBlenKO3->click();
            rig.form()->BitBtn1->click();
            QTest::qWait(300);
        }
        saved = Save(*rig.window, out);
    }
    if (rig.window->Thread() != nullptr) rig.window->DisconnectDevice();
    return saved ? 0 : 1;
}
