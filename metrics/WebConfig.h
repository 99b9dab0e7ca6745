#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <map>
#include <memory>

namespace quorvel
{

// The endpoint's TLS and basic authentication, read from a file in the format Prometheus and
// its exporters share (--web.config.file):
//
//   tls_server_config:
//     cert_file: server.crt      # PEM: the certificate, then any intermediates
//     key_file: server.key       # PEM, unencrypted
//     min_version: TLS12         # optional: TLS10 to TLS13
//   basic_auth_users:
//     prometheus: $2y$10$...     # bcrypt hashes only
//
// Relative file names are taken from the web configuration file's folder. An empty file
// asks for neither. Anything else (another key, a hash that is not bcrypt, a certificate or
// key that cannot be read) makes the file unusable: load() says so and gives nothing.
struct WebConfig {
    QString file;
    bool tls = false;
    QSslConfiguration tlsConfig;
    std::map<QByteArray, QByteArray> users; // user → bcrypt hash

    bool authentication() const { return !users.empty(); }

    // The file read and checked, or null with the reason in Japanese.
    static std::shared_ptr<const WebConfig> load(const QString &file, QString *error);
};

// Whether password matches the bcrypt hash (libxcrypt's crypt_r; tens of milliseconds).
bool bcryptMatches(const QByteArray &password, const QByteArray &hash);
// How often bcryptMatches() has run in this process (a checked login is not checked again).
int bcryptRuns();

} // namespace quorvel
