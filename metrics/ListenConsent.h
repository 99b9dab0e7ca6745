#pragma once

#include "metrics/ListenAddress.h"

#include <QString>

namespace quorvel
{

// The user's consent to serve the metrics beyond loopback, per working folder and per
// address and source networks, kept in the program's own settings under the user's
// configuration folder (QStandardPaths' AppConfigLocation, "folders.ini"): where a line of
// Options.ini, which anyone who can write the working folder may change, cannot give it.
class ListenConsent
{
public:
    // folder: the working folder, as an absolute path.
    explicit ListenConsent(const QString &folder);

    // Whether listening on address for the networks is allowed without asking: always for
    // loopback, else only once the user has agreed to just that.
    bool given(const ListenAddress &address, const SourceNetworks &allow) const;
    void give(const ListenAddress &address, const SourceNetworks &allow);

    // The question asked before listening beyond loopback.
    static QString question(const ListenAddress &address, const SourceNetworks &allow);

private:
    QString m_file, m_group;
};

} // namespace quorvel
