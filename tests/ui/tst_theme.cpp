// Legibility in any palette and style: under a dark palette every picture of the toolbar,
// the menus and the connection dialog, the log bar's glyph and the log's lines stand out from
// what they are drawn on (the non-text contrast of 3:1, 4.5:1 for text), and the log bar is no
// light strip; in Fusion, light and dark, and in the Windows style the keyboard's focus is
// marked clearly on radio buttons, tool buttons, push buttons, lists and list rows.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "support/window/DarkPalette.h"
#include "support/window/WindowRig.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/common/AppFont.h"
#include "ui/window/common/FocusStyle.h"
#include "ui/window/common/Pictures.h"
#include "ui_ConnectFormUnit.h"
#include "ui_MainFormUnit.h"

namespace {

// The accessibility guidelines' relative luminance and contrast ratio.
double Luminance(QColor colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    colour = colour.toRgb();
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of a picture's marks (its pixels at least half opaque), drawn on background, that
// reach ratio against it.
double LegibleShare(const QPixmap& picture, const QColor& background, double ratio) {
    const QImage marks = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage drawn(marks.size(), QImage::Format_ARGB32);
    drawn.fill(background);
    QPainter(&drawn).drawImage(0, 0, marks);
    int ink = 0;
    int legible = 0;
    for (int y = 0; y < marks.height(); ++y) {
        for (int x = 0; x < marks.width(); ++x) {
            if (qAlpha(marks.pixel(x, y)) < 128) continue;
            ++ink;
            if (Contrast(drawn.pixelColor(x, y), background) >= ratio) ++legible;
        }
    }
    return ink == 0 ? 0.0 : double(legible) / ink;
}

// The colour most pixels of image have.
QColor Commonest(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb commonest = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    return QColor::fromRgb(commonest);
}

// The pixels that differ from background, and how many of them reach ratio against it.
struct Marks {
    int count = 0;
    int legible = 0;
};

Marks MarksOn(const QImage& image, const QColor& background, double ratio) {
    Marks marks;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.rgb() == background.rgb()) continue;
            ++marks.count;
            if (Contrast(colour, background) >= ratio) ++marks.legible;
        }
    return marks;
}

// The pixels that the focus changed, and how many of them stand out from background.
Marks FocusMark(const QImage& unfocused, const QImage& focused, const QColor& background) {
    Marks marks;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x) {
            if (focused.pixel(x, y) == unfocused.pixel(x, y)) continue;
            ++marks.count;
            if (Contrast(focused.pixelColor(x, y), background) >= 3.0) ++marks.legible;
        }
    return marks;
}

QImage Grab(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class tst_theme : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void pictures_underDarkPalette_standOutFromEveryBackground_data();
    void pictures_underDarkPalette_standOutFromEveryBackground();
    void logBarAndLines_underDarkPalette_standOut();
    void focus_markedClearly_data();
    void focus_markedClearly();

private:
    QPalette m_light;
};

void tst_theme::initTestCase() {
    InstallAppFont();
    QApplication::setStyle(QStringLiteral("Fusion"));
    m_light = QApplication::palette();
}

void tst_theme::cleanup() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(m_light);
}

void tst_theme::pictures_underDarkPalette_standOutFromEveryBackground_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("side");
    for (const int side : {16, 32}) {
        for (int i = 0; i < kPictureCount; ++i)
            QTest::addRow("picture %d at %d", i, side) << QString::number(i) << side;
        QTest::addRow("port list refresh at %d", side) << "UpdateButton" << side;
        QTest::addRow("speed detection at %d", side) << "DetectButton" << side;
    }
}

void tst_theme::pictures_underDarkPalette_standOutFromEveryBackground() {
    QFETCH(QString, picture);
    QFETCH(int, side);
    QApplication::setPalette(DarkPalette());
    QIcon icon;
    bool isIndex = false;
    const int index = picture.toInt(&isIndex);
    TConnectForm dialog;
    if (isIndex)
        icon = Picture(index);
    else
        icon = dialog.findChild<QToolButton*>(picture)->icon();
    const QPixmap drawn = icon.pixmap(side, side);
    QCOMPARE(drawn.size(), QSize(side, side));
    // The toolbar and dialogs stand on the window, the menus on their base, buttons on theirs.
    const QPalette palette = QApplication::palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        const double share = LegibleShare(drawn, palette.color(role), 3.0);
        QVERIFY2(
            share >= 0.9,
            qPrintable(
                QStringLiteral("%1 of the marks on role %2").arg(share, 0, 'f', 2).arg(int(role))));
    }
}

void tst_theme::logBarAndLines_underDarkPalette_standOut() {
    QApplication::setPalette(DarkPalette());
    WindowRig rig;
    Ui::TMainForm* ui = rig.form();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    for (int i = 0; i < 5; ++i)
        rig.window->LogOn(nullptr, QStringLiteral("VER 02.001.033 %1").arg(i),
                          QStringLiteral("@com->>"));
    ui->BitBtn1->click();
    QTRY_VERIFY(ui->ListBoxLog->height() >= 120);
    QCoreApplication::processEvents();

    // The bar lies on the window's colour: only its glyph's dots and arrowheads, a few of
    // its pixels, differ from it, and they stand out.
    const QImage bar = Grab(ui->BitBtn1);
    const QColor face = Commonest(bar);
    QVERIFY2(Contrast(face, QApplication::palette().color(QPalette::Window)) < 1.2,
             qPrintable(face.name()));
    const Marks glyph = MarksOn(bar, face, 3.0);
    const int area = bar.width() * bar.height();
    QVERIFY2(glyph.count > 100 && glyph.count < area / 8 && glyph.legible >= glyph.count * 9 / 10,
             qPrintable(QStringLiteral("%1 of %2 marks in %3 pixels")
                            .arg(glyph.legible)
                            .arg(glyph.count)
                            .arg(area)));

    // The lines are text on the list's base.
    const QImage lines = Grab(ui->ListBoxLog->viewport());
    const QColor base = Commonest(lines);
    QVERIFY2(Contrast(base, QApplication::palette().color(QPalette::Base)) < 1.2,
             qPrintable(base.name()));
    double strongest = 1.0;
    for (int y = 0; y < lines.height(); ++y)
        for (int x = 0; x < lines.width(); ++x)
            strongest = std::max(strongest, Contrast(lines.pixelColor(x, y), base));
    QVERIFY2(strongest >= 4.5, qPrintable(QString::number(strongest)));
}

void tst_theme::focus_markedClearly_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("control");
    for (const auto& [style, dark] :
         {std::pair{"Fusion", false}, std::pair{"Fusion", true}, std::pair{"Windows", false}}) {
        for (const char* control :
             {"radio button", "tool button", "push button", "drop-down list", "list row"})
            QTest::addRow("%s%s, %s", style, dark ? " dark" : "", control)
                << style << dark << control;
    }
}

void tst_theme::focus_markedClearly() {
    QFETCH(QString, style);
    QFETCH(bool, dark);
    QFETCH(QString, control);
    QApplication::setStyle(style);
    InstallFocusStyle();
    if (dark) QApplication::setPalette(DarkPalette());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Taken first, so that Tab moves the focus onto the control as a user's key does.
    auto* before = new QPushButton(QStringLiteral("Перед"), &window);
    layout->addWidget(before);
    QWidget* target = nullptr;
    QStandardItemModel model;
    if (control == u"radio button") {
        target = new QRadioButton(QStringLiteral("1,5"), &window);
    } else if (control == u"tool button") {
        auto* tool = new QToolButton(&window);
        tool->setAutoRaise(true);
        tool->setIcon(Picture(5));
        tool->setFixedSize(23, 22);
        tool->setFocusPolicy(Qt::TabFocus);
        target = tool;
    } else if (control == u"push button") {
        target = new QPushButton(QStringLiteral("Подключить"), &window);
    } else if (control == u"drop-down list") {
        auto* list = new QComboBox(&window);
        list->addItems({QStringLiteral("1200"), QStringLiteral("19200")});
        target = list;
    } else {
        for (const char* line : {"#com<<-: +sp", "@com->>: OK"})
            model.appendRow(new QStandardItem(QString::fromUtf8(line)));
        auto* list = new QListView(&window);
        list->setModel(&model);
        list->setCurrentIndex(model.index(0, 0));
        list->setFixedHeight(60);
        target = list;
    }
    layout->addWidget(target);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    const QImage unfocused = Grab(target);
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    const QImage focused = Grab(target);

    const QColor background = QApplication::palette().color(
        qobject_cast<QAbstractItemView*>(target) != nullptr ? QPalette::Base : QPalette::Window);
    const Marks mark = FocusMark(unfocused, focused, background);
    // A frame around the text or the button: a hundred pixels and more that stand out, most of
    // what the focus changed (a faint frame changes many pixels a little).
    QVERIFY2(
        mark.legible >= 100 && mark.legible * 10 >= mark.count * 6,
        qPrintable(
            QStringLiteral("%1 of %2 changed pixels stand out").arg(mark.legible).arg(mark.count)));
}

QTEST_MAIN(tst_theme)
#include "tst_theme.moc"
