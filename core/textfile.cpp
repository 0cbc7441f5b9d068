#include "core/textfile.h"

#include <QStringDecoder>

#include "core/apperror.h"

QString DecodeUtf8Text(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw AppError(QStringLiteral("No mapping for the Unicode character exists in the "
                                      "target multi-byte code page"));
    return text;
}
