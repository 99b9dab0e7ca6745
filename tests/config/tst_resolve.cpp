/*
 * Checks how ResolvePointIP turns the names in the point table into addresses and saves the
 * result. A FakeResolver with a fixed table of names stands in for real lookups, so the tests need
 * no network. Rows are set straight in PublicModule, and the outcome is read both there and in the
 * file written to the WorkDir.
 */
#include "FakeResolver.h"
#include "WorkDir.h"
#include "config/PointTableFile.h"
#include "config/Resolver.h"
#include "core/PublicModule.h"

#include <QTest>

using namespace quorvel;

class TestResolve : public QObject
{
    Q_OBJECT
private slots:
    void resolve_data();
    void resolve();
    void fileRewrittenEvenWithoutChange();
};

// "flag" goes into the row's first number: 1 asks for a lookup, 0 keeps a fixed address. The last
// row has flag 1 and still stays as it is, because its name marks the entry as not in use.
void TestResolve::resolve_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("one address") << "pc01" << 1 << "DHCPにより割り当て"
                                 << "192.168.0.10";
    QTest::newRow("two addresses, last wins") << "two" << 1 << "x"
                                              << "10.0.0.2";
    QTest::newRow("unknown name") << "nobody" << 1 << "192.168.0.10"
                                  << "Unknown Host";
    QTest::newRow("fixed address untouched") << "pc01" << 0 << "10.1.1.1"
                                             << "10.1.1.1";
    QTest::newRow("not in use untouched") << "未使用" << 1 << "Not Monitoring"
                                          << "Not Monitoring";
}

void TestResolve::resolve()
{
    QFETCH(QString, name);
    QFETCH(int, flag);
    QFETCH(QString, before);
    QFETCH(QString, after);
    WorkDir dir;
    PublicModule s;
    s.strPoint[3][0] = name;
    s.strPoint[3][1] = before;
    s.intPoint[3][0] = int16_t(flag);
    s.strPoint[7][0] = "pc01"; // rows after the sixth are never looked at
    s.intPoint[7][0] = 1;
    FakeResolver resolver;
    resolver.table = {{"pc01", {"192.168.0.10"}}, {"two", {"10.0.0.1", "10.0.0.2"}}};
    QVERIFY(ResolvePointIP(s, resolver));
    QCOMPARE(s.strPoint[3][1], after);
    QVERIFY(s.strPoint[7][1].isEmpty());
    QVERIFY(WorkDir::read(kPointTableFileName).contains(after.toUtf8()));
    // The marker is replaced once the name resolves.
    if (after == kMarkerUnknownHost) {
        // The row now holds the marker instead of an address. A second call must look the name up
        // again and not take the marker for a final result.
        resolver.table.insert(name, {"10.9.9.9"});
        QVERIFY(ResolvePointIP(s, resolver));
        QCOMPARE(s.strPoint[3][1], QString("10.9.9.9"));
    }
}

void TestResolve::fileRewrittenEvenWithoutChange()
{
    WorkDir dir;
    PublicModule s;
    // Not a valid table, so the content expected at the end can only come from a full rewrite.
    WorkDir::write(kPointTableFileName, "stale");
    FakeResolver resolver;
    QVERIFY(ResolvePointIP(s, resolver));
    // No row has its flag set, so the resolver is not asked at all, yet the six blank records are
    // written.
    QCOMPARE(resolver.calls, 0);
    QCOMPARE(WorkDir::read(kPointTableFileName), QByteArray("\"\",\"\",0,0\r\n").repeated(6));
}

QTEST_GUILESS_MAIN(TestResolve)
#include "tst_resolve.moc"
