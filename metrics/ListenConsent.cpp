/*
 * Keeps, for one working folder, a list of the address and network combinations the user has
 * agreed to. given() looks for an exact entry and give() puts one at the front; both build the key
 * and the entry the same way, so a change to either format makes earlier consents unreadable and
 * the question is asked again.
 */
#include "metrics/ListenConsent.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace quorvel
{

namespace
{

const QString kKey = QStringLiteral("MetricsListenConsent");
// The list is cut to this many entries, newest first; a consent pushed off the end has to be given
// again.
constexpr int kKept = 8;

QString entry(const ListenAddress &address, const SourceNetworks &allow)
{
    // Both parts are normalised, so respelling a network does not ask again, while changing either
    // part does.
    return address.text() + u' ' + allow.text();
}

} // namespace

// The hash turns the path into a short group name without slashes, which QSettings would take as
// subgroups. cleanPath comes first so that "/a/b/" and "/a/b" share one group.
ListenConsent::ListenConsent(const QString &folder)
    : m_file(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
             QStringLiteral("/folders.ini")),
      m_group(QStringLiteral("folder-") +
              QString::fromLatin1(QCryptographicHash::hash(QDir::cleanPath(folder).toUtf8(),
                                                           QCryptographicHash::Sha256)
                                      .toHex()
                                      .left(32)))
{
}

bool ListenConsent::given(const ListenAddress &address, const SourceNetworks &allow) const
{
    if (address.loopback())
        return true;
    QSettings s(m_file, QSettings::IniFormat);
    return s.value(m_group + u'/' + kKey).toStringList().contains(entry(address, allow));
}

void ListenConsent::give(const ListenAddress &address, const SourceNetworks &allow)
{
    if (address.loopback())
        return;
    QSettings s(m_file, QSettings::IniFormat);
    QStringList list = s.value(m_group + u'/' + kKey).toStringList();
    // Removed before it is put in front, so that a repeated consent moves up instead of filling a
    // second place.
    list.removeAll(entry(address, allow));
    list.prepend(entry(address, allow));
    s.setValue(m_group + u'/' + kKey, list.mid(0, kKept));
    // Written out at once, so that another process or a later start finds it.
    s.sync();
}

QString ListenConsent::question(const ListenAddress &address, const SourceNetworks &allow)
{
    const QString who = allow.any() ? QStringLiteral("ネットワークの誰もが")
                                    : QStringLiteral("%1 のコンピューターから誰もが").arg(allow.text());
    return QStringLiteral("「%1」で待ち受けると、%2監視ポイントの名前・アドレス・状態を読めるように"
                          "なります。このアドレスで待ち受けますか？")
        .arg(address.text(), who);
}

} // namespace quorvel
