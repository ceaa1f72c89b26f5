// What the program tells of each port, so that adapters can be told apart: the simulator's
// ports say what they are, and `ulvarn-cli ports --long` prints every detail on one line.
#include <QTest>

#include "device/COMUtils.h"
#include "device/PortDetails.h"
#include "support/CliRun.h"
#include "support/SimProcess.h"

// Checks port descriptions at three levels: the records DescribePorts returns for the listed
// names, the text that Summary builds from one record, and the command-line list. Two slots start
// a simulator process and look for its port by name among whatever else the machine lists, while
// the table-driven ones fill PortDetails by hand and need no device. Each _data slot gives rows to
// the slot of the same name, which QTest runs once per row, so column names and types must match
// the QFETCH lines. The slots share no state.
class tst_portdetails : public QObject {
    Q_OBJECT

private slots:
    void simulatorPort_saysWhatItIs();
    void summary_joinsWhatIsKnown_data();
    void summary_joinsWhatIsKnown();
    void cliLongList_oneTabSeparatedLinePerPort();
    void proposedPort_lastElseTheOnlyUsbAdapterElseFirst_data();
    void proposedPort_lastElseTheOnlyUsbAdapterElseFirst();
};

void tst_portdetails::simulatorPort_saysWhatItIs() {
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    std::vector<std::string> names;
    ListPorts(names);
    const QList<PortDetails> details = DescribePorts(names);
    // The sizes agree even for ports of which nothing is known: describing neither drops nor adds
    // a name.
    QCOMPARE(details.size(), qsizetype(names.size()));
    const auto it = std::find_if(details.begin(), details.end(),
                                 [&](const PortDetails& d) { return d.name == sim.portName(); });
    QVERIFY(it != details.end());
    QVERIFY(it->simulator);
    QVERIFY(!it->usb());
    QCOMPARE(it->Summary(), QStringLiteral("Имитатор модуля (ulvarn-sim)"));
}

void tst_portdetails::summary_joinsWhatIsKnown_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("vendor");  // -1: not a USB adapter
    QTest::addColumn<QString>("summary");
    QTest::newRow("USB adapter") << "FT232R USB UART"
                                 << "FTDI"
                                 << "A1B2C3" << 0x0403
                                 << "FT232R USB UART, FTDI, № A1B2C3, USB 0403:6001";
    // The description already holds "Prolific", so the maker is not given a second time, and the
    // empty serial number leaves out its "№" part together with its comma.
    QTest::newRow("maker named in the description")
        << "Prolific USB-Serial"
        << "Prolific"
        << "" << 0x067B << "Prolific USB-Serial, USB 067B:6001";
    // With no texts and no USB ids the summary is an empty string, not a row of separators.
    QTest::newRow("built-in port") << ""
                                   << ""
                                   << "" << -1 << "";
}

void tst_portdetails::summary_joinsWhatIsKnown() {
    QFETCH(QString, description);
    QFETCH(QString, manufacturer);
    QFETCH(QString, serial);
    QFETCH(int, vendor);
    QFETCH(QString, summary);
    PortDetails d;
    d.description = description;
    d.manufacturer = manufacturer;
    d.serialNumber = serial;
    // The ids are set for USB rows only. The product id is the same in each of them, hence the
    // 6001 that ends both expected summaries; ids print as four hex digits, 0x067B as 067B.
    if (vendor >= 0) {
        d.vendorId = quint16(vendor);
        d.productId = quint16(0x6001);
    }
    QCOMPARE(d.Summary(), summary);
}

void tst_portdetails::cliLongList_oneTabSeparatedLinePerPort() {
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    const CliRun full = RunCli({"ports", "--long"});
    QVERIFY(full.finished);
    QCOMPARE(full.status, 0);
    // Other tests' simulators come and go meanwhile: only this one's line is known.
    bool found = false;
    for (const QString& line : Lines(full.out)) {
        const QStringList fields = line.split(u'\t');
        // Holds for every port's line, not just the simulator's. split keeps empty parts, so a
        // line that left out its empty last fields would give fewer than five.
        QCOMPARE(fields.size(), 5);
        QVERIFY(!fields[0].isEmpty());
        if (fields[0] != sim.portName()) continue;
        found = true;
        QCOMPARE(fields.mid(1), (QStringList{"Имитатор модуля (ulvarn-sim)", "", "", ""}));
    }
    QVERIFY(found);
}

void tst_portdetails::proposedPort_lastElseTheOnlyUsbAdapterElseFirst_data() {
    QTest::addColumn<QString>("ports");  // names; a "*" marks a USB adapter
    QTest::addColumn<QString>("last");
    // An index into the list in the order the names are written; -1 when there is no port to
    // propose.
    QTest::addColumn<int>("proposed");
    // The last one wins over the only adapter wherever either stands in the list.
    QTest::newRow("the last one first, the adapter after it") << "ttyS0 ttyS1 *ttyUSB0"
                                                              << "ttyS0" << 0;
    QTest::newRow("the last one in the middle, the adapter after it") << "ttyS0 ttyS1 *ttyUSB0"
                                                                      << "ttyS1" << 1;
    QTest::newRow("the last one in the middle, the adapter first") << "*ttyUSB0 ttyUSB1 ttyUSB2"
                                                                   << "ttyUSB1" << 1;
    QTest::newRow("the last one listed") << "ttyS0 *ttyUSB0 ttyUSB1"
                                         << "ttyUSB1" << 2;
    // ttyUSB3 is not listed, so the remembered name has no effect and the only adapter, at index
    // 2, is proposed.
    QTest::newRow("the last one gone, one adapter") << "ttyS0 ttyS1 *ttyUSB0"
                                                    << "ttyUSB3" << 2;
    QTest::newRow("no last one, one adapter") << "ttyS0 *ttyUSB0"
                                              << "" << 1;
    // With two adapters neither is the only one, so the choice falls to index 0, although that
    // port is no adapter.
    QTest::newRow("two adapters: the first port") << "ttyS0 *ttyUSB0 *ttyUSB1"
                                                  << "" << 0;
    // A comparison that ignored case would find COM4 at index 2; the exact one finds nothing, and
    // with no adapter either the first port is left.
    QTest::newRow("names compared exactly") << "COM1 COM3 COM4"
                                            << "com4" << 0;
    QTest::newRow("nothing listed") << ""
                                    << "COM1" << -1;
}

void tst_portdetails::proposedPort_lastElseTheOnlyUsbAdapterElseFirst() {
    QFETCH(QString, ports);
    QFETCH(QString, last);
    QFETCH(int, proposed);
    QList<PortDetails> list;
    // Taken by value because the marker is cut off the name below. Skipping empty parts makes the
    // empty string an empty list, not one port without a name.
    for (QString name : ports.split(u' ', Qt::SkipEmptyParts)) {
        PortDetails d;
        if (name.startsWith(u'*')) {
            name.remove(0, 1);
            d.vendorId = 0x0403;
            d.productId = 0x6001;
        }
        d.name = name;
        list << d;
    }
    QCOMPARE(ProposedPort(list, last), proposed);
}

QTEST_GUILESS_MAIN(tst_portdetails)
#include "tst_portdetails.moc"
