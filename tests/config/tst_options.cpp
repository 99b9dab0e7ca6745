/*
 * Tests how the settings file is read by LoadOptions, written by SaveOptions and held in memory by
 * OptionsStore. The tests share no state: each makes its own WorkDir first, because the file is
 * named without a folder and is looked for there. Most then put bytes in place, load or save, and
 * compare both the settings and the bytes left on disk. Two rules run through them: a file that
 * cannot be used gives the defaults together with an error, and a save changes only the keys the
 * program knows while other readable lines stay.
 */
#include "FileOverride.h"
#include "WorkDir.h"
#include "config/OptionsFile.h"

#include <QTest>

using namespace quorvel;

// Lets Options be the type of a test data column, which saveKeepsWhatItDoesNotKnow_data() needs.
Q_DECLARE_METATYPE(quorvel::Options)

class TestOptions : public QObject
{
    Q_OBJECT
private slots:
    void missingFileGivesDefaults();
    void savedByteForm();
    void roundTrip();
    void reading_data();
    void reading();
    void malformed_data();
    void malformed();
    void metricsListenKeptAcrossSave();
    void saveKeepsWhatItDoesNotKnow_data();
    void saveKeepsWhatItDoesNotKnow();
    void storeReadsOnceAndTellsChanges();
    void keepDays_data();
    void keepDays();
    void unreadableGivesDefaults();
    void saveIntoReadOnlyFolderKeepsOldFile();
};

void TestOptions::missingFileGivesDefaults()
{
    WorkDir dir;
    // These three values differ from the defaults (true, 2, true), so a load that left the
    // caller's settings alone would be noticed. A missing file counts as success, unlike an
    // unreadable one.
    Options o{false, 7, false};
    QVERIFY(LoadOptions(o));
    QCOMPARE(o, Options{});
    QCOMPARE(o.notify, true);
    QCOMPARE(o.downAfter, 2);
    QCOMPARE(o.trayIcon, true);
    // Reading writes nothing.
    QVERIFY(!QFile::exists(kOptionsFileName));
}

// The form of a file made from nothing: CR LF line ends, switches as 1 or 0, and no [Metrics] or
// [Log] section while the address and KeepDays have their default values.
void TestOptions::savedByteForm()
{
    WorkDir dir;
    QVERIFY(SaveOptions(Options{true, 3, false}));
    QCOMPARE(WorkDir::read(kOptionsFileName),
             QByteArray("[Notifications]\r\nEnabled=1\r\nDownAfter=3\r\nTrayIcon=0\r\n"));
}

void TestOptions::roundTrip()
{
    WorkDir dir;
    // The three saves go to the same file, so the second and third update one that already exists.
    for (const Options &o : {Options{false, 1, true}, Options{true, 10, false}, Options{}}) {
        QVERIFY(SaveOptions(o));
        // Starts from the opposite switches and from 5, which is none of the saved counts (1, 10
        // and the default 2), so a value that was not read back shows up.
        Options back{!o.notify, 5, !o.trayIcon};
        QVERIFY(LoadOptions(back));
        QCOMPARE(back, o);
    }
}

// A key absent from [Notifications] takes its default: the first row has no TrayIcon and expects
// true, the second has no DownAfter and expects 2.
void TestOptions::reading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<int>("downAfter");
    QTest::addColumn<bool>("trayIcon");
    QTest::newRow("written by hand, LF, blanks, comments")
        << QByteArray("; mine\n\n[Notifications]\n  Enabled = 0 \n# n\nDownAfter=4\n") << false << 4
        << true;
    QTest::newRow("keys and section in any letter case")
        << QByteArray("[notifications]\r\nenabled=0\r\ntrayicon=0\r\n") << false << 2 << false;
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF[Notifications]\r\nDownAfter=9\r\n")
                               << true << 9 << true;
    // Enabled=banana would be malformed in [Notifications]; under [History] its value is not even
    // checked.
    QTest::newRow("unknown keys and sections passed over")
        << QByteArray("[History]\r\nEnabled=banana\r\n[Notifications]\r\nSound=1\r\n"
                      "DownAfter=1\r\n")
        << true << 1 << true;
    // DownAfter=5 stands before the first section header, so the default 2 is expected and no
    // error.
    QTest::newRow("keys outside the section do not count")
        << QByteArray("DownAfter=5\r\n[Notifications]\r\n") << true << 2 << true;
    QTest::newRow("empty file") << QByteArray() << true << 2 << true;
    QTest::newRow("later line wins")
        << QByteArray("[Notifications]\nDownAfter=3\nDownAfter=6\n") << true << 6 << true;
}

void TestOptions::reading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, notify);
    QFETCH(int, downAfter);
    QFETCH(bool, trayIcon);
    WorkDir dir;
    WorkDir::write(kOptionsFileName, bytes);
    Options o;
    const FileResult r = LoadOptions(o);
    QVERIFY2(r, qPrintable(r.error));
    QCOMPARE(o, (Options{notify, downAfter, trayIcon}));
}

void TestOptions::malformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("N of 0") << QByteArray("[Notifications]\r\nDownAfter=0\r\n")
                            << "の2行目が正しくありません：DownAfter の値「0」は 1～10 の整数";
    QTest::newRow("N of 11") << QByteArray("[Notifications]\r\nDownAfter=11\r\n")
                             << "DownAfter の値「11」は 1～10";
    // 3 would be in range, so it is the sign that makes the value malformed.
    QTest::newRow("N with sign") << QByteArray("[Notifications]\r\nDownAfter=+3\r\n")
                                 << "DownAfter の値「+3」";
    // Twenty nines do not fit in 64 bits; the value has to be refused, not wrapped or cut to
    // something from 1 to 10.
    QTest::newRow("N of huge digits")
        << QByteArray("[Notifications]\r\nDownAfter=99999999999999999999\r\n") << "DownAfter";
    QTest::newRow("switch of 2") << QByteArray("[Notifications]\r\nEnabled=1\r\nTrayIcon=2\r\n")
                                 << "の3行目が正しくありません：TrayIcon の値「2」は 0 か 1";
    QTest::newRow("empty value") << QByteArray("[Notifications]\r\nEnabled=\r\n")
                                 << "Enabled の値「」";
    QTest::newRow("not key=value") << QByteArray("[Notifications]\r\nEnabled 1\r\n")
                                   << "の2行目が正しくありません：「名前=値」の形ではありません";
    QTest::newRow("open section") << QByteArray("[Notifications\r\n") << "の1行目";
    QTest::newRow("Shift-JIS bytes")
        << QByteArray("[Notifications]\r\n\x92\xca\x92\x6d=1\r\nx\r\n") << "の3行目";
}

void TestOptions::malformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fragment);
    WorkDir dir;
    WorkDir::write(kOptionsFileName, bytes);
    // Valid lines before the fault do not count either: the whole file gives way to the
    // defaults, and the file stays as the user left it.
    Options o{false, 9, false};
    const FileResult r = LoadOptions(o);
    QVERIFY(!r);
    QCOMPARE(o, Options{});
    QVERIFY2(r.error.contains(fragment), qPrintable(r.error));
    // The message gives the full path although the file is opened by its bare name, and it also
    // tells the user that the defaults are in force.
    QVERIFY2(r.error.contains(dir.path() + "/Options.ini"), qPrintable(r.error));
    QVERIFY2(r.error.contains("既定の設定"), qPrintable(r.error));
    QCOMPARE(WorkDir::read(kOptionsFileName), bytes);
}

void TestOptions::keepDays_data()
{
    // How many days of logs are kept: 0 or absent keeps all; anything else outside 1 to 3650
    // is told as malformed and keeps all too.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("keepDays");
    QTest::newRow("absent") << QByteArray("[Notifications]\r\nDownAfter=3\r\n") << true << 0;
    QTest::newRow("a month") << QByteArray("[Log]\r\nKeepDays=30\r\n") << true << 30;
    QTest::newRow("0 keeps all") << QByteArray("[Log]\r\nKeepDays=0\r\n") << true << 0;
    // 3650 is the last value accepted and 3651 below the first refused. The lower case and the
    // blanks matter again in keepDays(), where the file is saved.
    QTest::newRow("the longest") << QByteArray("[log]\nkeepdays = 3650\n") << true << 3650;
    QTest::newRow("outside its section") << QByteArray("KeepDays=5\r\n[Log]\r\n") << true << 0;
    // An empty value is malformed, while an absent key is not. 99999999999 is too large for a
    // 32-bit int and must not wrap into the range.
    for (const char *bad : {"3651", "-1", "+7", "1.5", "thirty", "", "99999999999"})
        QTest::addRow("malformed %s", bad)
            << "[Log]\r\nKeepDays=" + QByteArray(bad) + "\r\n" << false << 0;
}

void TestOptions::keepDays()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(int, keepDays);
    WorkDir dir;
    WorkDir::write(kOptionsFileName, bytes);
    Options o;
    // Neither the default nor a value from the table, so a load that fails, or finds no KeepDays,
    // must itself set 0.
    o.keepDays = 77;
    const FileResult r = LoadOptions(o);
    QCOMPARE(bool(r), ok);
    QCOMPARE(o.keepDays, keepDays);
    if (!ok)
        QVERIFY2(r.error.contains("KeepDays の値") && r.error.contains("ログはすべて残します"),
                 qPrintable(r.error));
    // Saved and read back: written only when logs are not all kept.
    QVERIFY(SaveOptions(o));
    // A save keeps the letter case found in the file, such as [log], hence toLower(). The pattern
    // takes in the header, so the KeepDays=5 standing before [Log] in one row is not mistaken for
    // a key of that section.
    QCOMPARE(WorkDir::read(kOptionsFileName).toLower().contains("[log]\r\nkeepdays="), keepDays > 0);
    Options back;
    QVERIFY(LoadOptions(back));
    QCOMPARE(back, o);
}

void TestOptions::metricsListenKeptAcrossSave()
{
    WorkDir dir;
    // Written by hand, in another order and letter case, with a Listen= in the wrong section.
    WorkDir::write(kOptionsFileName, "[metrics]\nlisten = 0.0.0.0:9871\n[Notifications]\n"
                                     "DownAfter=4\nListen=127.0.0.1:1\n");
    Options o;
    QVERIFY(LoadOptions(o));
    QCOMPARE(o.metricsListen, QStringLiteral("0.0.0.0:9871"));
    QCOMPARE(o.downAfter, 4);
    // Saving the notification settings keeps the address, and the file's order and letter
    // case; the Listen= the program does not read stays where it is.
    o.notify = false;
    QVERIFY(SaveOptions(o));
    // Known lines are rewritten in place without the blanks around the equals sign, LF becomes CR
    // LF, and the missing Enabled and TrayIcon go to the end of their section, after the Listen=
    // that is not read.
    QCOMPARE(WorkDir::read(kOptionsFileName),
             QByteArray("[metrics]\r\nlisten=0.0.0.0:9871\r\n[Notifications]\r\nDownAfter=4\r\n"
                        "Listen=127.0.0.1:1\r\nEnabled=0\r\nTrayIcon=1\r\n"));
    Options back;
    QVERIFY(LoadOptions(back));
    QCOMPARE(back, o);
}

void TestOptions::saveKeepsWhatItDoesNotKnow_data()
{
    // The file before, the settings saved (notify, DownAfter, tray, Listen, KeepDays), the
    // file after.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Options>("options");
    QTest::addColumn<QByteArray>("after");
    const Options set{false, 5, true, "127.0.0.1:9871", 30};
    // The blank line and the comments between sections stay in place. The two sections the file
    // lacks are added after its last line, [Metrics] before [Log].
    QTest::newRow("a section and a key of another program, comments: kept where they are")
        << QByteArray("; written by hand\r\n[Notifications]\r\nEnabled=1\r\nSound=chime\r\n"
                      "DownAfter=2\r\nTrayIcon=1\r\n\r\n[Mail]\r\n# to the office\r\n"
                      "To=office@example.org\r\n")
        << set
        << QByteArray("; written by hand\r\n[Notifications]\r\nEnabled=0\r\nSound=chime\r\n"
                      "DownAfter=5\r\nTrayIcon=1\r\n\r\n[Mail]\r\n# to the office\r\n"
                      "To=office@example.org\r\n[Metrics]\r\nListen=127.0.0.1:9871\r\n"
                      "[Log]\r\nKeepDays=30\r\n");
    // With the default of keeping all logs KeepDays is not written, and [Log], left with no line,
    // goes as well. In the next row [Metrics] stays because it still holds Scraper.
    QTest::newRow("keys missing from their section: added at its end")
        << QByteArray("[Log]\r\nKeepDays=7\r\n[Notifications]\r\nDownAfter=3\r\nX=1\r\n"
                      "[Other]\r\nY=2\r\n")
        << Options{}
        << QByteArray("[Notifications]\r\nDownAfter=2\r\nX=1\r\nEnabled=1\r\nTrayIcon=1\r\n"
                      "[Other]\r\nY=2\r\n");
    QTest::newRow("an address taken away: its key goes, the section's other keys stay")
        << QByteArray("[Metrics]\r\nListen=0.0.0.0:9871\r\nScraper=central\r\n")
        << Options{}
        << QByteArray("[Metrics]\r\nScraper=central\r\n"
                      "[Notifications]\r\nEnabled=1\r\nDownAfter=2\r\nTrayIcon=1\r\n");
    // The blank line at the end of the file is dropped before the new section is added.
    QTest::newRow("line ends of LF alone, a byte order mark: CR LF, no mark")
        << QByteArray("\xEF\xBB\xBF[Extra]\nA=1\n\n") << Options{true, 2, false}
        << QByteArray("[Extra]\r\nA=1\r\n[Notifications]\r\nEnabled=1\r\nDownAfter=2\r\n"
                      "TrayIcon=0\r\n");
    // The broken header opens no section; only the third line does. Turned into comments, the
    // broken lines no longer stop a load, which the test relies on when it reads the file back.
    QTest::newRow("a malformed file: its broken lines kept as comments, its bad value replaced")
        << QByteArray("[Notifications\r\nnot a setting\r\n[Notifications]\r\nDownAfter=99\r\n")
        << Options{}
        << QByteArray("; [Notifications\r\n; not a setting\r\n[Notifications]\r\nDownAfter=2\r\n"
                      "Enabled=1\r\nTrayIcon=1\r\n");
    QTest::newRow("no file") << QByteArray() << set
                             << QByteArray("[Notifications]\r\nEnabled=0\r\nDownAfter=5\r\n"
                                           "TrayIcon=1\r\n[Metrics]\r\nListen=127.0.0.1:9871\r\n"
                                           "[Log]\r\nKeepDays=30\r\n");
}

void TestOptions::saveKeepsWhatItDoesNotKnow()
{
    QFETCH(QByteArray, before);
    QFETCH(Options, options);
    QFETCH(QByteArray, after);
    WorkDir dir;
    // A null array stands for no file at all. The test is isNull() and not isEmpty(), so a row
    // with QByteArray("") would write an empty file instead.
    if (!before.isNull())
        WorkDir::write(kOptionsFileName, before);
    QVERIFY(SaveOptions(options));
    QCOMPARE(WorkDir::read(kOptionsFileName), after);
    Options back;
    QVERIFY(LoadOptions(back));
    QCOMPARE(back, options);
    // Saved again unchanged: the same bytes.
    QVERIFY(SaveOptions(options));
    // A second save must add nothing: no key twice, no section twice and no further comment sign
    // before a line already made a comment.
    QCOMPARE(WorkDir::read(kOptionsFileName), after);
}

// The store reads the file once; a key added by hand meanwhile to a section it does not know
// survives its save; changed() comes only when a save or a re-read puts other settings in
// force, and a failed re-read keeps those in force.
void TestOptions::storeReadsOnceAndTellsChanges()
{
    WorkDir dir;
    WorkDir::write(kOptionsFileName, "[Notifications]\r\nDownAfter=3\r\n");
    OptionsStore store;
    QList<std::pair<Options, Options>> changes;
    // Without a context object the lambda runs directly inside the call that emits, so the changes
    // can be counted right after save() or reload() with no event loop.
    QObject::connect(&store, &OptionsStore::changed,
                     [&](const Options &a, const Options &b) { changes.append({a, b}); });
    QVERIFY(store.load());
    QCOMPARE(store.current().downAfter, 3);
    WorkDir::write(kOptionsFileName, "[Notifications]\r\nDownAfter=4\r\n[Web]\r\nTheme=dark\r\n");
    QCOMPARE(store.current().downAfter, 3); // read once
    Options o = store.current();
    o.keepDays = 10;
    QVERIFY(store.save(o));
    QCOMPARE(store.current(), o);
    // DownAfter goes back to 3, the value in force, over the 4 written by hand; the [Web] section
    // added at the same time survives. A save thus reads the file's lines again but not its
    // settings.
    QCOMPARE(WorkDir::read(kOptionsFileName),
             QByteArray("[Notifications]\r\nDownAfter=3\r\nEnabled=1\r\nTrayIcon=1\r\n"
                        "[Web]\r\nTheme=dark\r\n[Log]\r\nKeepDays=10\r\n"));
    // Only the save has been told: load() put DownAfter=3 in force without a signal.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0].first.keepDays, 0);
    QCOMPARE(changes[0].second, o);
    QVERIFY(store.save(o)); // nothing new in force
    QVERIFY(store.reload());
    QCOMPARE(changes.size(), 1);
    WorkDir::write(kOptionsFileName, "[Notifications]\r\nDownAfter=eleven\r\n");
    QVERIFY(!store.reload());
    QCOMPARE(store.current(), o);
    WorkDir::write(kOptionsFileName, "[Notifications]\r\nDownAfter=6\r\n");
    QVERIFY(store.reload());
    QCOMPARE(store.current().downAfter, 6);
    // The new file has no KeepDays, so the 10 in force gives way to the default; a re-read does
    // not merge with the old settings.
    QCOMPARE(store.current().keepDays, 0);
    // The save and the last re-read make two; the failed re-read between them told nothing.
    QCOMPARE(changes.size(), 2);
}

void TestOptions::unreadableGivesDefaults()
{
    WorkDir dir;
    // A folder under the file's name cannot be read as a file by any user, root included, so this
    // needs no change of permissions.
    QDir().mkdir(kOptionsFileName);
    Options o{false, 9, false};
    const FileResult r = LoadOptions(o);
    QVERIFY(!r);
    QCOMPARE(o, Options{});
    QVERIFY2(r.error.contains("フォルダー") && r.error.contains("既定の設定"), qPrintable(r.error));
}

void TestOptions::saveIntoReadOnlyFolderKeepsOldFile()
{
    WorkDir dir;
    // Differs from the Options{} saved below, so an overwritten file could not pass for the old
    // one.
    QVERIFY(SaveOptions(Options{false, 4, true}));
    const QByteArray before = WorkDir::read(kOptionsFileName);
    dir.setReadOnly(true);
    FileResult r;
    {
        // The override is off for the save alone, so that root too is stopped by the folder's
        // permissions. The result is declared outside the block to outlive it.
        FileOverrideOff off;
        r = SaveOptions(Options{});
    }
    QVERIFY(!r);
    QVERIFY2(r.error.contains("Options.ini"), qPrintable(r.error));
    dir.setReadOnly(false);
    QCOMPARE(WorkDir::read(kOptionsFileName), before);
}

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
