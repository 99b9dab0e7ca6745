#pragma once

#include <QStringList>
#include <QVector>

#include "config/ConfigFile.h"

namespace quorvel
{

struct PublicModule;

// Looks host names up; for each name the dotted IPv4 addresses in the resolver's order,
// or an empty list when the look-up failed.
class Resolver
{
public:
    virtual ~Resolver() = default;
    virtual QVector<QStringList> lookupAll(const QStringList &names) = 0;
    // One name on its own.
    virtual QStringList lookup(const QString &name) { return lookupAll({name}).value(0); }
};

// Looks the names of one call up concurrently, one thread per name, and gives the
// results in the order of the names.
class ConcurrentResolver : public Resolver
{
public:
    QVector<QStringList> lookupAll(const QStringList &names) override;
    QStringList lookup(const QString &name) override { return lookupOne(name); }
    virtual QStringList lookupOne(const QString &name) const = 0;
};

// getaddrinfo with AF_INET and SOCK_STREAM: one entry per address, in the resolver's order.
class SystemResolver : public ConcurrentResolver
{
public:
    QStringList lookupOne(const QString &name) const override;
};

// The names to look up: every point 0 to 5 with DHCP flag 1 and a name other than "未使用".
struct NameLookup {
    QStringList names;
    QVector<int> points; // the point of each name
};
NameLookup namesToLookUp(const PublicModule &state);
// The last address each name resolved to, or "Unknown Host", into the point's address.
void applyLookups(PublicModule &state, const NameLookup &lookup, const QVector<QStringList> &found);

// For every point 0 to 5 with DHCP flag 1 and a name other than "未使用": the last address
// the name resolves to, or "Unknown Host". Then the point table file is rewritten.
FileResult ResolvePointIP(PublicModule &state, Resolver &resolver);

} // namespace quorvel
