/*
 * Checks where writeConfigFile puts its bytes when a file, a link, a folder or a FIFO already has
 * the name, and when it must refuse. Each table row names a situation; the test builds it in a
 * fresh WorkDir, saves once and then compares contents, permissions and folder listings. The rows
 * with another user's things need root to set up and are skipped otherwise.
 */
#include "WorkDir.h"
#include "config/ConfigFile.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

namespace
{

constexpr uid_t kOtherUser = 65534; // nobody
const QByteArray kOld = "old\r\n";
const QString kNew = QStringLiteral("new\r\n");

// lchown changes the link itself and not the file it leads to, which the "foreign link" row
// depends on. Without root the first test is already false and nothing is touched; callers then
// skip the row.
bool giveToOtherUser(const char *path)
{
    return geteuid() == 0 && lchown(path, kOtherUser, kOtherUser) == 0;
}

// Hidden and System make the list complete: a temporary file with a leading dot, a FIFO or a
// dangling link would otherwise go unseen.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System |
                                  QDir::Hidden);
}

} // namespace

class TestSavePath : public QObject
{
    Q_OBJECT
private slots:
    void savedWhereMeant_data();
    void savedWhereMeant();
    void refused_data();
    void refused();
};

// "written" is the file where the new bytes must end up. With a link that is its target, not
// Environment.ini.
void TestSavePath::savedWhereMeant_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("written");
    QTest::newRow("no file yet") << "new"
                                 << "Environment.ini";
    QTest::newRow("a regular file, permissions kept") << "file"
                                                      << "Environment.ini";
    QTest::newRow("own link beside it") << "relative link"
                                        << "mine.ini";
    QTest::newRow("own link into a folder of the user") << "absolute link"
                                                        << "keep/mine.ini";
}

// The user's own links keep working: the target is replaced, the link stays a link.
void TestSavePath::savedWhereMeant()
{
    QFETCH(QString, place);
    QFETCH(QString, written);
    WorkDir dir;
    // Made for all rows, so the listing of the folder can be compared in the same way whether or
    // not a link leads there.
    QDir().mkdir("keep");
    if (place == "file") {
        WorkDir::write("Environment.ini", kOld);
        // Narrower than the usual permissions of a new file, so a replacement that did not copy
        // them would show.
        QFile::setPermissions("Environment.ini", QFile::ReadOwner | QFile::WriteOwner);
    } else if (place == "relative link") {
        WorkDir::write("mine.ini", kOld);
        // A relative target is looked up from the folder that holds the link, here the WorkDir
        // itself.
        QVERIFY(symlink("mine.ini", "Environment.ini") == 0);
    } else if (place == "absolute link") {
        WorkDir::write("keep/mine.ini", kOld);
        QFile::setPermissions("keep/mine.ini",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QVERIFY(symlink(QFile::encodeName(dir.path() + "/keep/mine.ini"), "Environment.ini") == 0);
    }
    // Has to be read before the save, which replaces the file. In the "new" row there is no file
    // yet, so the value is not used.
    const QFile::Permissions before = QFile(written).permissions();
    const FileResult r = writeConfigFile("Environment.ini", kNew);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(WorkDir::read(written), kNew.toUtf8());
    QCOMPARE(QFileInfo("Environment.ini").isSymLink(), place.endsWith("link"));
    if (place != "new")
        QCOMPARE(QFile(written).permissions(), before);
    // No temporary file stays behind.
    QStringList expected{"Environment.ini", "keep"};
    if (place == "relative link")
        expected << "mine.ini";
    // QDir sorts by name without regard to case, so the expected list has to be in that order:
    // Environment.ini, keep, mine.ini.
    QCOMPARE(entries("."), expected);
    QCOMPARE(entries("keep"), place == "absolute link" ? QStringList{"mine.ini"} : QStringList());
}

// In the first three rows just one thing belongs to another user: the link, the file or the
// folder. Each has a wording of its own in the message.
void TestSavePath::refused_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("reason");
    QTest::newRow("link of another user") << "foreign link"
                                          << "ほかのユーザーが作ったシンボリック";
    QTest::newRow("link to another user's file") << "foreign target"
                                                 << "ほかのユーザーのファイル";
    QTest::newRow("link into another user's folder") << "foreign folder"
                                                     << "ほかのユーザーのフォルダー";
    QTest::newRow("link to a link") << "chain"
                                    << "もシンボリックリンク";
    QTest::newRow("dangling link") << "dangling"
                                   << "がありません";
    QTest::newRow("link to a folder") << "to folder"
                                      << "通常のファイルではありません";
    QTest::newRow("link to a FIFO") << "to fifo"
                                    << "通常のファイルではありません";
    QTest::newRow("FIFO in its place") << "fifo"
                                       << "通常のファイルではありません";
    QTest::newRow("folder in its place") << "folder"
                                         << "フォルダーです";
}

// A refused save writes nothing anywhere and says why, naming the file.
void TestSavePath::refused()
{
    QFETCH(QString, place);
    QFETCH(QString, reason);
    WorkDir dir;
    QDir().mkdir("other");
    WorkDir::write("other/victim", kOld);
    // An absolute path, so it can also serve a link inside "other". A relative other/victim would
    // be looked up there as other/other/victim.
    const QByteArray victim = QFile::encodeName(dir.path() + "/other/victim");
    if (place == "foreign link") {
        QVERIFY(symlink(victim, "Environment.ini") == 0);
        // QSKIP ends this row alone and marks it skipped; the remaining rows still run.
        if (!giveToOtherUser("Environment.ini"))
            QSKIP("needs root to make a link of another user");
    } else if (place == "foreign target") {
        QVERIFY(symlink(victim, "Environment.ini") == 0);
        if (!giveToOtherUser("other/victim"))
            QSKIP("needs root to make a file of another user");
    } else if (place == "foreign folder") {
        QVERIFY(symlink(victim, "Environment.ini") == 0);
        if (!giveToOtherUser("other"))
            QSKIP("needs root to make a folder of another user");
    } else if (place == "chain") {
        // Two links in a row: Environment.ini leads to hop, and hop to a good file. The second
        // link alone is the reason to refuse.
        QVERIFY(symlink(victim, "other/hop") == 0);
        QVERIFY(symlink("other/hop", "Environment.ini") == 0);
    } else if (place == "dangling") {
        // The target does not exist and must not be created; the listing of "other" at the end
        // proves it.
        QVERIFY(symlink("other/none", "Environment.ini") == 0);
    } else if (place == "to folder") {
        QVERIFY(symlink("other", "Environment.ini") == 0);
    } else if (place == "to fifo") {
        QVERIFY(mkfifo("other/pipe", 0600) == 0);
        QVERIFY(symlink("other/pipe", "Environment.ini") == 0);
    } else if (place == "fifo") {
        // Opening a FIFO for writing normally waits until someone reads from it, so the save has
        // to see what it is without such an open, or the test would hang.
        QVERIFY(mkfifo("Environment.ini", 0600) == 0);
    } else if (place == "folder") {
        QDir().mkdir("Environment.ini");
    }
    // Listed after the situation is built, so the lists already hold its links and pipes, and only
    // what the save itself adds or removes can make a difference.
    const QStringList here = entries(".");
    const QStringList there = entries("other");
    const FileResult r = writeConfigFile("Environment.ini", kNew);
    QVERIFY(!r.ok);
    // The message names the path the caller asked for, not the target of the link.
    QVERIFY2(r.error.contains(dir.path() + "/Environment.ini") && r.error.contains(reason),
             qPrintable(r.error));
    QCOMPARE(WorkDir::read("other/victim"), kOld);
    QCOMPARE(entries("."), here);
    QCOMPARE(entries("other"), there);
    // The added sentence about saving through symbolic links belongs to the rows with a link. In
    // the "fifo" and "folder" rows the thing itself has the file's name, and the sentence would
    // mislead.
    QCOMPARE(r.error.contains("シンボリックリンクの先に保存するのは"),
             place != "fifo" && place != "folder");
}

QTEST_GUILESS_MAIN(TestSavePath)
#include "tst_savepath.moc"
