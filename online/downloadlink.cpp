#include "online/downloadlink.h"

#include <QRegularExpression>
#include <QUrl>

#include "core/appglobals.h"

namespace {

// The address read as a browser reads it, or an invalid address when that reading would not
// keep the address's own scheme and host: text that is no address at all ("https://a b/") it
// would read as something else entirely.
QUrl readWebAddress(const QString &address)
{
    const QString lower = address.toLower();
    const qsizetype schemeEnd = lower.indexOf(QLatin1String("://"));
    const QString scheme = lower.left(schemeEnd);
    if (schemeEnd <= 0 || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    const QUrl url = QUrl::fromUserInput(address);
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    const QString rest = address.mid(schemeEnd + 3);
    QUrl given;
    given.setScheme(scheme);
    given.setAuthority(rest.left(rest.indexOf(authorityEnd)));
    // Both in their encoded form, so that an international host name compares whatever form
    // Qt chooses to show it in.
    if (url.isValid() && given.isValid() && url.scheme() == scheme && !url.host().isEmpty() &&
        url.authority(QUrl::FullyEncoded) == given.authority(QUrl::FullyEncoded))
        return url;
    return {};
}

} // namespace

QString NewVersionLinkAddress(const QString &downloadUrl)
{
    const QUrl url = readWebAddress(downloadUrl);
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : MakerHomePage();
}

bool IsMakerHostAddress(const QString &address)
{
    const QUrl url = readWebAddress(address);
    const QUrl maker(QStringLiteral("http://") + ServerHost);
    return url.isValid() && maker.isValid() &&
           url.host(QUrl::FullyEncoded) == maker.host(QUrl::FullyEncoded);
}
