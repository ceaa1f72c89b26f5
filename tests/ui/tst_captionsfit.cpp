// Every caption of every window fits its control in both languages: each label, button,
// radio button, check box and group box title is measured with the font it is drawn in
// against the room its control gives it. The designed geometry is Russian; English texts
// must fit it too. Captions a change mark draws bold must fit in bold as well.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "device/COMUtils.h"
#include "device/ExchangeMessages.h"
#include "firmware/UploadReport.h"
#include "firmware/window/FrmFWupdateUnit.h"
#include "firmware/window/FrmSelectVersUnit.h"
#include "settings/SettingsCompare.h"
#include "settings/SettingsHistory.h"
#include "settings/window/CompareFormUnit.h"
#include "settings/window/HistoryFormUnit.h"
#include "support/FarSettings.h"
#include "support/window/MainFormProbe.h"
#include "ui/Language.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/FrmAboutUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/common/AppFont.h"
#include "ui/window/common/ElidingLabel.h"
#include "ui/window/common/QtTranslation.h"
#include "ui_ConnectFormUnit.h"
#include "ui_FrmFWupdateUnit.h"
#include "ui_MainFormUnit.h"

namespace {

// A text the test sets the way the program does; in English it must be translated, or the
// test would measure the Russian text twice.
QString Translated(const char* context, const char* source) {
    const QString text = QCoreApplication::translate(context, source);
    if (CurrentLanguage() == Language::English && text == QString::fromUtf8(source))
        qWarning("not translated: %s", source);
    return text;
}

QString Describe(const QWidget* widget, const QString& text, const QSize& need, const QSize& room) {
    return QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
        .arg(widget->objectName(), text)
        .arg(need.width())
        .arg(need.height())
        .arg(room.width())
        .arg(room.height());
}

// Why the widget's caption does not fit it in font; empty when it fits or it has none.
QString Clipping(QWidget* widget, const QFont& font) {
    const QFontMetrics metrics(font);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // These cut their text short on purpose and show all of it as their tooltip.
        if (qobject_cast<ElidingLabel*>(label) || label->objectName() == u"PortInfoLabel")
            return {};
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText) return {};
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        // A label with a buddy draws its mnemonic marker as an underline.
        const int mnemonic = label->buddy() != nullptr ? Qt::TextShowMnemonic : 0;
        QSize need;
        if (label->wordWrap()) {
            need = metrics
                       .boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | mnemonic,
                                     label->text())
                       .size();
        } else {
            need = metrics.size(Qt::TextExpandTabs | mnemonic, label->text());
        }
        if (need.width() > room.width() || need.height() > room.height())
            return Describe(label, label->text(), need, room.size());
        return {};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->text().isEmpty()) return {};
        // Tool buttons showing only their icon show no text to clip.
        if (auto* tool = qobject_cast<QToolButton*>(button);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        QStyleOptionButton option;
        option.initFrom(button);
        option.fontMetrics = metrics;
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
        if (qobject_cast<QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
        const QRect room = button->style()->subElementRect(contents, &option, button);
        QSize need = metrics.size(Qt::TextShowMnemonic, button->text());
        if (!button->icon().isNull()) need.rwidth() += button->iconSize().width() + 4;
        if (need.width() > room.width() || need.height() > room.height())
            return Describe(button, button->text(), need, room.size());
        return {};
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        if (group->title().isEmpty()) return {};
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.fontMetrics = metrics;
        option.text = group->title();
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, group);
        const QSize need = metrics.size(Qt::TextShowMnemonic, group->title());
        // The title's room: from where the style puts it to the box's right edge.
        const QSize room(group->width() - title.left(), title.height());
        if (need.width() > room.width() || need.height() > room.height())
            return Describe(group, group->title(), need, room);
        return {};
    }
    return {};
}

// Every caption of the window that does not fit; bold: those captions measured in bold too.
QStringList ClippedCaptions(QWidget* window, const std::function<bool(QWidget*)>& bold = {}) {
    QStringList clipped;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        QString why = Clipping(widget, widget->font());
        if (why.isEmpty() && bold && bold(widget)) {
            QFont font = widget->font();
            font.setBold(true);
            why = Clipping(widget, font);
            if (!why.isEmpty()) why += QStringLiteral(" (bold)");
        }
        if (!why.isEmpty()) clipped << why;
    }
    return clipped;
}

}  // namespace

class tst_captionsfit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void windowCaptions_fitTheirControls_data();
    void windowCaptions_fitTheirControls();
    void messageBoxes_showWholeTextAndButtons_data();
    void messageBoxes_showWholeTextAndButtons();
};

void tst_captionsfit::initTestCase() {
    InstallAppFont();
    QVERIFY(QFontInfo(QApplication::font()).family() == u"Tahoma");
}

void tst_captionsfit::init() {
    // The start reads a current.ini an earlier test left beside the executable.
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/current.ini"));
}

void tst_captionsfit::cleanupTestCase() {
    ApplyLanguage(Language::Russian);
}

void tst_captionsfit::windowCaptions_fitTheirControls_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("language");
    for (const char* window : {"main window", "connection dialog", "language dialog",
                               "upload window", "About box", "history dialog", "compare dialog"}) {
        QTest::addRow("%s, Russian", window) << window << int(Language::Russian);
        QTest::addRow("%s, English", window) << window << int(Language::English);
    }
}

void tst_captionsfit::windowCaptions_fitTheirControls() {
    QFETCH(QString, window);
    QFETCH(int, language);
    QVERIFY(ApplyLanguage(Language(language)));

    std::unique_ptr<QWidget> shown;
    std::function<bool(QWidget*)> bold;
    // The longest texts the program puts into its captions while it runs.
    std::function<QStringList(QWidget*)> runningTexts = [](QWidget*) { return QStringList(); };
    if (window == u"main window") {
        auto main = std::make_unique<TMainForm>();
        Ui::TMainForm* f = MainFormProbe(*main).form();
        // Every entry's caption is drawn bold while it differs from the module.
        bold = [f](QWidget* widget) {
            return widget != f->GroupBox1 && widget != f->GroupBox9 &&
                   f->GroupBox1->isAncestorOf(widget) &&
                   (qobject_cast<QLabel*>(widget) || qobject_cast<QGroupBox*>(widget));
        };
        TMainForm* form = main.get();
        runningTexts = [form](QWidget*) {
            QLabel* count = MainFormProbe(*form).StatusPanel(2);
            count->setText(Translated("TMainForm", "Изменено, не записано: %1").arg(12));
            count->show();
            QCoreApplication::sendPostedEvents();
            QTest::qWait(0);
            // The panel takes the width its text needs.
            if (count->width() < count->fontMetrics().horizontalAdvance(count->text()))
                return QStringList{count->text()};
            return QStringList();
        };
        shown = std::move(main);
    } else if (window == u"connection dialog") {
        auto dialog = std::make_unique<TConnectForm>();
        TConnectForm* form = dialog.get();
        runningTexts = [form](QWidget* widget) {
            // What a detection from the dialog writes beneath the speed list.
            form->form()->DetectLabel->setText(SpeedFoundText(19200));
            return ClippedCaptions(widget);
        };
        shown = std::move(dialog);
    } else if (window == u"language dialog") {
        shown = std::make_unique<TFrmSelectVers>();
    } else if (window == u"upload window") {
        auto upload = std::make_unique<TFrmFWupdate>(nullptr);
        TFrmFWupdate* form = upload.get();
        runningTexts = [form](QWidget* widget) {
            QStringList clipped;
            // Before the first block, then while the blocks go.
            for (const QString& text : {Translated("TMainForm", "ПОДГОТОВКА К ПРОШИВКЕ, ЖДИТЕ"),
                                        Translated("TFrmFWupdate", "ИДЕТ ПРОШИВКА, ЖДИТЕ")}) {
                form->form()->Label1->setText(text);
                clipped << ClippedCaptions(widget);
            }
            // Beside them: the image, the backup, then the figures at their longest.
            for (bool rus : {true, false}) {
                form->form()->ImageLabel->setText(
                    UploadImageText(rus, QStringLiteral("VER 02.001.033")));
                clipped << ClippedCaptions(widget);
            }
            const QString figures =
                Translated("UploadFigures", "Записано блоков: %1 из %2 · %3%")
                    .arg(285)
                    .arg(286)
                    .arg(99) +
                Translated("UploadFigures", " · осталось ~%1").arg(QStringLiteral("59:59"));
            for (const QString& text :
                 {Translated("TFrmFWupdate", "Резервная копия настроек: чтение из прибора…"),
                  Translated("TFrmFWupdate", "Резервная копия настроек сохранена в истории"),
                  Translated("TFrmFWupdate",
                             "Резервная копия настроек сохранена перед прошлой попыткой"),
                  figures}) {
                form->form()->FiguresLabel->setText(text);
                clipped << ClippedCaptions(widget);
            }
            return clipped;
        };
        shown = std::move(upload);
    } else if (window == u"About box") {
        shown = std::make_unique<TFrmAbout>();
    } else if (window == u"history dialog") {
        QList<HistoryEntry> entries;
        for (HistoryEvent event : {HistoryEvent::Read, HistoryEvent::Write, HistoryEvent::Load,
                                   HistoryEvent::Exit, HistoryEvent::Backup}) {
            const QString label = event == HistoryEvent::Backup
                                      ? Translated("SettingsBackup", "перед прошивкой")
                                      : QString();
            entries.append({QStringLiteral("/tmp/x.ini"), QDateTime::currentDateTime(), event,
                            QStringLiteral("ttyUSB0"), QStringLiteral("VER 02.001.033"), label});
        }
        shown = std::make_unique<THistoryForm>(entries);
    } else if (window == u"compare dialog") {
        // Every row differing or not compared: the longest summary beneath the table.
        CompareChoices offer;
        offer.window = WindowSide(DeviceSettings::Defaults());
        offer.module = ModuleSide(QStringLiteral("ttyUSB0"), QStringLiteral("VER 02.001.032"),
                                  FarFromDefaults(), true);
        offer.module->source.remembered = true;
        shown = std::make_unique<TCompareForm>(offer, offer.window, *offer.module);
    }
    QVERIFY2(shown, qPrintable(window));
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));

    QStringList clipped = ClippedCaptions(shown.get(), bold);
    clipped << runningTexts(shown.get());
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
}

void tst_captionsfit::messageBoxes_showWholeTextAndButtons_data() {
    QTest::addColumn<int>("language");
    QTest::addRow("Russian") << int(Language::Russian);
    QTest::addRow("English") << int(Language::English);
}

// As the program's prompts show them: the longest messages, and a question with Qt's own
// Yes and No.
void tst_captionsfit::messageBoxes_showWholeTextAndButtons() {
    QFETCH(int, language);
    QVERIFY(ApplyLanguage(Language(language)));
    TMainForm owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    PortError refused;
    refused.kind = PortErrorKind::AccessDenied;
    refused.device = "/dev/ttyUSB0";
    refused.reason = "Permission denied";
    const struct {
        QMessageBox::Icon icon;
        QString text;
        QMessageBox::StandardButtons buttons;
    } boxes[] = {
        {QMessageBox::Critical, PortFailedMessage(refused, QStringLiteral("ttyUSB0")),
         QMessageBox::Ok},
        {QMessageBox::Critical, ExchangeErrorMessage(ExchangeFailure::NoConfirmation, 9600),
         QMessageBox::Ok},
        {QMessageBox::Critical, Translated("TMainForm", "Файл существует. Заменить?"),
         QMessageBox::Yes | QMessageBox::No},
    };
    for (const auto& spec : boxes) {
        QMessageBox box(spec.icon, QString(), spec.text, spec.buttons, &owner);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QStringList clipped = ClippedCaptions(&box);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
    }
}

QTEST_MAIN(tst_captionsfit)
#include "tst_captionsfit.moc"
