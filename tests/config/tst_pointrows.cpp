/*
 * Tests the rules for the device rows 2 to 5 of the point table: what openPointRow stores and
 * shows when a row is opened, what setAddressFixed does with the DHCP flag, and which warning
 * checkDeviceEntries gives for the texts entered. Each test sets up a fresh PublicModule, the
 * state the functions work on, so no row depends on an earlier one. The number of terminals
 * decides whether rows 2 and 3 are in use, the router and printer settings decide for rows 4 and
 * 5.
 */
#include "config/PointRows.h"

#include <QTest>

using namespace quorvel;

namespace
{

// A stored row of the point table: name, address text, DHCP flag.
struct StoredRow {
    QString name, address;
    // In a row in use, 1 marks an address that DHCP looks up and 0 a fixed one; a row not in use
    // has 0 as well.
    int flag;
};

} // namespace

// Needed for the types to serve as columns of the test data.
Q_DECLARE_METATYPE(StoredRow)
Q_DECLARE_METATYPE(PointRowView)
Q_DECLARE_METATYPE(DeviceEntries)

class TestPointRows : public QObject
{
    Q_OBJECT
private slots:
    void openRow_data();
    void openRow();
    void fixedAddressBox();
    void checks_data();
    void checks();
};

void TestPointRows::openRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("terms");
    QTest::addColumn<int>("router");  // 1: none
    QTest::addColumn<int>("printer"); // 1: none
    QTest::addColumn<int>("dhcp");    // 0: in use
    // 0 stands for the first configuration, in which the stored name and address are not taken
    // over.
    QTest::addColumn<int>("configured");
    QTest::addColumn<StoredRow>("stored");
    QTest::addColumn<StoredRow>("written");
    QTest::addColumn<PointRowView>("shown");

    const StoredRow fixed{"pc01", "10.0.0.2", 0};
    const StoredRow lookedUp{"pc01", "10.0.0.2", 1};
    const StoredRow unused{"未使用", "Not Monitoring", 0};
    const PointRowView off{"未使用", "Not Monitoring", false, false, false, false};
    const QString dhcpMarker = "DHCPにより割り当て";

    // Opening a row not in use overwrites what was stored, here a real name and address, with the
    // two placeholder texts, and disables its controls.
    QTest::newRow("no terminals: row 2 not in use")
        << 2 << 0 << 0 << 0 << 0 << 1 << fixed << unused << off;
    QTest::newRow("one terminal: row 3 not in use")
        << 3 << 1 << 0 << 0 << 0 << 1 << lookedUp << unused << off;
    QTest::newRow("no router: row 4 not in use")
        << 4 << 2 << 1 << 0 << 1 << 1 << StoredRow{"r", "10.0.0.4", 1} << unused << off;
    QTest::newRow("no printer: row 5 not in use")
        << 5 << 2 << 0 << 1 << 0 << 1 << StoredRow{"p", "10.0.0.5", 0} << unused << off;
    QTest::newRow("DHCP, first configuration: empty name, marker")
        << 2 << 2 << 0 << 0 << 0 << 0 << fixed << StoredRow{"", dhcpMarker, 1}
        << PointRowView{"", dhcpMarker, true, false, true, false};
    // With DHCP in use the tick is worked out from the stored row: flag 0 with a real address
    // means fixed, so the box is ticked and the address can be edited.
    QTest::newRow("DHCP, a fixed address reopens ticked")
        << 2 << 2 << 0 << 0 << 0 << 1 << fixed << fixed
        << PointRowView{"pc01", "10.0.0.2", true, true, true, true};
    QTest::newRow("DHCP, a looked-up address stays looked up")
        << 3 << 2 << 0 << 0 << 0 << 1 << lookedUp << lookedUp
        << PointRowView{"pc01", "10.0.0.2", true, false, true, false};
    // Flag 0 alone does not make an address fixed. The text is a marker, so the row is stored
    // again with flag 1 and opens unticked; name and text stay.
    QTest::newRow("DHCP, a marker is no fixed address")
        << 5 << 2 << 0 << 0 << 0 << 1 << StoredRow{"p", "Unknown Host", 0}
        << StoredRow{"p", "Unknown Host", 1}
        << PointRowView{"p", "Unknown Host", true, false, true, false};
    // The placeholders left from when the row was not in use must not pass for a name and an
    // address, so the name is emptied and the DHCP marker put in.
    QTest::newRow("DHCP, a row newly in use starts empty")
        << 3 << 2 << 0 << 0 << 0 << 1 << unused << StoredRow{"", dhcpMarker, 1}
        << PointRowView{"", dhcpMarker, true, false, true, false};
    // Without DHCP there is nothing to look up: the flag falls from 1 to 0, the address stays and
    // can be edited, and the tick box is disabled.
    QTest::newRow("fixed addresses: a looked-up address is kept, flag 0")
        << 4 << 2 << 0 << 0 << 1 << 1 << StoredRow{"r", "10.0.0.4", 1}
        << StoredRow{"r", "10.0.0.4", 0} << PointRowView{"r", "10.0.0.4", true, true, false, false};
    QTest::newRow("fixed addresses, first configuration: both empty")
        << 5 << 2 << 0 << 0 << 1 << 0 << fixed << StoredRow{"", "", 0}
        << PointRowView{"", "", true, true, false, false};
}

void TestPointRows::openRow()
{
    QFETCH(int, row);
    QFETCH(int, terms);
    QFETCH(int, router);
    QFETCH(int, printer);
    QFETCH(int, dhcp);
    QFETCH(int, configured);
    QFETCH(StoredRow, stored);
    QFETCH(StoredRow, written);
    QFETCH(PointRowView, shown);
    PublicModule s;
    s.vntTermCount = terms;
    s.vntRouter = router;
    s.vntPrinter = printer;
    s.intDHCP = int16_t(dhcp);
    s.intConfigured = int16_t(configured);
    s.strPoint[row][0] = stored.name;
    s.strPoint[row][1] = stored.address;
    s.intPoint[row][0] = int16_t(stored.flag);
    // The call does two things, both compared below: it rewrites the row in s and returns what the
    // controls are to show.
    const PointRowView v = openPointRow(s, row);
    QCOMPARE(s.strPoint[row][0], written.name);
    QCOMPARE(s.strPoint[row][1], written.address);
    QCOMPARE(int(s.intPoint[row][0]), written.flag);
    // Rows 2 and 3 both expect 2, row 4 expects 3 and row 5 expects 4, whether the row is in use
    // or not.
    QCOMPARE(int(s.intPoint[row][1]), row <= 3 ? 2 : row - 1);
    QCOMPARE(v.name, shown.name);
    QCOMPARE(v.address, shown.address);
    QCOMPARE(v.nameEnabled, shown.nameEnabled);
    QCOMPARE(v.addressEnabled, shown.addressEnabled);
    QCOMPARE(v.tickEnabled, shown.tickEnabled);
    QCOMPARE(v.ticked, shown.ticked);
}

void TestPointRows::fixedAddressBox()
{
    PublicModule s;
    s.intPoint[4][0] = 1;
    // The flag runs opposite to the box: fixed stores 0 and gives an empty text, not fixed stores
    // 1 and gives the DHCP marker.
    QCOMPARE(setAddressFixed(s, 4, true), QString());
    QCOMPARE(s.intPoint[4][0], int16_t(0));
    QCOMPARE(setAddressFixed(s, 4, false), QString("DHCPにより割り当て"));
    QCOMPARE(s.intPoint[4][0], int16_t(1));
}

// The four entries stand for rows 2 to 5 in that order, so with one terminal the second entry, row
// 3, is not in use. The table also fixes which warning wins when several apply: incomplete, then
// the quote, then the address form.
void TestPointRows::checks_data()
{
    QTest::addColumn<int>("terms");
    QTest::addColumn<int>("dhcp");
    QTest::addColumn<DeviceEntries>("entries");
    QTest::addColumn<QString>("warning"); // a part of it; empty: accepted
    const QString incomplete = "設定が未了です";
    const QString quote = "ダブルクォーテーション";
    const QString form = "IPアドレスの入力形式が正しくありません";
    const QString marker = "DHCPにより割り当て";
    QTest::newRow("DHCP, names only")
        << 2 << 0 << DeviceEntries{{{"a", marker}, {"b", marker}, {"c", marker}, {"d", marker}}}
        << QString();
    QTest::newRow("a row not in use needs no name") << 1 << 0
                                                    << DeviceEntries{{{"a", marker},
                                                                      {"未使用", "Not Monitoring"},
                                                                      {"c", marker},
                                                                      {"d", marker}}}
                                                    << QString();
    QTest::newRow("empty name in a row in use")
        << 2 << 0 << DeviceEntries{{{"a", marker}, {"", marker}, {"c", marker}, {"d", marker}}}
        << incomplete;
    QTest::newRow("fixed addresses: empty address")
        << 2 << 1
        << DeviceEntries{{{"a", "10.0.0.1"}, {"b", ""}, {"c", "10.0.0.3"}, {"d", "10.0.0.4"}}}
        << incomplete;
    // An empty address counts as incomplete only with fixed addresses. With DHCP it gets past that
    // check and fails as an address, since it is no marker either.
    QTest::newRow("DHCP: an empty address of a ticked row is a bad form")
        << 2 << 0 << DeviceEntries{{{"a", ""}, {"b", marker}, {"c", marker}, {"d", marker}}}
        << form;
    QTest::newRow("incomplete comes before the quote") << 2 << 1
                                                       << DeviceEntries{{{"a\"", "10.0.0.1"},
                                                                         {"", "10.0.0.2"},
                                                                         {"c", "1.1.1.3"},
                                                                         {"d", "1.1.1.4"}}}
                                                       << incomplete;
    // The bad address is in the first entry and the quote in the second, yet the quote is
    // reported: the search for quotes covers the entries before an address form is looked at.
    QTest::newRow("the quote comes before the address form")
        << 2 << 1
        << DeviceEntries{{{"a", "1.2.3"}, {"b", "10.0.0.2\""}, {"c", "1.1.1.3"}, {"d", "1.1.1.4"}}}
        << quote;
    QTest::newRow("Unknown Host is a marker") << 2 << 1
                                              << DeviceEntries{{{"a", "Unknown Host"},
                                                                {"b", "10.0.0.2"},
                                                                {"c", "1.1.1.3"},
                                                                {"d", "1.1.1.4"}}}
                                              << QString();
    // In lower case the text is no marker, so it is checked as an address and refused.
    QTest::newRow("markers are matched exactly") << 2 << 1
                                                 << DeviceEntries{{{"a", "not monitoring"},
                                                                   {"b", "10.0.0.2"},
                                                                   {"c", "1.1.1.3"},
                                                                   {"d", "1.1.1.4"}}}
                                                 << form;
}

void TestPointRows::checks()
{
    QFETCH(int, terms);
    QFETCH(int, dhcp);
    QFETCH(DeviceEntries, entries);
    QFETCH(QString, warning);
    PublicModule s;
    s.vntTermCount = terms;
    s.intDHCP = int16_t(dhcp);
    // An empty result means accepted; otherwise it is the warning text, of which the table holds
    // only a part.
    const QString got = checkDeviceEntries(s, entries);
    if (warning.isEmpty())
        QVERIFY2(got.isEmpty(), qPrintable(got));
    else
        QVERIFY2(got.contains(warning), qPrintable(got));
}

// No application object is made here, so the functions tested must manage without one.
QTEST_APPLESS_MAIN(TestPointRows)
#include "tst_pointrows.moc"
