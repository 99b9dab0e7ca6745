/*
 * Writes one set of configuration files per data row into a working folder, runs
 * checkConfigFiles() over it and compares the problems found with the row's list, in number,
 * order, file, line and wording. The rows start from a good table and good settings and spoil one
 * aspect or several, so a row's list must name everything its files have wrong. The run also
 * compares the folder's entries before and after the check, and ends with the two forms
 * formatProblem() gives a problem.
 */
#include "WorkDir.h"
#include "service/ConfigCheck.h"

#include <QTest>

using namespace quorvel;

namespace
{

// Six records of name, address, DHCP flag and role code, with the roles 0, 1, 2, 2, 3, 4 in that
// order. The third is valid only while the settings have DHCP in use, since its address is a
// placeholder and not an IPv4 address.
const QByteArray kTable = "\"インターネット\",\"1.1.1.1\",0,0\r\n\"ループバック\",\"127.0.0.1\",0,1\r\n"
                          "\"pc01\",\"DHCPにより割り当て\",1,2\r\n\"未使用\",\"Not Monitoring\",0,2\r\n"
                          "\"router\",\"192.168.1.1\",0,3\r\n\"printer\",\"Unknown Host\",0,4\r\n";
// The sixth field of the first line is the DHCP setting, and 0 there means in use.
const QByteArray kSettings = "10,0,1,0,0,0,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n";

// The table with record n (from 0) replaced.
QByteArray tableWith(int n, const QByteArray &record)
{
    QList<QByteArray> lines = kTable.split('\n');
    lines[n] = record + "\r";
    return lines.join('\n');
}

} // namespace

class TestConfigCheck : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs the two by name: the _data function fills the table once, then problems() runs
    // for each row.
    void problems_data();
    void problems();
};

void TestConfigCheck::problems_data()
{
    // The three files (null: absent) and every problem expected, in order, as
    // "file:line:a fragment of its text" (line 0: the file as a whole).
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QStringList>("expected");
    // Default-constructed and so null, which problems() tells apart from an empty file.
    const QByteArray none;
    QTest::newRow("good files, no Options.ini") << kTable << kSettings << none << QStringList{};
    // The byte 0x83 cannot begin a UTF-8 sequence, so this row passes only if the check accepts
    // the older encoding too.
    QTest::newRow("written by the earlier Windows version (CP932)")
        << QByteArray("\"\x83\x43\x83\x93\x83\x5e\x81\x5b\x83\x6c\x83\x62\x83\x67\",\"1.1.1.1\",0,0\r\n"
                      "\"loopback\",\"127.0.0.1\",0,1\r\n\"pc01\",\"192.168.1.5\",0,2\r\n"
                      "\"-\",\"Not Monitoring\",0,2\r\n\"router\",\"192.168.1.1\",0,3\r\n"
                      "\"printer\",\"192.168.1.20\",0,4\r\n")
        << kSettings << none << QStringList{};
    QTest::newRow("both files missing")
        << none << none << QByteArray("[Log]\r\nKeepDays=7\r\n")
        << QStringList{"Environment.ini:0:ファイルがありません", "Quorvel.ini:0:ファイルがありません"};
    // "1,2" followed by CR LF occurs only in the third record, so just that line loses its CR.
    QTest::newRow("line ends of LF alone, a last line without one")
        << QByteArray(kTable).replace("1,2\r\n", "1,2\n")
        << QByteArray("10,0,1,0,0,0,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0") << none
        << QStringList{"Environment.ini:3:LF だけです", "Quorvel.ini:3:CR LF で終わっていません"};
    QTest::newRow("every record's faults, each on its line")
        << QByteArray("\"インターネット\",\"1.1.1.1\",0,0\r\n\"ループバック\",\"127.0.0.1\",0,2\r\n"
                      "\"pc01\",\"DHCPにより割り当て\",2,2\r\n\"未使用\",\"Not Monitoring\",0\r\n"
                      "\"router\",192.168.1.1\",0,3\r\n\"printer\",\"Unknown Host\",0,four\r\n")
        << kSettings << none
        << QStringList{"Environment.ini:2:役割コード「2」は、2件目（ループバック）では 1 です",
                       "Environment.ini:3:DHCP フラグ「2」は 0",
                       "Environment.ini:4:項目が4つ必要ですが3つあります",
                       "Environment.ini:5:", "Environment.ini:6:four"};
    QTest::newRow("an address that is no address: never sent an echo")
        << tableWith(4, "\"router\",\"router.local\",0,3") << kSettings << none
        << QStringList{"Environment.ini:5:アドレス「router.local」は IPv4 アドレスではない"};
    // The sixth setting is 1 here, so the placeholder in record 3 is judged as an ordinary address
    // and refused.
    QTest::newRow("a DHCP name without DHCP in use: never looked up, never sent an echo")
        << kTable << QByteArray("10,0,1,0,0,1,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n") << none
        << QStringList{"Environment.ini:3:アドレス「DHCPにより割り当て」は IPv4 アドレスではない"};
    // The cut falls just before the sixth record, and the shortage is reported on the last line
    // present, 5.
    QTest::newRow("five records, then seven")
        << kTable.left(kTable.lastIndexOf("\"printer\"")) << kSettings << none
        << QStringList{"Environment.ini:5:監視ポイントが6件必要ですが5件しかありません"};
    QTest::newRow("seven records")
        << kTable + "\"extra\",\"127.0.0.8\",0,4\r\n" << kSettings << none
        << QStringList{"Environment.ini:7:監視ポイントは6件です"};
    QTest::newRow("settings out of range, short and long lines")
        << kTable << QByteArray("0,2,3,2,-1,5,7,256\r\n5055,4150,0\r\n3570,3660,0,0\r\n1,2,3,4\r\n")
        << none
        << QStringList{"Quorvel.ini:1:監視間隔「0」", "Quorvel.ini:1:表示「2」", "Quorvel.ini:1:端末の台数「3」",
                       "Quorvel.ini:1:ルーター「2」", "Quorvel.ini:1:プリンター「-1」", "Quorvel.ini:1:DHCP「5」",
                       "Quorvel.ini:1:ログ「7」", "Quorvel.ini:1:TTL「256」",
                       "Quorvel.ini:2:2行目には項目が4つ必要ですが3つあります",
                       "Quorvel.ini:4:4行目からは使われません"};
    QTest::newRow("settings that are not numbers, two lines")
        << kTable << QByteArray("ten,0,1,0,0,0,1,128\r\n5055,high,0,0\r\n") << none
        << QStringList{"Quorvel.ini:1:監視間隔", "Quorvel.ini:2:high", "Quorvel.ini:0:行が3行必要ですが2行"};
    QTest::newRow("not text: where reading stopped")
        << QByteArray("\"a\",\"b\",0,0\r\n\"\xff\xfe\",\"x\",0,1\r\n") << kSettings << none
        << QStringList{"Environment.ini:2:"};
    // The unclosed section line does not keep DownAfter below it from being checked, while the
    // unknown section and its key give no problem.
    QTest::newRow("Options.ini: every faulty line, the address as the endpoint reads it")
        << kTable << kSettings
        << QByteArray("[Notifications\r\nDownAfter=11\r\njust words\r\n[Metrics]\r\nListen=127.0.0.1:99999\r\n"
                      "[Log]\r\nKeepDays=x\r\n[Other]\r\nAnything=goes\r\n")
        << QStringList{"Options.ini:1:「]」で閉じられていません", "Options.ini:2:DownAfter の値「11」",
                       "Options.ini:3:「名前=値」の形ではありません", "Options.ini:5:127.0.0.1:99999",
                       "Options.ini:7:KeepDays の値「x」"};
    // An IPv4 prefix has at most 32 bits, so /33 is refused; the web configuration is reported on
    // the line that names it.
    QTest::newRow("Options.ini: the source networks and the web configuration as the service reads them")
        << kTable << kSettings
        << QByteArray("[Metrics]\r\nListen=127.0.0.1:9871\r\nAllow=192.168.1.0/33\r\n"
                      "WebConfigFile=missing-web.yml\r\n")
        << QStringList{"Options.ini:3:192.168.1.0/33", "Options.ini:4:missing-web.yml"};
}

// Every problem of the three files is found, each with its line, none of them stops the
// check, and nothing is written.
void TestConfigCheck::problems()
{
    QFETCH(QByteArray, table);
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, options);
    QFETCH(QStringList, expected);
    WorkDir dir;
    if (!table.isNull())
        WorkDir::write("Environment.ini", table);
    if (!settings.isNull())
        WorkDir::write("Quorvel.ini", settings);
    if (!options.isNull())
        WorkDir::write("Options.ini", options);
    // Hidden entries count too, so a temporary or lock file left by the check would show.
    const QStringList before = QDir::current().entryList(QDir::AllEntries | QDir::Hidden);
    const QList<ConfigProblem> found = checkConfigFiles();
    QStringList seen;
    for (const ConfigProblem &p : found)
        seen << QStringLiteral("%1:%2:%3").arg(p.file).arg(p.line).arg(p.text);
    // The counts must agree before the loop, which indexes both lists with the same k. On a
    // mismatch the message lists every problem found.
    QVERIFY2(found.size() == expected.size(), qPrintable(seen.join(u'\n')));
    for (qsizetype k = 0; k < expected.size(); ++k) {
        const QString want = expected[k];
        const qsizetype second = want.indexOf(u':', want.indexOf(u':') + 1);
        QVERIFY2(seen[k].startsWith(want.left(second + 1)) && seen[k].contains(want.mid(second + 1)),
                 qPrintable(seen[k] + QStringLiteral(" / ") + want));
    }
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::Hidden), before);
    QCOMPARE(formatProblem("/srv/office", {"Quorvel.ini", 3, "x"}), QString("/srv/office/Quorvel.ini:3: x"));
    QCOMPARE(formatProblem("/srv/office", {"Quorvel.ini", 0, "x"}), QString("/srv/office/Quorvel.ini: x"));
}

QTEST_GUILESS_MAIN(TestConfigCheck)
#include "tst_configcheck.moc"
