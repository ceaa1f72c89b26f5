// The command-line tool names the entries and their choices with the window's own texts: the
// captions table the core keeps is tied to the designed main window.
#include <QFile>
#include <QHash>
#include <QTest>
#include <QXmlStreamReader>

#include "settings/SettingsCaptions.h"

namespace {

// What the designed form says of each named widget: its text or title, and a list's items.
struct Designed {
    QString text;
    QStringList items;
};

QHash<QString, Designed> ReadForm(const QString& path) {
    QHash<QString, Designed> widgets;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return widgets;
    QXmlStreamReader xml(&file);
    QStringList widgetNames;  // the widgets being read, innermost last
    QStringList tags;         // the elements being read, innermost last
    QString property;
    bool ofItem = false;  // the property belongs to a list's item, not to the widget
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString tag = xml.name().toString();
            if (tag == u"widget")
                widgetNames << xml.attributes().value(QStringLiteral("name")).toString();
            if (tag == u"property") {
                property = xml.attributes().value(QStringLiteral("name")).toString();
                ofItem = !tags.isEmpty() && tags.last() == u"item";
            }
            if (tag == u"string" && !widgetNames.isEmpty() && tags.last() == u"property") {
                const QString text = xml.readElementText();
                Designed& widget = widgets[widgetNames.last()];
                if (ofItem && property == u"text")
                    widget.items << text;
                else if (property == u"text" || property == u"title")
                    widget.text = text;
                continue;  // its end element is read
            }
            tags << tag;
        } else if (xml.isEndElement()) {
            if (!tags.isEmpty()) tags.removeLast();
            if (xml.name() == u"widget" && !widgetNames.isEmpty()) widgetNames.removeLast();
        }
    }
    return widgets;
}

// Where the window shows each entry's caption.
const QHash<QString, QString> kCaptionWidget{
    {"HShCountCB", "lblHShCount"}, {"SpeedCB", "lblSpeed"},  {"RBlenHS", "GroupBox2"},
    {"CBhs0", "lblHs0"},           {"CBhs1", "lblHs1"},      {"CBhs2", "lblHs2"},
    {"RBwaitHS", "GroupBox3"},     {"RBlenKO", "GroupBox4"}, {"RBwaitKO", "GroupBox5"},
    {"RBzum", "GroupBox6"},        {"RBnum", "GroupBox7"},   {"RBup", "GroupBox8"},
};

// A set whose every entry holds choice or item index (the lists clipped to their items).
DeviceSettings AllAt(int index) {
    DeviceSettings set;
    for (RadioChoice* group : {&set.RBlenHS, &set.RBwaitHS, &set.RBlenKO, &set.RBwaitKO, &set.RBzum,
                               &set.RBnum, &set.RBup}) {
        group->clear();
        group->choose(std::min(index, group->count() - 1));
    }
    for (ListIndex* list :
         {&set.HShCountCB, &set.SpeedCB, &set.CBhs[0], &set.CBhs[1], &set.CBhs[2]})
        list->setIndex(std::min(index, list->count() - 1));
    return set;
}

int IndexOf(const DeviceSettings& set, const QString& id) {
    if (id == u"HShCountCB") return set.HShCountCB.index();
    if (id == u"SpeedCB") return set.SpeedCB.index();
    if (id.startsWith(u"CBhs")) return set.CBhs[id.back().digitValue()].index();
    const QHash<QString, const RadioChoice*> groups{
        {"RBlenHS", &set.RBlenHS},   {"RBwaitHS", &set.RBwaitHS}, {"RBlenKO", &set.RBlenKO},
        {"RBwaitKO", &set.RBwaitKO}, {"RBzum", &set.RBzum},       {"RBnum", &set.RBnum},
        {"RBup", &set.RBup}};
    return groups.value(id)->choice();
}

}  // namespace

class tst_settingscaptions : public QObject {
    Q_OBJECT

private slots:
    void captionsAndChoices_areTheDesignedWindowsTexts_data();
    void captionsAndChoices_areTheDesignedWindowsTexts();
};

void tst_settingscaptions::captionsAndChoices_areTheDesignedWindowsTexts_data() {
    QTest::addColumn<bool>("verBef33");
    QTest::addColumn<int>("index");
    for (const bool older : {true, false}) {
        for (int index = 0; index < 16; ++index)
            QTest::addRow("%s, choice %d", older ? "older" : "newer", index) << older << index;
    }
}

void tst_settingscaptions::captionsAndChoices_areTheDesignedWindowsTexts() {
    QFETCH(bool, verBef33);
    QFETCH(int, index);
    static const QHash<QString, Designed> form =
        ReadForm(QStringLiteral(ULVARN_SOURCE_DIR "/ui/window/MainFormUnit.ui"));
    QVERIFY(!form.isEmpty());

    const DeviceSettings set = AllAt(index);
    for (const EntryText& entry : DescribeSettings(set, verBef33)) {
        const QString id = EntryName(entry.id);
        QVERIFY2(kCaptionWidget.contains(id), qPrintable(id));
        QCOMPARE(entry.caption, form.value(kCaptionWidget.value(id)).text);
        const int chosen = IndexOf(set, id);
        // A radio group's choice is the text of its button of that index; a list's the text
        // of its item.
        const QString designed = id.startsWith(u"RB")
                                     ? form.value(id + QString::number(chosen)).text
                                     : form.value(id).items.value(chosen);
        QCOMPARE(entry.value, designed);
    }
}

QTEST_GUILESS_MAIN(tst_settingscaptions)
#include "tst_settingscaptions.moc"
