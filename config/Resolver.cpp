/*
 * Fills in the addresses of points that are set by name. namesToLookUp() gathers the names
 * together with their point numbers, a Resolver looks them up as one batch, and applyLookups()
 * writes the results back by position, so names, points and results must stay in the same order.
 */
#include "config/Resolver.h"

#include "config/PointTableFile.h"
#include "core/PublicModule.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <future>
#include <vector>

namespace quorvel
{

QStringList SystemResolver::lookupOne(const QString &name) const
{
    QStringList addresses;
    const QByteArray host = name.toUtf8();
    // getaddrinfo() takes a C string, so a name with an embedded NUL would be cut there and a
    // different name looked up.
    if (host.isEmpty() || host.contains('\0'))
        return addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one entry per address, in the resolver's order
    addrinfo *list = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &list) != 0)
        return addresses;
    for (const addrinfo *a = list; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr)
            continue;
        const auto *in = reinterpret_cast<const sockaddr_in *>(a->ai_addr);
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            addresses << QString::fromLatin1(text);
    }
    freeaddrinfo(list);
    return addresses;
}

QVector<QStringList> ConcurrentResolver::lookupAll(const QStringList &names)
{
    std::vector<std::future<QStringList>> pending;
    pending.reserve(size_t(names.size()));
    // launch::async forces a thread per name; the default policy could defer the look-ups and run
    // them one after another in get().
    for (const QString &name : names)
        pending.push_back(std::async(std::launch::async, [this, name] { return lookupOne(name); }));
    QVector<QStringList> results;
    // get() waits in the order of the names, so a slow early name delays collection but never
    // shifts the results.
    for (auto &f : pending)
        results << f.get();
    return results;
}

NameLookup namesToLookUp(const PublicModule &state)
{
    NameLookup l;
    for (int i = 0; i < kPointCount; ++i) {
        if (state.intPoint[i][0] != 1 || state.strPoint[i][0] == kMarkerUnused)
            continue;
        l.names << state.strPoint[i][0];
        l.points << i;
    }
    return l;
}

void applyLookups(PublicModule &state, const NameLookup &lookup, const QVector<QStringList> &found)
{
    for (qsizetype k = 0; k < lookup.points.size(); ++k) {
        // value(k) gives an empty list when found is shorter than the points, which then counts as
        // an unknown host.
        const QStringList addresses = found.value(k);
        state.strPoint[lookup.points[k]][1] =
            addresses.isEmpty() ? kMarkerUnknownHost : addresses.last();
    }
}

FileResult ResolvePointIP(PublicModule &state, Resolver &resolver)
{
    const NameLookup lookup = namesToLookUp(state);
    if (!lookup.names.isEmpty())
        applyLookups(state, lookup, resolver.lookupAll(lookup.names));
    return SavePointTable(state);
}

} // namespace quorvel
