#include "online/downloadlink.h"

#include <QRegularExpression>
#include <QUrl>

#include "core/appglobals.h"

QString NewVersionLinkAddress(const QString &downloadUrl)
{
    const QString lower = downloadUrl.toLower();
    const qsizetype schemeEnd = lower.indexOf(QLatin1String("://"));
    const QString scheme = lower.left(schemeEnd);
    if (schemeEnd > 0 && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        const QUrl url = QUrl::fromUserInput(downloadUrl);
        // The tolerant reading must keep the address's own scheme and host: text that is no
        // address at all ("https://a b/") it would read as something else entirely.
        static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
        const QString rest = downloadUrl.mid(schemeEnd + 3);
        const QString authority = rest.left(rest.indexOf(authorityEnd));
        if (url.isValid() && url.scheme() == scheme && !url.host().isEmpty() &&
            url.authority().compare(authority, Qt::CaseInsensitive) == 0)
            return url.toString(QUrl::FullyEncoded);
    }
    return MakerHomePage();
}
