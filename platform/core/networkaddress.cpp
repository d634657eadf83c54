/*
 * Judges a host by its text: brackets and one trailing dot are stripped before the name test and
 * address parsing. The URL check lets just ws and http through to that test.
 */
#include "networkaddress.h"

#include <QHostAddress>

bool NetworkAddress::isLoopbackHost(const QString& host)
{
    QString name = host.trimmed();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    if (!address.setAddress(name))
        return false;
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return (v4 >> 24) == 127;
    return address.isLoopback();
}

bool NetworkAddress::isPlainRemote(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("ws") && scheme != QLatin1String("http"))
        return false;
    return !isLoopbackHost(url.host());
}
