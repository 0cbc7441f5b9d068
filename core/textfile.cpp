#include "core/textfile.h"

#include <QSaveFile>
#include <QStringDecoder>

#include "core/apperror.h"

bool DecodeStrictly(QStringConverter::Encoding encoding, const QByteArray &bytes, QString &text)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString DecodeUtf8Text(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString text;
    if (!DecodeStrictly(QStringConverter::Utf8, bytes, text))
        throw AppError(QStringLiteral("No mapping for the Unicode character exists in the "
                                      "target multi-byte code page"));
    return text;
}

void WriteFileSafely(const QString &fileName, const QByteArray &bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    file.write(bytes);
    if (!file.commit())
        throw AppError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
}

QStringList SplitTextLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}
