#include "thumbs/videoinfo.h"

#include <QRegularExpression>

#include "core/appglobals.h"
#include "core/filepath.h"
#include "thumbs/captureframe.h"
#include "thumbs/runcommand.h"

QByteArray VideoInfo::ToText() const
{
    QByteArray text;
    const auto add = [&](const char *key, const QByteArray &value) {
        if (!text.isEmpty())
            text += ';';
        text += key;
        text += '=';
        text += value;
    };
    if (seconds >= 0)
        add("duration", QByteArray::number(seconds, 'f', 3));
    if (width > 0 && height > 0)
        add("size", QByteArray::number(width) + 'x' + QByteArray::number(height));
    if (frameRate > 0)
        add("fps", QByteArray::number(frameRate, 'g', 6));
    if (!codec.isEmpty())
        add("codec", codec.toLatin1());
    return text;
}

VideoInfo VideoInfo::FromText(const QByteArray &text)
{
    VideoInfo info;
    for (const QByteArray &pair : text.split(';')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = pair.left(equals);
        const QByteArray value = pair.mid(equals + 1);
        bool ok = false;
        if (key == "duration") {
            const double seconds = value.toDouble(&ok);
            if (ok && seconds >= 0)
                info.seconds = seconds;
        } else if (key == "size") {
            const QList<QByteArray> sides = value.split('x');
            if (sides.size() == 2) {
                const int width = sides[0].toInt(&ok);
                const int height = ok ? sides[1].toInt(&ok) : 0;
                if (ok && width > 0 && height > 0) {
                    info.width = width;
                    info.height = height;
                }
            }
        } else if (key == "fps") {
            const double rate = value.toDouble(&ok);
            if (ok && rate > 0)
                info.frameRate = rate;
        } else if (key == "codec") {
            info.codec = QString::fromLatin1(value);
        }
    }
    return info;
}

QStringList ToolLogOptions()
{
    return {QStringLiteral("-nostats"), QStringLiteral("-loglevel"), QStringLiteral("level+info")};
}

namespace {

enum class Level { Untagged, Error, Other };

// A line as the tool's logger starts a message: up to two "[name @ 0x...] " context tags, then
// "[level] ". A line without the level tag continues the message before it: a metadata text
// with a line break in it goes on that way, so it can never pose as a message of its own.
Level levelOf(const QByteArray &line, QByteArray &message)
{
    static const QRegularExpression tag(
        QStringLiteral("^((?:\\[[^\\[\\]]* @ 0x[0-9a-fA-F]+\\] ){0,2})"
                       "\\[(panic|fatal|error|warning|info|verbose|debug|trace)\\] "));
    // Latin-1 keeps every byte as one character: the offsets stay those of the bytes.
    const QRegularExpressionMatch match = tag.match(QString::fromLatin1(line));
    if (!match.hasMatch())
        return Level::Untagged;
    message = line.left(match.capturedLength(1)) + line.mid(match.capturedLength(0));
    const QString level = match.captured(2);
    return level == u"panic" || level == u"fatal" || level == u"error" ? Level::Error
                                                                       : Level::Other;
}

// "00:01:02.50" as seconds; -1 for "N/A" or anything else.
double durationOf(const QByteArray &text)
{
    static const QRegularExpression time(QStringLiteral("^(\\d+):(\\d\\d):(\\d\\d(?:\\.\\d+)?)"));
    const QRegularExpressionMatch match = time.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return -1;
    return match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60 +
           match.captured(3).toDouble();
}

// "Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 1920x1080 [SAR 1:1 DAR 16:9],
// 1000 kb/s, 29.97 fps, 30 tbr, ..." into the info.
void readVideoStream(const QByteArray &description, VideoInfo &info)
{
    const QString text = QString::fromLatin1(description);
    static const QRegularExpression codec(QStringLiteral("^([^ ,]+)"));
    static const QRegularExpression size(QStringLiteral(", (\\d{1,6})x(\\d{1,6})\\b"));
    static const QRegularExpression rate(QStringLiteral(", (\\d+(?:\\.\\d+)?)(k?) fps\\b"));
    info.codec = codec.match(text).captured(1);
    const QRegularExpressionMatch sides = size.match(text);
    if (sides.hasMatch()) {
        info.width = sides.captured(1).toInt();
        info.height = sides.captured(2).toInt();
    }
    const QRegularExpressionMatch fps = rate.match(text);
    if (fps.hasMatch())
        info.frameRate = fps.captured(1).toDouble() * (fps.captured(2).isEmpty() ? 1 : 1000);
}

// The input paths as the log is read: a path with a line break would split its Input line, so
// the break is masked in the path and on the path's Input line of the text.
std::vector<QByteArray> maskLineBreaks(const QStringList &inputPaths, QByteArray &text)
{
    std::vector<QByteArray> paths;
    for (const QString &path : inputPaths) {
        const QByteArray bytes = FilePathToBytes(path);
        QByteArray masked = bytes;
        masked.replace('\n', '\x01');
        if (masked != bytes)
            text.replace("from '" + bytes + "':\n", "from '" + masked + "':\n");
        paths.push_back(masked);
    }
    return paths;
}

// Reads the inputs' headers from the tool's messages below error level, one at a time.
class HeaderReader
{
public:
    HeaderReader(const std::vector<QByteArray> &paths, std::vector<VideoInfo> &inputs)
        : m_paths(paths), m_inputs(inputs)
    {}

    void read(const QByteArray &message)
    {
        if (message.startsWith("Input #"))
            startInput(message);
        else if (m_input >= 0 && !message.startsWith(' '))
            m_input = -1; // "Output #0", "Stream mapping:": the header has ended
        else if (m_input >= 0)
            readHeaderLine(message, m_inputs[size_t(m_input)]);
    }

private:
    // "Input #N, ..., from '<path>':" starts the header of input N when the path is its own.
    void startInput(const QByteArray &message)
    {
        m_input = -1;
        const qsizetype comma = message.indexOf(',');
        bool ok = false;
        const int number = message.mid(7, comma - 7).toInt(&ok);
        if (ok && comma > 7 && number >= 0 && number < int(m_paths.size()) &&
            message.endsWith(", from '" + m_paths[size_t(number)] + "':")) {
            m_input = number;
            m_pastDuration = false;
            m_haveStream = false;
        }
    }

    // The input's Duration line comes after its own metadata and before its streams; metadata
    // lines are indented deeper than either.
    void readHeaderLine(const QByteArray &message, VideoInfo &info)
    {
        static const QByteArray duration("  Duration: ");
        const QByteArray stream = "  Stream #" + QByteArray::number(m_input) + ':';
        if (message.startsWith(duration)) {
            info.seconds = durationOf(message.mid(duration.size()));
            m_pastDuration = true;
        } else if (m_pastDuration && !m_haveStream && message.startsWith(stream)) {
            // The first video stream that is no cover picture: the one the capture maps.
            const qsizetype video = message.indexOf(": Video: ");
            if (video < 0 || message.contains("(attached pic)"))
                return;
            readVideoStream(message.mid(video + 9), info);
            m_haveStream = true;
        }
    }

    const std::vector<QByteArray> &m_paths;
    std::vector<VideoInfo> &m_inputs;
    int m_input = -1; // the input whose header is being read, -1 for none
    bool m_pastDuration = false;
    bool m_haveStream = false;
};

} // namespace

ToolLog ReadToolLog(const QByteArray &output, const QStringList &inputPaths)
{
    ToolLog log;
    log.inputs.resize(size_t(inputPaths.size()));
    QByteArray text = output;
    const std::vector<QByteArray> paths = maskLineBreaks(inputPaths, text);
    HeaderReader headers(paths, log.inputs);
    Level last = Level::Error; // what a tool prints before any tag is kept, as it always was
    for (const QByteArray &line : text.split('\n')) {
        QByteArray message;
        const Level level = levelOf(line, message);
        if (level == Level::Untagged) {
            if (last == Level::Error && !line.isEmpty())
                log.errors += line + '\n';
            continue;
        }
        last = level;
        if (level == Level::Error)
            log.errors += message + '\n';
        else
            headers.read(message);
    }
    return log;
}

VideoInfo ProbeVideoInfo(const QString &videoPath, int deadlineMs)
{
    const QString video = AbsoluteCapturePath(videoPath);
    if (!IsCapturableFile(video))
        return {};
    // Without an output the tool prints the input's header and ends with an error: that is all
    // it is asked for.
    const QStringList arguments =
        QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner")} + ToolLogOptions() +
        CaptureInputRestrictions() + QStringList{QStringLiteral("-i"), video};
    CommandResult result;
    RunCommandWatched(QStringLiteral("ffmpeg"), arguments, ProgramFolder(), deadlineMs, 0, 0, -1,
                      {}, &result);
    const ToolLog log = ReadToolLog(result.errorOutput, {video});
    return log.inputs.front();
}
