/*
 * Runs CheckIPFormat over a table of address texts and compares its verdict: -1 for an accepted
 * text, 0 for a refused one. check_data() fills the table and Qt Test then calls check() once for
 * each row. The rows pin down a form wider than plain digits: blanks around a part, a leading sign
 * and an exponent are accepted where the value lies from 0 to 255.
 */
#include "config/ModuleIPCheck.h"

#include <QTest>

using namespace quorvel;

class TestIPCheck : public QObject
{
    Q_OBJECT
private slots:
    void check_data();
    void check();
};

void TestIPCheck::check_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("verdict");
    QTest::newRow("four parts in range") << "192.168.0.1" << -1;
    QTest::newRow("lower bound") << "0.0.0.0" << -1;
    QTest::newRow("upper bound") << "255.255.255.255" << -1;
    QTest::newRow("first part above 255") << "256.1.1.1" << 0;
    QTest::newRow("last part above 255") << "1.2.3.300" << 0;
    QTest::newRow("two full stops") << "1.2.3" << 0;
    QTest::newRow("four full stops") << "1.2.3.4.5" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("empty second part") << "1..3.4" << 0;
    QTest::newRow("empty first part") << ".1.2.3" << 0;
    QTest::newRow("empty last part") << "1.2.3." << 0;
    QTest::newRow("leading zeros") << "001.002.003.004" << -1;
    QTest::newRow("leading zero is not octal") << "010.0.0.1" << -1;
    QTest::newRow("blanks around") << " 1.2.3.4 " << -1;
    QTest::newRow("blanks around every part") << " 1 . 2 .\t3 . 4 " << -1;
    QTest::newRow("blank between digits") << "1.2 3.4.5" << 0;
    QTest::newRow("leading plus") << "+1.2.3.4" << -1;
    // Minus zero is still 0 and in range, so the sign alone does not refuse a part; -1 in the next
    // row fails by its value.
    QTest::newRow("minus zero") << "-0.0.0.0" << -1;
    QTest::newRow("negative") << "-1.2.3.4" << 0;
    // The exponent is worked out before the range is tested: 1E2 is 100 and passes, 3E2 below is
    // 300 and fails.
    QTest::newRow("exponent in range") << "1E2.0.0.1" << -1;
    QTest::newRow("exponent lower case") << "1e2.0.0.1" << -1;
    QTest::newRow("exponent out of range") << "3E2.0.0.1" << 0;
    QTest::newRow("exponent with sign, fraction value") << "5E-1.2.3.4" << -1;
    QTest::newRow("exponent without digits") << "1E.2.3.4" << 0;
    QTest::newRow("letters") << "a.b.c.d" << 0;
    QTest::newRow("trailing letter") << "1.2.3.4x" << 0;
    QTest::newRow("prefix length") << "192.168.0.1/24" << 0;
    QTest::newRow("two signs") << "+-1.2.3.4" << 0;
    QTest::newRow("sign only") << "+.2.3.4" << 0;
    QTest::newRow("blank part") << " .2.3.4" << 0;
    QTest::newRow("hex prefix") << "0x10.0.0.1" << 0;
    QTest::newRow("octal prefix") << "&O10.0.0.1" << 0;
    QTest::newRow("digit group") << "1,0.0.0.1" << 0;
    QTest::newRow("currency") << "¥1.0.0.1" << 0;
    QTest::newRow("trailing sign") << "1-.0.0.1" << 0;
    QTest::newRow("parentheses") << "(1).0.0.1" << 0;
    QTest::newRow("full-width stop is no separator") << "1．2.3.4.5" << 0;
    QTest::newRow("full-width digits") << "１.2.3.4" << 0;
    QTest::newRow("huge exponent") << "1E400.0.0.1" << 0;
    QTest::newRow("marker text") << "Unknown Host" << 0;
    // 32766 zeros and the digit 1 make a part of 32767 characters with the value 1. One more zero
    // leaves the value alone, yet the text is refused: the length has a limit of its own.
    QTest::newRow("part of 32767 characters") << QString(32766, u'0') + "1.0.0.1" << -1;
    QTest::newRow("part of 32768 characters") << QString(32767, u'0') + "1.0.0.1" << 0;
}

void TestIPCheck::check()
{
    QFETCH(QString, text);
    QFETCH(int, verdict);
    const QString before = text;
    QCOMPARE(int(CheckIPFormat(text)), verdict);
    // The text is passed as a variable that could be altered, so this holds the check to leaving
    // its argument as it was.
    QCOMPARE(text, before);
}

QTEST_GUILESS_MAIN(TestIPCheck)
#include "tst_ipcheck.moc"
