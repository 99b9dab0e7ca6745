/*
 * Builds the endpoint's TLS and login settings from a YAML file, and checks passwords against
 * bcrypt hashes. load() reads the file and hands each top-level section to readTls() or
 * readUsers(), which fill the same WebConfig. The helpers report a problem by throwing Bad; load()
 * turns it into one message and a null result, so a half-filled configuration never gets out.
 * bcryptMatches() works apart from loading and counts its runs for the whole process.
 */
#include "metrics/WebConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <yaml-cpp/yaml.h>

#include <atomic>
#include <cctype>
#include <cstring>

#include <crypt.h>

namespace quorvel
{

namespace
{

// Caps a single read at 1 MiB, which bounds the memory used whatever file is named.
constexpr qint64 kMaxFileBytes = 1 << 20;

struct Bad {
    QString why;
};

QString where(const YAML::Node &n)
{
    const YAML::Mark m = n.Mark();
    return m.line >= 0 ? QStringLiteral("%1 行目：").arg(m.line + 1) : QString();
}

[[noreturn]] void bad(const YAML::Node &n, const QString &why)
{
    throw Bad{where(n) + why};
}

// Refuses lists, maps and empty values, but a quoted "" passes and comes back as an empty string.
// The key serves only the message.
QString scalar(const YAML::Node &n, const QString &key)
{
    if (!n.IsScalar())
        bad(n, QStringLiteral("「%1」の値は文字列で書いてください").arg(key));
    return QString::fromStdString(n.as<std::string>());
}

QByteArray fileBytes(const QString &name, const QString &what)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        throw Bad{QStringLiteral("%1「%2」を読めません（%3）").arg(what, name, f.errorString())};
    // Links are followed, so a link to a regular file passes, while a device that could be opened
    // does not.
    if (!QFileInfo(f).isFile())
        throw Bad{QStringLiteral("%1「%2」はファイルではありません").arg(what, name)};
    return f.read(kMaxFileBytes);
}

void readTls(const YAML::Node &node, const QDir &base, WebConfig &out)
{
    // An empty section asks for no TLS: out.tls stays false and no error is raised.
    if (node.IsNull() || (node.IsMap() && node.size() == 0))
        return;
    if (!node.IsMap())
        bad(node, QStringLiteral("tls_server_config は「名前: 値」の並びで書いてください"));
    QString certFile, keyFile;
    QSsl::SslProtocol protocol = QSsl::TlsV1_2OrLater;
    for (const auto &kv : node) {
        const QString key = QString::fromStdString(kv.first.as<std::string>());
        if (key == QLatin1String("cert_file")) {
            certFile = scalar(kv.second, key);
        } else if (key == QLatin1String("key_file")) {
            keyFile = scalar(kv.second, key);
        } else if (key == QLatin1String("min_version")) {
            const QString v = scalar(kv.second, key);
            if (v == QLatin1String("TLS10") || v == QLatin1String("TLS11") ||
                v == QLatin1String("TLS12"))
                protocol = QSsl::TlsV1_2OrLater; // older versions are not offered at all
            else if (v == QLatin1String("TLS13"))
                protocol = QSsl::TlsV1_3OrLater;
            else
                bad(kv.second, QStringLiteral("min_version「%1」は TLS10～TLS13 のどれかで書いて"
                                              "ください").arg(v));
        } else {
            bad(kv.first, QStringLiteral("tls_server_config の「%1」には対応していません（使えるのは "
                                         "cert_file、key_file、min_version）").arg(key));
        }
    }
    // Catches a missing name as well as one given as "", which scalar() lets through.
    if (certFile.isEmpty() || keyFile.isEmpty())
        bad(node, QStringLiteral("tls_server_config には cert_file と key_file の両方が要ります"));
    // An absolute name is kept as it is; only a relative one is joined to the folder.
    const QString certPath = base.absoluteFilePath(certFile);
    const QString keyPath = base.absoluteFilePath(keyFile);
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(fileBytes(certPath, QStringLiteral("証明書")), QSsl::Pem);
    if (chain.isEmpty())
        throw Bad{QStringLiteral("証明書「%1」に PEM 形式の証明書がありません").arg(certPath)};
    const QByteArray keyPem = fileBytes(keyPath, QStringLiteral("秘密鍵"));
    // QSslKey has to be told the algorithm and is null when it does not fit, so each is tried
    // until one can read the key.
    QSslKey key;
    for (QSsl::KeyAlgorithm a : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa, QSsl::Dh})
        if (key = QSslKey(keyPem, a, QSsl::Pem, QSsl::PrivateKey); !key.isNull())
            break;
    if (key.isNull())
        throw Bad{QStringLiteral("秘密鍵「%1」を読めません（暗号化されていない PEM 形式の RSA か "
                                 "EC の鍵が要ります）").arg(keyPath)};
    if (!QSslSocket::supportsSsl())
        throw Bad{QStringLiteral("TLS を使えません（Qt の TLS プラグインか OpenSSL 3 の libssl3 が"
                                 "見つかりません）")};
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setLocalCertificateChain(chain);
    c.setPrivateKey(key);
    c.setProtocol(protocol);
    // The peer of a server socket is the client: no certificate is asked of it.
    c.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Set last, as each failure above throws: tls is true only with a certificate chain and key in
    // place.
    out.tls = true;
    out.tlsConfig = c;
}

void readUsers(const YAML::Node &node, WebConfig &out)
{
    if (node.IsNull())
        return;
    if (!node.IsMap())
        bad(node, QStringLiteral("basic_auth_users は「ユーザー名: bcrypt ハッシュ」の並びで書いて"
                                 "ください"));
    for (const auto &kv : node) {
        const QString user = scalar(kv.first, QStringLiteral("basic_auth_users"));
        const QString hash = scalar(kv.second, user);
        // Basic authentication sends "user:password" and splits at the first colon, so a name
        // holding one could never match.
        if (user.isEmpty() || user.contains(u':'))
            bad(kv.first, QStringLiteral("ユーザー名「%1」は使えません（空か「:」を含んでいます）")
                              .arg(user));
        // A character outside Latin-1 turns into '?', which the alphabet check below refuses.
        const QByteArray h = hash.toLatin1();
        // "$2y$10$" and 53 characters of bcrypt's base64: salt and hash.
        bool bcrypt = h.size() == 60 && (h.startsWith("$2a$") || h.startsWith("$2b$") ||
                                         h.startsWith("$2y$")) && h[6] == '$';
        for (qsizetype i = 7; bcrypt && i < h.size(); ++i)
            bcrypt = std::isalnum(static_cast<unsigned char>(h[i])) || h[i] == '.' || h[i] == '/';
        // The loop starts after the cost digits at 4 and 5; crypt_checksalt() judges whether
        // libxcrypt accepts that setting.
        if (!bcrypt || crypt_checksalt(h.constData()) != CRYPT_SALT_OK)
            bad(kv.second, QStringLiteral("ユーザー「%1」のパスワードは bcrypt のハッシュ（$2y$… "
                                          "など）で書いてください").arg(user));
        // Names are keyed by their UTF-8 bytes. If one is listed twice, the later hash replaces
        // the earlier.
        out.users[user.toUtf8()] = h;
    }
}

} // namespace

std::shared_ptr<const WebConfig> WebConfig::load(const QString &file, QString *error)
{
    auto config = std::make_shared<WebConfig>();
    // Made absolute first, since certificate and key names are resolved against its folder and the
    // messages show the full path.
    config->file = QFileInfo(file).absoluteFilePath();
    try {
        const QByteArray text = fileBytes(config->file, QStringLiteral("ファイル"));
        const YAML::Node root = YAML::Load(text.toStdString());
        // An empty file loads as a null node and gives a valid configuration with neither TLS nor
        // users.
        if (!root.IsNull()) {
            if (!root.IsMap())
                bad(root, QStringLiteral("「名前: 値」の並びで書いてください"));
            const QDir base = QFileInfo(config->file).absoluteDir();
            for (const auto &kv : root) {
                const QString key = QString::fromStdString(kv.first.as<std::string>());
                if (key == QLatin1String("tls_server_config"))
                    readTls(kv.second, base, *config);
                else if (key == QLatin1String("basic_auth_users"))
                    readUsers(kv.second, *config);
                else
                    bad(kv.first, QStringLiteral("「%1」には対応していません（使えるのは "
                                                 "tls_server_config と basic_auth_users）")
                                      .arg(key));
            }
        }
    } catch (const Bad &b) {
        if (error)
            *error = QStringLiteral("ウェブ設定ファイル「%1」は使えません（%2）。")
                         .arg(config->file, b.why);
        return nullptr;
    } catch (const YAML::Exception &e) {
        if (error)
            *error = QStringLiteral("ウェブ設定ファイル「%1」は YAML として読めません（%2 行目："
                                    "%3）。")
                         .arg(config->file)
                         .arg(e.mark.line + 1)
                         .arg(QString::fromStdString(e.msg));
        return nullptr;
    }
    return config;
}

namespace
{
// Atomic, so that checks running on several threads lose no count.
std::atomic<int> g_bcryptRuns{0};
} // namespace

int bcryptRuns()
{
    return g_bcryptRuns.load();
}

bool bcryptMatches(const QByteArray &password, const QByteArray &hash)
{
    ++g_bcryptRuns;
    crypt_data data{};
    // The stored hash doubles as the setting: crypt_r takes the prefix, cost and salt from it, so
    // the right password yields the same 60 characters.
    const char *out = crypt_r(password.constData(), hash.constData(), &data);
    // libxcrypt reports failure by null or by a string that starts with '*', which is no hash.
    if (!out || out[0] == '*')
        return false;
    const size_t n = std::strlen(out);
    if (n != size_t(hash.size()))
        return false;
    // Differences are gathered over the full length with no early exit, so the time taken does not
    // tell where the first mismatch lies.
    unsigned char diff = 0;
    for (size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(out[i] ^ hash[qsizetype(i)]);
    return diff == 0;
}

} // namespace quorvel
