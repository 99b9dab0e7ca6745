/*
 * Checks the settings file, sixteen numbers in three lines, through LoadSettings and SaveSettings.
 * The first eight are plain settings, and two window geometries of four numbers follow. Tests
 * write bytes into a fresh WorkDir, load them into a PublicModule and compare fields, or save and
 * compare bytes. A load that fails must change neither the fields nor the file; an interval of 33,
 * found in none of the files, is planted to show that.
 */
#include "BadFiles.h"
#include "FileOverride.h"
#include "WorkDir.h"
#include "config/SettingsFile.h"
#include "core/PublicModule.h"

#include <QTest>

using namespace quorvel;

namespace
{
// The default settings byte for byte as a save writes them. Some bad files below are cut from it
// by position: the first line is 20 bytes long with its line end, so mid(20) gives lines two and
// three.
const QByteArray kDefaults = "60,0,0,0,0,0,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n";

// The order is width, height, left, top, as in the file. Left is an int in PublicModule, and
// braces do not accept an int variable for a double without the cast.
WindowGeometry cuiOf(const PublicModule &s)
{
    return {s.vntCuiWidth, s.vntCuiHeight, double(s.intCuiLeft), s.vntCuiTop};
}
WindowGeometry guiOf(const PublicModule &s)
{
    return {s.vntGuiWidth, s.vntGuiHeight, double(s.intGuiLeft), s.vntGuiTop};
}
} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void defaultsByteForm();
    void rangeChecks_data();
    void rangeChecks();
    void itemsAcrossLines();
    void viewModeKeptAsStored();
    void geometryNumbers_data();
    void geometryNumbers();
    void farLeftEdgeSurvives();
    void malformed_data();
    void malformed();
    void badFiles_data();
    void badFiles();
    void saveIntoReadOnlyFolder();
};

// Whole sizes must come out without a decimal point, although they are kept as doubles.
void TestSettings::defaultsByteForm()
{
    WorkDir dir;
    PublicModule s;
    s.applyDefaultSettings();
    QVERIFY(SaveSettings(s, cuiOf(s), guiOf(s)));
    QCOMPARE(WorkDir::read(kSettingsFileName), kDefaults);
}

// The interval may be 1 to 60 and the TTL 1 to 255. A value outside is replaced by the default and
// not moved to the nearest end: interval 0 becomes 60, not 1, and TTL 256 becomes 128, not 255.
// With "check" false the values stay as read.
void TestSettings::rangeChecks_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("ttl");
    QTest::addColumn<bool>("check");
    QTest::addColumn<int>("wantInterval");
    QTest::addColumn<int>("wantTtl");
    QTest::newRow("interval 0") << 0 << 128 << true << 60 << 128;
    QTest::newRow("interval -1") << -1 << 128 << true << 60 << 128;
    QTest::newRow("interval 61") << 61 << 128 << true << 60 << 128;
    QTest::newRow("interval 1 stays") << 1 << 128 << true << 1 << 128;
    QTest::newRow("ttl 0") << 30 << 0 << true << 30 << 128;
    QTest::newRow("ttl 256") << 30 << 256 << true << 30 << 128;
    QTest::newRow("ttl 1 stays") << 30 << 1 << true << 30 << 1;
    QTest::newRow("ttl 255 stays") << 30 << 255 << true << 30 << 255;
    QTest::newRow("no checks after cancel") << 0 << 0 << false << 0 << 0;
}

void TestSettings::rangeChecks()
{
    QFETCH(int, interval);
    QFETCH(int, ttl);
    QFETCH(bool, check);
    QFETCH(int, wantInterval);
    QFETCH(int, wantTtl);
    WorkDir dir;
    WorkDir::write(kSettingsFileName,
                   QStringLiteral("%1,0,2,1,0,1,0,%2\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n")
                       .arg(interval)
                       .arg(ttl)
                       .toUtf8());
    PublicModule s;
    QVERIFY(LoadSettings(s, check));
    QCOMPARE(int(s.intInterval), wantInterval);
    QCOMPARE(int(s.intTTL), wantTtl);
    QCOMPARE(s.vntTermCount, 2);
    QCOMPARE(s.vntRouter, 1);
    QCOMPARE(int(s.intDHCP), 1);
    QCOMPARE(int(s.intLogging), 0);
}

void TestSettings::itemsAcrossLines()
{
    WorkDir dir;
    // Items are counted through the line ends: the first eight end with 64 in the third line, 100,
    // 200, -300, -45 make one geometry and 1, 2, 3, 4 the other. The comma closing a line adds no
    // empty item, or everything after it would shift by one.
    WorkDir::write(kSettingsFileName,
                   "10,1,\r\n1,1,1\r\n1,0,64,100,200\r\n-300,-45,\r\n1,2,3,4\r\n");
    PublicModule s;
    QVERIFY(LoadSettings(s, true));
    QCOMPARE(int(s.intInterval), 10);
    QCOMPARE(int(s.intTTL), 64);
    QCOMPARE(s.vntCuiWidth, 100.0);
    QCOMPARE(s.intCuiLeft, -300);
    QCOMPARE(s.vntCuiTop, -45.0);
    QCOMPARE(s.vntGuiTop, 4.0);
}

void TestSettings::viewModeKeptAsStored()
{
    WorkDir dir;
    // The second item is the view mode. Even with the checks on, 7 is neither refused nor
    // replaced, and a save writes it back.
    WorkDir::write(kSettingsFileName, "60,7,0,0,0,0,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n");
    PublicModule s;
    QVERIFY(LoadSettings(s, true));
    QCOMPARE(int(s.intViewMode), 7);
    QVERIFY(SaveSettings(s, cuiOf(s), guiOf(s)));
    QVERIFY(WorkDir::read(kSettingsFileName).startsWith("60,7,"));
}

// Numbers are cut to the seven significant digits of single precision, so 1234567.8 becomes
// 1234568 while 4150.5 keeps its fraction. Negative zero loses its sign.
void TestSettings::geometryNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 4150.0 << "4150";
    QTest::newRow("fraction") << 4150.5 << "4150.5";
    QTest::newRow("negative") << -300.0 << "-300";
    QTest::newRow("far right") << 40000.0 << "40000";
    QTest::newRow("seven digits") << 1234567.8 << "1234568";
    QTest::newRow("zero") << -0.0 << "0";
}

void TestSettings::geometryNumbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatSingle(value), text);
}

void TestSettings::farLeftEdgeSurvives()
{
    WorkDir dir;
    PublicModule s;
    s.applyDefaultSettings();
    // 40000 and -40000 do not fit in 16 bits, so a left edge kept or checked as int16_t would be
    // lost here.
    const WindowGeometry cui{5055, 4150, 40000, 300};
    const WindowGeometry gui{3570, 3660, -40000, 0};
    QVERIFY(SaveSettings(s, cui, gui));
    // Loaded into a second module, so the values must have gone through the file.
    PublicModule t;
    QVERIFY(LoadSettings(t, true));
    QCOMPARE(t.intCuiLeft, 40000);
    QCOMPARE(t.intGuiLeft, -40000);
    QCOMPARE(t.vntCuiTop, 300.0);
}

void TestSettings::malformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expect");
    // Eight, four and three items: one short of sixteen.
    QTest::newRow("fifteen items")
        << QByteArray("60,0,0,0,0,0,1,128\r\n5055,4150,0,0\r\n3570,3660,0\r\n") << "16個";
    QTest::newRow("empty") << QByteArray() << "16個";
    QTest::newRow("not a number") << QByteArray(
                                         "60,0,0,0,0,0,1,128\r\n5055,wide,0,0\r\n3570,3660,0,0\r\n")
                                  << "2行目";
    // 70000 does not fit in 16 bits and is an error, although checks are on that would replace an
    // interval such as 61 by the default.
    QTest::newRow("interval outside 16 bits")
        << QByteArray("70000,0,0,0,0,0,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n") << "範囲";
    // Read across the lines this is exactly sixteen items, so the count is not the fault. 1e128 is
    // the thirteenth, the width of the second window, and far above the single precision limit of
    // about 3.4e38.
    QTest::newRow("geometry beyond single precision")
        << QByteArray("0,0,0,0,0,8,1,128\r\n550,0,055,40,1e128\r\n550,3\n-3\n") << "範囲";
    QTest::newRow("unterminated quote")
        << QByteArray("60,0,0,0,0,0,1,128\r\n\"5055,4150,0,0\r\n3570,3660,0,0\r\n") << "引用符";
}

// The load runs with its checks on, yet a fault anywhere in the file has to stop it before the
// first field is set.
void TestSettings::malformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expect);
    WorkDir dir;
    WorkDir::write(kSettingsFileName, bytes);
    PublicModule s;
    s.applyDefaultSettings();
    s.intInterval = 33;
    const FileResult r = LoadSettings(s, true);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains("Quorvel.ini") && r.error.contains(expect), qPrintable(r.error));
    QCOMPARE(int(s.intInterval), 33);
    QCOMPARE(WorkDir::read(kSettingsFileName), bytes);
}

Q_DECLARE_METATYPE(quorvel::BadKind)

void TestSettings::badFiles_data()
{
    QTest::addColumn<BadKind>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("parts"); // each must stand in the message
    QTest::addColumn<bool>("malformed");    // may be set aside and started afresh
    const QByteArray line1 = "60,0,0,0,0,0,1,128\r\n";
    const QByteArray line3 = "3570,3660,0,0\r\n";
    // The first line takes 20 bytes and 5055 four more, so the stray byte is the 25th.
    QTest::newRow("stray byte in UTF-8")
        << BadKind::Bytes << line1 + "5055\xFF,4150,0,0\r\n" + line3
        << QStringList{"2行目", "UTF-8として読むと先頭から25バイト目"} << true;
    // Full-width digits in CP932 after a UTF-8 byte order mark.
    QTest::newRow("UTF-8 BOM, then CP932")
        << BadKind::Bytes << "\xEF\xBB\xBF\x82\x55\x82\x4F" + line1.mid(2) + kDefaults.mid(20)
        << QStringList{"1行目", "UTF-8として読むと先頭から4バイト目"} << true;
    // In this row and the next two the trouble is what the file is or who may read it, not its
    // content, so "malformed" is false.
    QTest::newRow("FIFO") << BadKind::Fifo << QByteArray()
                          << QStringList{"ファイルではなく名前付きパイプ（FIFO）です"} << false;
    QTest::newRow("link to /dev/zero") << BadKind::DevZeroLink << QByteArray()
                                       << QStringList{"ファイルではなくデバイスです"} << false;
    QTest::newRow("unreadable") << BadKind::Unreadable << kDefaults
                                << QStringList{"アクセスが許可されていません"} << false;
    // Good settings followed by line ends only, so size is the reason to refuse it.
    QTest::newRow("2 MiB file") << BadKind::Bytes << kDefaults + QByteArray(2 * 1024 * 1024, '\n')
                                << QStringList{"大きすぎる"} << true;
    // At about 1,000,000 bytes the file is still read, and the fault is reported with its line.
    // The item is shown cut to 40 digits.
    QTest::newRow("1 MB item") << BadKind::Bytes
                               << line1 + QByteArray(1000000, '9') + ",4150,0,0\r\n" + line3
                               << QStringList{"2行目", "「" + QString(40, '9') + "…」"} << true;
    QTest::newRow("quote inside an unquoted item")
        << BadKind::Bytes << line1 + "5055,41\"50,0,0\r\n" + line3
        << QStringList{"2行目", "「41\"50」"} << true;
    QTest::newRow("unterminated quote: its own line")
        << BadKind::Bytes << line1 + "5055,4150,0,0\r\n\"3570,3660,0,0\r\n"
        << QStringList{"3行目", "閉じられていません"} << true;
    // Eight, four and two items make fourteen. Nothing stands where the missing ones should be, so
    // the message names the last line.
    QTest::newRow("short of items: the last line there is")
        << BadKind::Bytes << line1 + "5055,4150,0,0\r\n3570,3660\r\n"
        << QStringList{"3行目", "16個必要ですが14個"} << true;
    // The control character follows the 60 directly, so the first item is no number; the message
    // must show it as an escape.
    QTest::newRow("control character shown as an escape")
        << BadKind::Bytes << "60\x1A" + kDefaults.mid(2) << QStringList{"1行目", "「60\\x1A」"}
        << true;
}

void TestSettings::badFiles()
{
    QFETCH(BadKind, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, parts);
    QFETCH(bool, malformed);
    WorkDir dir;
    makeBadFile(kSettingsFileName, kind, bytes);
    // Taken once the bad file is there, so the comparison at the end shows only what the load did.
    const auto before = folderSnapshot();
    PublicModule s;
    s.applyDefaultSettings();
    s.intInterval = 33;
    FileResult r;
    {
        // Lives for the load alone; the result is declared outside to be checked afterwards.
        FileOverrideOff off;
        r = LoadSettings(s, true);
    }
    QVERIFY(!r.ok);
    QCOMPARE(r.malformed, malformed);
    QVERIFY2(r.error.contains(dir.path() + "/Quorvel.ini"), qPrintable(r.error));
    for (const QString &part : parts)
        QVERIFY2(r.error.contains(part), qPrintable(r.error));
    // The message has to stay short even for the item of a million digits.
    QVERIFY2(r.error.size() < 300, qPrintable(r.error.left(300)));
    for (QChar c : r.error)
        QVERIFY(c.unicode() >= 0x20 && c != QChar::ReplacementCharacter);
    QCOMPARE(int(s.intInterval), 33);
    QCOMPARE(folderSnapshot(), before); // the file as it was, nothing else written
}

void TestSettings::saveIntoReadOnlyFolder()
{
    WorkDir dir;
    WorkDir::write(kSettingsFileName, kDefaults);
    PublicModule s;
    s.applyDefaultSettings();
    // Unlike the 60 in the file, so a save that got through would show in the bytes compared
    // below.
    s.intInterval = 5;
    dir.setReadOnly(true);
    FileResult r;
    {
        FileOverrideOff off;
        r = SaveSettings(s, cuiOf(s), guiOf(s));
    }
    // Comes before the checks, because a failing one leaves the function and the folder would stay
    // read-only.
    dir.setReadOnly(false);
    QVERIFY(!r.ok);
    QVERIFY(r.error.contains("Quorvel.ini"));
    QCOMPARE(WorkDir::read(kSettingsFileName), kDefaults);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
