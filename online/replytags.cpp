/*
 * Cuts the value out of one tagged line by testing both ends and taking what lies between, inner
 * marks included.
 */
#include "online/replytags.h"

QString ReadTagValue(const QString &line, const QString &tag)
{
    if (line.isEmpty() || tag.isEmpty())
        return {};
    const QString open = u'<' + tag.toLower() + u'>';
    const QString close = QStringLiteral("</") + tag.toLower() + u'>';
    if (!line.startsWith(open) || !line.endsWith(close) || line.size() < open.size() + close.size())
        return {};
    return line.mid(open.size(), line.size() - open.size() - close.size());
}
