// The web configuration file: what is taken, and the clear refusals of everything else.
#include "metrics/WebConfig.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;

class tst_WebConfig : public QObject
{
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void users();
    void emptyFileAsksForNothing();
    void bcrypt();
};

namespace
{

const QByteArray kHash = "$2b$08$lKGqt8yvFZqHxfgyusaSYeXkDp6uAVQbRjAsRZ2Cde3Jf.wiZm/Xi"; // "s3cret-pass"

// Returns the file name even when opening fails, so that the failure shows up as load()'s error.
// The QFile is closed on return, before the caller loads the text.
QString write(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString name = dir.filePath(QStringLiteral("web.yml"));
    QFile f(name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
    return name;
}

} // namespace

void tst_WebConfig::refused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason"); // part of the error
    QTest::newRow("not YAML") << QByteArray("basic_auth_users: [a\n") << "YAML として読めません";
    QTest::newRow("a list") << QByteArray("- a\n- b\n") << "「名前: 値」の並び";
    QTest::newRow("unknown key")
        << QByteArray("tls_server_config: {}\nhttp_server_config:\n  http2: false\n")
        << "「http_server_config」には対応していません";
    QTest::newRow("misspelt key") << QByteArray("basic_auth_user:\n  a: " + kHash + "\n")
                                  << "「basic_auth_user」には対応していません";
    // A plain word, a hash of another scheme and a bcrypt prefix with too short a rest must all be
    // refused with the same reason.
    QTest::newRow("plain password") << QByteArray("basic_auth_users:\n  prom: secret\n")
                                    << "bcrypt のハッシュ";
    QTest::newRow("another hash") << QByteArray("basic_auth_users:\n  prom: $6$salt$abcdef\n")
                                  << "bcrypt のハッシュ";
    QTest::newRow("broken bcrypt") << QByteArray("basic_auth_users:\n  prom: $2y$10$short\n")
                                   << "bcrypt のハッシュ";
    QTest::newRow("user with a colon") << QByteArray("basic_auth_users:\n  \"a:b\": " + kHash + "\n")
                                       << "ユーザー名「a:b」";
    QTest::newRow("users not a map") << QByteArray("basic_auth_users: prom\n") << "basic_auth_users は";
    QTest::newRow("TLS without key")
        << QByteArray("tls_server_config:\n  cert_file: c.pem\n") << "cert_file と key_file の両方";
    QTest::newRow("TLS client certificates")
        << QByteArray("tls_server_config:\n  cert_file: c.pem\n  key_file: k.pem\n  client_ca_file: ca.pem\n")
        << "「client_ca_file」には対応していません";
    QTest::newRow("certificate missing")
        << QByteArray("tls_server_config:\n  cert_file: none.pem\n  key_file: none.key\n")
        << "none.pem";
    // The directory of the test holds neither c.pem nor k.pem, yet the error must name
    // min_version. The setting therefore has to be judged even though the files cannot be read, or
    // the user would be told of the wrong fault first.
    QTest::newRow("bad min_version")
        << QByteArray("tls_server_config:\n  cert_file: c.pem\n  key_file: k.pem\n  min_version: SSL3\n")
        << "min_version「SSL3」";
}

void tst_WebConfig::refused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString file = write(dir, text);
    QString error;
    QVERIFY(!WebConfig::load(file, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(file), qPrintable(error));
}

void tst_WebConfig::users()
{
    QTemporaryDir dir;
    QString error;
    // One hash is a plain YAML scalar and the other is in quotes, and both must arrive as the same
    // bytes. User names are keys in UTF-8, so the Japanese one is looked up by its toUtf8() form.
    const auto c = WebConfig::load(
        write(dir, "# Prometheus reads this file too\nbasic_auth_users:\n  prom: " + kHash +
                       "\n  \"ユーザー\": '" + kHash + "'\n"),
        &error);
    QVERIFY2(c, qPrintable(error));
    QVERIFY(!c->tls);
    QVERIFY(c->authentication());
    QCOMPARE(c->users.size(), size_t(2));
    QCOMPARE(c->users.at("prom"), kHash);
    QCOMPARE(c->users.at(QStringLiteral("ユーザー").toUtf8()), kHash);
}

void tst_WebConfig::emptyFileAsksForNothing()
{
    QTemporaryDir dir;
    QString error;
    // A file without text, one with just a comment and a key without a value all load as a
    // configuration that asks for neither TLS nor a login. A missing file is different: it gives
    // null, so a mistyped name is not taken for an empty configuration.
    for (const QByteArray text : {QByteArray(), QByteArray("# nothing\n"), QByteArray("basic_auth_users:\n")}) {
        const auto c = WebConfig::load(write(dir, text), &error);
        QVERIFY2(c, qPrintable(error));
        QVERIFY(!c->tls && !c->authentication());
    }
    QVERIFY(!WebConfig::load(dir.filePath(QStringLiteral("missing.yml")), &error));
    QVERIFY2(error.contains(QStringLiteral("missing.yml")), qPrintable(error));
}

void tst_WebConfig::bcrypt()
{
    QVERIFY(bcryptMatches("s3cret-pass", kHash));
    QVERIFY(!bcryptMatches("s3cret-pasS", kHash));
    QVERIFY(!bcryptMatches("", kHash));
    // This is just the prefix, cost and salt, without the digest. The crypt functions can compute
    // a full hash from that much, so a match must need the whole stored hash.
    QVERIFY(!bcryptMatches("s3cret-pass", "$2b$08$lKGqt8yvFZqHxfgyusaSYe"));
}

QTEST_GUILESS_MAIN(tst_WebConfig)
#include "tst_webconfig.moc"
