/*
 * Checks how the point table is read and written, by handing small files to LoadPointTable and
 * SavePointTable and comparing rows, messages and bytes. Files go by bare names, so a test makes
 * its WorkDir first and keeps it to the end. The second argument of LoadPointTable picks the read:
 * true goes on past the sixth record, false wants six records and looks no further. A failed load
 * must leave the rows in PublicModule and the file as they were, so the failure tests plant a
 * value beforehand and look for it afterwards.
 */
#include "BadFiles.h"
#include "FileOverride.h"
#include "WorkDir.h"
#include "config/PointTableFile.h"
#include "core/PublicModule.h"

#include <QTest>

using namespace quorvel;

namespace
{

// Six records in the exact form a save gives them: quoted texts, bare numbers, CRLF after each
// record. roundTrip compares a saved file with this byte for byte, so a change in the layout here
// breaks it. The comma in "Router, 2F" catches a reader that splits at commas without minding the
// quotes.
const QByteArray kSix = "\"インターネット\",\"192.0.2.1\",0,0\r\n"
                        "\"ループバック\",\"127.0.0.1\",0,1\r\n"
                        "\"pc01\",\"DHCPにより割り当て\",1,2\r\n"
                        "\"未使用\",\"Not Monitoring\",0,2\r\n"
                        "\"Router, 2F\",\"Unknown Host\",1,3\r\n"
                        "\"printer\",\"192.168.0.9\",0,4\r\n";

// The number goes into both the name and the last item, so a row tells which record filled it:
// record(6) gives "n6","a",0,6 and a line end.
QByteArray record(int n)
{
    return "\"n" + QByteArray::number(n) + "\",\"a\",0," + QByteArray::number(n) + "\r\n";
}

} // namespace

// Qt Test runs the private slots as tests in the order declared. A slot named after another plus
// _data is not a test: it fills the table first, and the test then runs once for each row of it.
class TestPointTable : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip();
    void writesInTheOrderHandedOver();
    void emptyFileAndSave();
    void percentSignsSurviveASave();
    void extraRecords_data();
    void extraRecords();
    void sixRecordReadIgnoresRest();
    void lenientLayout_data();
    void lenientLayout();
    void shiftJisFile();
    void malformed_data();
    void malformed();
    void badFiles_data();
    void badFiles();
    void saveIntoReadOnlyFolder();
    void saveFailureMessage_data();
    void saveFailureMessage();
};

void TestPointTable::roundTrip()
{
    WorkDir dir;
    WorkDir::write(kPointTableFileName, kSix);
    PublicModule s;
    // Row index 6 lies past the six records. The value survives only if the load leaves alone the
    // rows it has no record for.
    s.strPoint[6][0] = "keep";
    QVERIFY(LoadPointTable(s, true));
    QCOMPARE(s.strPoint[0][0], QString("インターネット"));
    QCOMPARE(s.strPoint[2][1], QString("DHCPにより割り当て"));
    QCOMPARE(s.strPoint[4][0], QString("Router, 2F")); // a comma inside quotes
    QCOMPARE(s.intPoint[2][0], int16_t(1));
    QCOMPARE(s.intPoint[5][1], int16_t(4));
    QCOMPARE(s.strPoint[6][0], QString("keep")); // reading stopped after the sixth record
    QVERIFY(SavePointTable(s));
    QCOMPARE(WorkDir::read(kPointTableFileName), kSix);
}

// Were a record put together with chained QString::arg calls, a "%1" or "%2" inside a text would
// be taken for a place marker and replaced by a later value. Both stand in one row, so a mix-up in
// either text shows.
void TestPointTable::percentSignsSurviveASave()
{
    WorkDir dir;
    PublicModule s;
    s.strPoint[2][0] = "pc%1";
    s.strPoint[2][1] = "%2";
    s.intPoint[2][0] = 1;
    QVERIFY(SavePointTable(s));
    QVERIFY(WorkDir::read(kPointTableFileName).contains("\"pc%1\",\"%2\",1,0\r\n"));
    // A fresh module, so the texts compared below can come only from the file.
    PublicModule back;
    QVERIFY(LoadPointTable(back, true));
    QCOMPARE(back.strPoint[2][0], QString("pc%1"));
    QCOMPARE(back.strPoint[2][1], QString("%2"));
}

void TestPointTable::emptyFileAndSave()
{
    WorkDir dir;
    WorkDir::write(kPointTableFileName, "");
    PublicModule s;
    // With true, an empty file is a table without records and no error. The save still writes six
    // records, blank ones here.
    QVERIFY(LoadPointTable(s, true));
    QVERIFY(SavePointTable(s));
    QCOMPARE(WorkDir::read(kPointTableFileName), QByteArray("\"\",\"\",0,0\r\n").repeated(6));
    // The six-record read of an empty file is an error, and the file stays as it is.
    WorkDir::write(kPointTableFileName, "");
    const FileResult r = LoadPointTable(s, false);
    QVERIFY(!r.ok);
    QVERIFY(r.error.contains("Environment.ini"));
    QCOMPARE(WorkDir::read(kPointTableFileName), QByteArray());
}

// "records" is how many the file holds, "filled" how many rows should be set. The two part at
// twelve, because a read takes eleven at most.
void TestPointTable::extraRecords_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("filled");
    QTest::newRow("seven") << 7 << 7;
    QTest::newRow("eleven") << 11 << 11;
    QTest::newRow("twelve: the twelfth ignored") << 12 << 11;
}

void TestPointTable::extraRecords()
{
    QFETCH(int, records);
    QFETCH(int, filled);
    WorkDir dir;
    QByteArray bytes;
    for (int n = 0; n < records; ++n)
        bytes += record(n);
    WorkDir::write(kPointTableFileName, bytes);
    PublicModule s;
    QVERIFY(LoadPointTable(s, true));
    // Rows from "filled" on must still be empty: with seven records, n0 to n6 land in rows 0 to 6
    // and rows 7 to 10 stay blank.
    for (int n = 0; n < 11; ++n)
        QCOMPARE(s.strPoint[n][0], n < filled ? QString("n%1").arg(n) : QString());
    QVERIFY(SavePointTable(s));
    // A save writes six rows however many were read. No text here holds a line end, so counting
    // CRLF counts the records.
    QCOMPARE(WorkDir::read(kPointTableFileName).count("\r\n"), 6);
}

void TestPointTable::sixRecordReadIgnoresRest()
{
    WorkDir dir;
    // Behind the sixth record come a good seventh and a quote that is never closed. A read that
    // went on would fill row index 6 or fail at the quote.
    WorkDir::write(kPointTableFileName, kSix + record(6) + "\"broken");
    PublicModule s;
    QVERIFY(LoadPointTable(s, false));
    QCOMPARE(s.strPoint[5][0], QString("printer"));
    QVERIFY(s.strPoint[6][0].isEmpty());
}

// Every row spells the same six records in another layout, so one set of checks serves them all.
void TestPointTable::lenientLayout_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Three lines make one record here. A comma at the end of a line does not add an empty item;
    // the record goes on in the next line.
    QTest::newRow("items across lines")
        << QByteArray("\"a\",\"1.2.3.4\",\r\n0,\r\n0\r\n").repeated(6);
    QTest::newRow("blank lines") << QByteArray("\r\n\r\n\"a\",\"1.2.3.4\",0,0\r\n\r\n").repeated(6);
    QTest::newRow("LF only and blanks before items")
        << QByteArray("  \"a\",  \"1.2.3.4\",  0,  0\n").repeated(6);
    QTest::newRow("unquoted texts") << QByteArray("a,1.2.3.4,0,0\r\n").repeated(6);
    // The + binds tighter than the <<, so the tail is joined to the five records first and the row
    // gets six, the last without a line end.
    QTest::newRow("no line end at the end")
        << QByteArray("\"a\",\"1.2.3.4\",0,0\r\n").repeated(5) + "\"a\",\"1.2.3.4\",0,0";
}

void TestPointTable::lenientLayout()
{
    QFETCH(QByteArray, bytes);
    WorkDir dir;
    WorkDir::write(kPointTableFileName, bytes);
    PublicModule s;
    const FileResult r = LoadPointTable(s, true);
    QVERIFY2(r.ok, qPrintable(r.error));
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(s.strPoint[i][0], QString("a"));
        QCOMPARE(s.strPoint[i][1], QString("1.2.3.4"));
    }
    // Blank lines after the last record must not count as the start of a seventh.
    QVERIFY(s.strPoint[6][0].isEmpty());
}

// The load is not told the encoding; it has to find out by itself that the bytes are CP932. The
// file changes its encoding with the first save.
void TestPointTable::shiftJisFile()
{
    WorkDir dir;
    QFile::copy(QUORVEL_TEST_DATA "/Environment-cp932.ini", kPointTableFileName);
    PublicModule s;
    QVERIFY(LoadPointTable(s, true));
    QCOMPARE(s.strPoint[1][0], QString("ループバック"));
    QCOMPARE(s.strPoint[2][1], QString("DHCPにより割り当て"));
    QCOMPARE(s.strPoint[3][0], QString("未使用"));
    QCOMPARE(s.strPoint[4][0], QString("ルーター"));
    QVERIFY(SavePointTable(s)); // written back in UTF-8
    QVERIFY(WorkDir::read(kPointTableFileName).contains("\"ループバック\",\"127.0.0.1\",0,1\r\n"));
}

// Five good records stand before the fault. A reader that stored rows as it went would have
// overwritten row 0 by the time it failed.
void TestPointTable::malformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("toEnd");
    QTest::addColumn<QString>("expect");
    const QByteArray five = QByteArray("\"a\",\"b\",0,0\r\n").repeated(5);
    QTest::newRow("short last record") << five + "\"a\",\"b\",0\r\n" << true << "6行目";
    QTest::newRow("unterminated quote") << five + "\"a,\"b\",0,0\r\n\"x" << true << "引用符";
    QTest::newRow("not a number") << five + "\"a\",\"b\",x,0\r\n" << true << "「x」";
    QTest::newRow("quoted number") << five + "\"a\",\"b\",\"0\",0\r\n" << true << "数値";
    // int16_t ends at 32767, so this is the first value too large.
    QTest::newRow("outside 16 bits") << five + "\"a\",\"b\",0,32768\r\n" << true << "範囲";
    // The one row read with false: each record is well formed, and only their number, five instead
    // of six, is wrong.
    QTest::newRow("five records, six wanted") << five << false << "6件";
}

void TestPointTable::malformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, toEnd);
    QFETCH(QString, expect);
    WorkDir dir;
    WorkDir::write(kPointTableFileName, bytes);
    PublicModule s;
    s.strPoint[0][0] = "before";
    const FileResult r = LoadPointTable(s, toEnd);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains("Environment.ini") && r.error.contains(expect), qPrintable(r.error));
    QCOMPARE(s.strPoint[0][0], QString("before")); // nothing applied
    QCOMPARE(WorkDir::read(kPointTableFileName), bytes);
}

// The data table carries BadKind as a meta type. The macro belongs at global scope, hence the
// qualified name.
Q_DECLARE_METATYPE(quorvel::BadKind)

void TestPointTable::badFiles_data()
{
    QTest::addColumn<BadKind>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("parts"); // each must stand in the message
    QTest::addColumn<bool>("malformed");    // may be set aside and started afresh
    const QByteArray head = kSix.left(kSix.indexOf("\"pc01\""));
    const QByteArray tail = kSix.mid(kSix.indexOf("\"未使用\""));
    auto line3 = [&](const QByteArray &record) { return head + record + "\r\n" + tail; };
    // head takes 79 bytes in UTF-8 and the opening quote with pc01 five more, so the stray byte
    // has offset 84. The message counts from 1 and must say 85, hence the + 1 below.
    const qsizetype stray = head.size() + 5;
    QFile cp932(QUORVEL_TEST_DATA "/Environment-cp932.ini");
    cp932.open(QIODevice::ReadOnly);

    QTest::newRow("stray byte in UTF-8")
        << BadKind::Bytes << line3("\"pc01\xFF\",\"DHCPにより割り当て\",1,2")
        << QStringList{"3行目", QString("UTF-8として読むと先頭から%1バイト目").arg(stray + 1)}
        << true;
    // The byte order mark settles the encoding as UTF-8, so there is no turning to CP932 as in
    // shiftJisFile. The mark's three bytes and the one after them still read as UTF-8; the fifth
    // is the first that does not.
    QTest::newRow("UTF-8 BOM, then CP932")
        << BadKind::Bytes << "\xEF\xBB\xBF" + cp932.readAll()
        << QStringList{"1行目", "UTF-8として読むと先頭から5バイト目"} << true;
    QTest::newRow("FIFO") << BadKind::Fifo << QByteArray()
                          << QStringList{"ファイルではなく名前付きパイプ（FIFO）です"} << false;
    QTest::newRow("link to /dev/zero") << BadKind::DevZeroLink << QByteArray()
                                       << QStringList{"ファイルではなくデバイスです"} << false;
    QTest::newRow("folder") << BadKind::Folder << QByteArray()
                            << QStringList{"ファイルではなくフォルダーです"} << false;
    // The content is good, so only the missing permission can make this load fail.
    QTest::newRow("unreadable") << BadKind::Unreadable << kSix
                                << QStringList{"アクセスが許可されていません"} << false;
    QTest::newRow("2 MiB file") << BadKind::Bytes << kSix + QByteArray(2 * 1024 * 1024, ' ')
                                << QStringList{"大きすぎる"} << true;
    // This file, a little over 1,000,000 bytes, must get as far as its items, while the 2 MiB one
    // is refused for its size; the limit has to lie between the two. The message shows the first
    // 40 digits and an ellipsis.
    QTest::newRow("1 MB item") << BadKind::Bytes
                               << line3("\"pc01\",\"a\"," + QByteArray(1000000, '7') + ",2")
                               << QStringList{"3行目", "「" + QString(40, '7') + "…」"} << true;
    QTest::newRow("quote inside an unquoted item")
        << BadKind::Bytes << line3("端\"末1,\"127.0.0.2\",0,2")
        << QStringList{"3行目", "「端\"末1」"} << true;
    QTest::newRow("text after a closing quote")
        << BadKind::Bytes << line3("\"端\"末1,\"127.0.0.2\",0,2")
        << QStringList{"3行目", "「端」の後に余分な文字「末1」"} << true;
    QTest::newRow("unterminated quote: its own line")
        << BadKind::Bytes << line3("\"pc01,127.0.0.2,0,2")
        << QStringList{"3行目", "閉じられていません"} << true;
    QTest::newRow("control character shown as an escape")
        << BadKind::Bytes << line3("\"pc01\",\"a\",1\x1A,2") << QStringList{"3行目", "「1\\x1A」"}
        << true;
    // These three bytes are valid UTF-8 for U+FFFD, so the encoding passes and the fault is an
    // item that is no number.
    QTest::newRow("replacement character shown as an escape")
        << BadKind::Bytes << line3("\"pc01\",\"a\",\xEF\xBF\xBD,2")
        << QStringList{"3行目", "「\\uFFFD」"} << true;
}

void TestPointTable::badFiles()
{
    QFETCH(BadKind, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, parts);
    QFETCH(bool, malformed);
    WorkDir dir;
    makeBadFile(kPointTableFileName, kind, bytes);
    // Taken after the bad file is in place and before the load, so any difference later is the
    // load's doing.
    const auto before = folderSnapshot();
    PublicModule s;
    s.strPoint[0][0] = "before";
    // Declared outside the block so that the result outlives the override, which covers the load
    // alone.
    FileResult r;
    {
        FileOverrideOff off;
        r = LoadPointTable(s, true);
    }
    QVERIFY(!r.ok);
    QCOMPARE(r.malformed, malformed);
    QVERIFY2(r.error.contains(dir.path() + "/Environment.ini"), qPrintable(r.error));
    for (const QString &part : parts)
        QVERIFY2(r.error.contains(part), qPrintable(r.error));
    // Short enough to lay out at once; nothing invisible in it.
    QVERIFY2(r.error.size() < 300, qPrintable(r.error.left(300)));
    // A line end is below 0x20 as well, so the message has to stay on one line. This is why odd
    // characters in an item appear as escapes such as \x1A.
    for (QChar c : r.error)
        QVERIFY(c.unicode() >= 0x20 && c != QChar::ReplacementCharacter);
    QCOMPARE(s.strPoint[0][0], QString("before"));
    QCOMPARE(folderSnapshot(), before); // the file as it was, nothing else written
}

void TestPointTable::saveIntoReadOnlyFolder()
{
    WorkDir dir;
    WorkDir::write(kPointTableFileName, kSix);
    PublicModule s;
    s.strPoint[0][0] = "new";
    // The old file has to be written before this, as nothing can be created in the folder
    // afterwards.
    dir.setReadOnly(true);
    FileResult r;
    {
        FileOverrideOff off;
        r = SavePointTable(s);
    }
    // A failing QVERIFY leaves the function at once, so the folder is made writable again before
    // the first check.
    dir.setReadOnly(false);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains("Environment.ini"), qPrintable(r.error));
    QCOMPARE(WorkDir::read(kPointTableFileName), kSix);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no stray temporary file
}

void TestPointTable::saveFailureMessage_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::newRow("an earlier file stays") << true;
    QTest::newRow("first save: no earlier file") << false;
}

// The sentence that the earlier content is still there may appear only if there was an earlier
// file; on a first save it would be untrue. The same flag tells whether a file exists afterwards.
void TestPointTable::saveFailureMessage()
{
    QFETCH(bool, earlier);
    WorkDir dir;
    if (earlier)
        WorkDir::write(kPointTableFileName, kSix);
    PublicModule s;
    dir.setReadOnly(true);
    FileResult r;
    {
        FileOverrideOff off;
        r = SavePointTable(s);
    }
    dir.setReadOnly(false);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains("（アクセスが許可されていません）"), qPrintable(r.error));
    QCOMPARE(r.error.contains("前回保存した内容はそのまま残っています"), earlier);
    QCOMPARE(QFileInfo::exists(kPointTableFileName), earlier);
}

// A write handed to another thread before a dialog saved newer rows never overwrites them;
// the bytes last written or read are what "unchanged" compares with.
void TestPointTable::writesInTheOrderHandedOver()
{
    WorkDir dir;
    WorkDir::write(kPointTableFileName, kSix);
    PublicModule s;
    QVERIFY(LoadPointTable(s, true));
    // Nothing has changed since the load, so the bytes a save would write equal those just read.
    QVERIFY(pointTableUnchanged(preparePointTableWrite(s)));
    s.strPoint[2][1] = "127.0.0.6";
    const PointTableWrite older = preparePointTableWrite(s);
    QVERIFY(!pointTableUnchanged(older));
    s.strPoint[2][1] = "127.0.0.7";
    QVERIFY(SavePointTable(s)); // the dialog's save, at once
    // A dropped write reports success, since newer rows are already in the file.
    QVERIFY(writePointTable(older)); // the older write comes after it: dropped
    QVERIFY(WorkDir::read(kPointTableFileName).contains("\"127.0.0.7\""));
    QVERIFY(pointTableUnchanged(preparePointTableWrite(s)));
    // Another working folder knows nothing yet.
    WorkDir other;
    QVERIFY(!pointTableUnchanged(preparePointTableWrite(s)));
}

// The tests need no window, so a main without GUI will do. The class with Q_OBJECT is defined in
// this .cpp, so its moc output is included below it.
QTEST_GUILESS_MAIN(TestPointTable)
#include "tst_pointtable.moc"
