// The main window's widgets of each entry, as the window reads, shows and marks them, against
// the table of entries: a widget missing, swapped between entries or left out of the map would
// read, show or mark the wrong entry.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <memory>

#include "settings/SettingsCaptions.h"
#include "settings/SettingsEntries.h"
#include "support/window/WindowRig.h"
#include "ui/window/MainFormWidgets.h"
#include "ui_MainFormUnit.h"

// QTest keeps each data cell as a QVariant, so the id column needs EntryId known to the meta-type
// system.
Q_DECLARE_METATYPE(EntryId)

namespace {

// A list entry is captioned by a label, a group entry by its group box's title. Any other widget,
// or null, yields a readable text that matches no caption, so the comparison fails and shows why.
QString CaptionText(const QWidget* caption) {
    if (const auto* label = qobject_cast<const QLabel*>(caption)) return label->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(caption)) return group->title();
    return QStringLiteral("(neither a label nor a group box)");
}

}  // namespace

// The two tests work in opposite directions: one goes from each table entry to its widgets, the
// other from the controls on the form back to the map. Together they catch a wrong widget, one
// mapped twice and one forgotten. init() builds a new window for every data row.
class tst_settingswidgets : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entryWidgets_matchTheEntryTable_data();
    void entryWidgets_matchTheEntryTable();
    void entryWidgets_coverEverySettingsControlOnce();

private:
    std::unique_ptr<WindowRig> m_rig;
};

void tst_settingswidgets::init() {
    m_rig = std::make_unique<WindowRig>();
}

void tst_settingswidgets::cleanup() {
    // Destroyed without closing: closing would write current.ini beside the test.
    m_rig.reset();
}

void tst_settingswidgets::entryWidgets_matchTheEntryTable_data() {
    QTest::addColumn<EntryId>("id");
    // One row per entry, named after it, so a failure names the entry and the remaining entries
    // are still checked.
    for (const SettingsEntry& entry : kSettingsEntries) QTest::newRow(entry.name) << entry.id;
}

void tst_settingswidgets::entryWidgets_matchTheEntryTable() {
    QFETCH(EntryId, id);
    const SettingsEntry& entry = EntryOf(id);
    const SettingsWidgets widgets = SettingsWidgetsOf(m_rig->form());
    const EntryWidgets& shown = WidgetsOf(widgets, id);

    // A failed QVERIFY returns from the test, so the lines below may dereference the caption.
    QVERIFY(shown.caption != nullptr);
    QCOMPARE(CaptionText(shown.caption), EntryCaption(entry));
    if (entry.isGroup()) {
        QVERIFY(shown.list == nullptr);
        // The size is compared before the loop, which keeps the index within the vector.
        QCOMPARE(int(shown.buttons.size()), entry.count());
        for (int i = 0; i < entry.count(); ++i) {
            const QRadioButton* button = shown.buttons[static_cast<size_t>(i)];
            QVERIFY(button != nullptr);
            // A button's name is the entry's name followed by the value's index: an entry named
            // RBup has RBup0 and RBup1.
            QCOMPARE(button->objectName(), EntryName(id) + QString::number(i));
            QCOMPARE(button->text(), ValueText(entry, i));
            // Radio buttons exclude one another only among siblings, so a button under another
            // parent could stay checked beside this group's choice.
            QCOMPARE(button->parentWidget(), shown.caption);
        }
        // The group box holds no button the map leaves out.
        QCOMPARE(shown.caption->findChildren<QRadioButton*>().size(), entry.count());
    } else {
        QVERIFY(shown.buttons.empty());
        QVERIFY(shown.list != nullptr);
        QCOMPARE(shown.list->objectName(), EntryName(id));
        QCOMPARE(shown.list->isEditable(), entry.typed);
        QCOMPARE(shown.list->count(), entry.count());
        // Order matters as well as text, since an item's position is the value it selects.
        for (int i = 0; i < entry.count(); ++i)
            QCOMPARE(shown.list->itemText(i), ValueText(entry, i));
    }
}

void tst_settingswidgets::entryWidgets_coverEverySettingsControlOnce() {
    const Ui::TMainForm* form = m_rig->form();
    QSet<const QWidget*> mapped;
    QSet<const QWidget*> captions;
    for (const EntryWidgets& shown : SettingsWidgetsOf(form)) {
        QVERIFY2(!captions.contains(shown.caption), qPrintable(shown.caption->objectName()));
        captions.insert(shown.caption);
        // Held as plain widgets so that buttons and lists pass through the same duplicate check.
        QList<const QWidget*> controls(shown.buttons.begin(), shown.buttons.end());
        if (shown.list != nullptr) controls << shown.list;
        for (const QWidget* control : controls) {
            QVERIFY2(!mapped.contains(control), qPrintable(control->objectName()));
            mapped.insert(control);
        }
    }
    // Collected from the form itself, independently of the map; findChildren searches nested group
    // boxes too.
    QList<const QWidget*> present;
    for (const QRadioButton* button : form->GroupBox1->findChildren<QRadioButton*>())
        present << button;
    for (const QComboBox* list : form->GroupBox1->findChildren<QComboBox*>()) present << list;
    for (const QWidget* control : present)
        QVERIFY2(mapped.contains(control), qPrintable(control->objectName()));
    // Every control present was found in the map above, so equal sizes mean the sets are equal; a
    // mapped control outside GroupBox1 would make the count differ.
    QCOMPARE(mapped.size(), present.size());
}

QTEST_MAIN(tst_settingswidgets)
#include "tst_settingswidgets.moc"
