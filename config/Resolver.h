#pragma once

#include <QStringList>
#include <QVector>

#include "ConfigFile.h"

namespace quorvel {

struct PublicModule;


// Looks host names up; for each name the dotted IPv4 addresses in the resolver's order,
// or an empty list when the look-up failed.
class Resolver {
public:
    virtual ~Resolver() = default;
    virtual QVector<QStringList> lookupAll(const QStringList &names) = 0;
};

// getaddrinfo (AF_INET, SOCK_STREAM), the names looked up concurrently.
class SystemResolver : public Resolver {
public:
    QVector<QStringList> lookupAll(const QStringList &names) override;
    static QStringList lookup(const QString &name);
};

// For every point 0 to 5 with DHCP flag 1 and a name other than "未使用": the last address
// the name resolves to, or "Unknown Host". Then the point table file is rewritten.
FileResult ResolvePointIP(PublicModule &state, Resolver &resolver);

} // namespace quorvel
