#include "thumbs/videoheader.h"

#include <algorithm>

#include <QFile>
#include <QtEndian>

namespace {

// However a header is damaged, reading it looks at no more than this many boxes or elements.
constexpr int kMostSteps = 4096;
constexpr int kLargestSide = 65535;

QSize plausible(qint64 width, qint64 height)
{
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide)
        return {};
    return QSize(int(width), int(height));
}

bool readAt(QFile &file, qint64 at, char *into, qint64 length)
{
    return file.seek(at) && file.read(into, length) == length;
}

constexpr quint32 fourCc(const char (&code)[5])
{
    return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16 |
           quint32(quint8(code[2])) << 8 | quint32(quint8(code[3]));
}

// ---- MP4 and QuickTime: boxes of a 32-bit size (or 1 and a 64-bit size, or 0 for "to the
// end") and a four-letter type.

struct Box
{
    quint32 type = 0;
    qint64 content = 0; // where its content starts
    qint64 end = 0;
};

bool readBox(QFile &file, qint64 at, qint64 limit, Box &box)
{
    uchar head[16];
    if (limit - at < 8 || !readAt(file, at, reinterpret_cast<char *>(head), 8))
        return false;
    quint64 size = qFromBigEndian<quint32>(head);
    qint64 headLength = 8;
    if (size == 1) {
        if (!readAt(file, at + 8, reinterpret_cast<char *>(head + 8), 8))
            return false;
        size = qFromBigEndian<quint64>(head + 8);
        headLength = 16;
    } else if (size == 0) {
        size = quint64(limit - at);
    }
    if (size < quint64(headLength) || size > quint64(limit - at))
        return false;
    box = Box{qFromBigEndian<quint32>(head + 4), at + headLength, at + qint64(size)};
    return true;
}

// Calls found(box) for every box of `type` among those in [from, to); stops when found says so.
template <typename Found>
bool eachBox(QFile &file, qint64 from, qint64 to, quint32 type, int &steps, Found &&found)
{
    Box box;
    for (qint64 at = from; at < to && ++steps < kMostSteps && readBox(file, at, to, box);
         at = box.end) {
        if (box.type == type && found(box))
            return true;
    }
    return false;
}

QSize isoPictureSize(QFile &file)
{
    // Every track has a track header; the video's states its picture size (16.16 fixed point),
    // the others zero. The largest is taken.
    QSize largest;
    int steps = 0;
    eachBox(file, 0, file.size(), fourCc("moov"), steps, [&](const Box &movie) {
        eachBox(file, movie.content, movie.end, fourCc("trak"), steps, [&](const Box &track) {
            eachBox(file, track.content, track.end, fourCc("tkhd"), steps, [&](const Box &header) {
                uchar content[96];
                const qint64 length = std::min<qint64>(header.end - header.content, 96);
                if (length < 84 ||
                    !readAt(file, header.content, reinterpret_cast<char *>(content), length))
                    return true;
                const int at = content[0] == 1 ? 88 : 76; // version 1 has 64-bit times
                if (at + 8 > length)
                    return true;
                const QSize size = plausible(qFromBigEndian<quint32>(content + at) >> 16,
                                             qFromBigEndian<quint32>(content + at + 4) >> 16);
                const auto area = [](QSize s) {
                    return s.isValid() ? qint64(s.width()) * s.height() : 0;
                };
                if (area(size) > area(largest))
                    largest = size;
                return true;
            });
            return false;
        });
        return true;
    });
    return largest;
}

// ---- Matroska and WebM: elements of a variable-length ID (its length marker kept) and a
// variable-length size (marker dropped; all ones means "unknown").

constexpr quint32 kEbmlHeader = 0x1A45DFA3;
constexpr quint32 kSegment = 0x18538067;
constexpr quint32 kTracks = 0x1654AE6B;
constexpr quint32 kCluster = 0x1F43B675;
constexpr quint32 kTrackEntry = 0xAE;
constexpr quint32 kTrackType = 0x83;
constexpr quint32 kVideo = 0xE0;
constexpr quint32 kPixelWidth = 0xB0;
constexpr quint32 kPixelHeight = 0xBA;
constexpr quint64 kUnknownSize = ~quint64(0);

// Reads a variable-length number from bytes[at..length): an ID (keepMarker) or a size.
bool readNumber(const uchar *bytes, qint64 length, qint64 &at, bool keepMarker, quint64 &value)
{
    if (at >= length || bytes[at] == 0)
        return false;
    const int extra = __builtin_clz(quint32(bytes[at])) - 24; // leading zeros of the first byte
    if (extra > (keepMarker ? 3 : 7) || at + 1 + extra > length)
        return false;
    const quint64 marker = quint64(0x80) >> extra;
    value = keepMarker ? bytes[at] : bytes[at] & (marker - 1);
    bool allOnes = (bytes[at] & (marker - 1)) == marker - 1;
    for (int i = 1; i <= extra; ++i) {
        value = value << 8 | bytes[at + i];
        allOnes = allOnes && bytes[at + i] == 0xFF;
    }
    if (!keepMarker && allOnes)
        value = kUnknownSize;
    at += 1 + extra;
    return true;
}

struct Element
{
    quint32 id = 0;
    qint64 content = 0;
    quint64 size = 0; // kUnknownSize when the file does not say
};

bool readElement(const uchar *bytes, qint64 length, qint64 &at, Element &element)
{
    quint64 id = 0;
    if (!readNumber(bytes, length, at, true, id) ||
        !readNumber(bytes, length, at, false, element.size))
        return false;
    element.id = quint32(id);
    element.content = at;
    return true;
}

bool readElementAt(QFile &file, qint64 at, Element &element)
{
    uchar head[12];
    const qint64 length = std::min<qint64>(12, file.size() - at);
    if (length < 2 || !readAt(file, at, reinterpret_cast<char *>(head), length))
        return false;
    qint64 in = 0;
    if (!readElement(head, length, in, element))
        return false;
    element.content += at;
    return true;
}

quint64 unsignedValue(const uchar *bytes, const Element &element)
{
    quint64 value = 0;
    for (quint64 i = 0; i < element.size && i < 8; ++i)
        value = value << 8 | bytes[element.content + qint64(i)];
    return value;
}

// Calls each(element) for every element inside [from, to) of the buffer.
template <typename Each> void eachElement(const uchar *bytes, qint64 from, qint64 to, Each &&each)
{
    Element element;
    int steps = 0;
    for (qint64 at = from; at < to && ++steps < kMostSteps && readElement(bytes, to, at, element);
         at = element.content + qint64(element.size)) {
        if (element.size == kUnknownSize || element.size > quint64(to - element.content))
            return;
        each(element);
    }
}

QSize pictureSizeOfTracks(const QByteArray &tracks)
{
    const auto *bytes = reinterpret_cast<const uchar *>(tracks.constData());
    QSize found;
    eachElement(bytes, 0, tracks.size(), [&](const Element &entry) {
        if (entry.id != kTrackEntry || found.isValid())
            return;
        quint64 type = 0, width = 0, height = 0;
        const qint64 end = entry.content + qint64(entry.size);
        eachElement(bytes, entry.content, end, [&](const Element &field) {
            if (field.id == kTrackType)
                type = unsignedValue(bytes, field);
            if (field.id != kVideo)
                return;
            eachElement(bytes, field.content, field.content + qint64(field.size),
                        [&](const Element &video) {
                            if (video.id == kPixelWidth)
                                width = unsignedValue(bytes, video);
                            else if (video.id == kPixelHeight)
                                height = unsignedValue(bytes, video);
                        });
        });
        if (type == 1)
            found = plausible(qint64(std::min<quint64>(width, kLargestSide + 1)),
                              qint64(std::min<quint64>(height, kLargestSide + 1)));
    });
    return found;
}

QSize matroskaPictureSize(QFile &file)
{
    Element element;
    if (!readElementAt(file, 0, element) || element.id != kEbmlHeader ||
        element.size == kUnknownSize)
        return {};
    const qint64 segmentAt = element.content + qint64(element.size);
    if (!readElementAt(file, segmentAt, element) || element.id != kSegment)
        return {};
    const qint64 end = element.size == kUnknownSize
                           ? file.size()
                           : std::min<qint64>(file.size(), element.content + qint64(element.size));
    // The tracks come before the first cluster of pictures.
    int steps = 0;
    for (qint64 at = element.content; at < end && ++steps < kMostSteps;) {
        Element child;
        if (!readElementAt(file, at, child) || child.id == kCluster || child.size == kUnknownSize ||
            child.size > quint64(end - child.content))
            return {};
        if (child.id == kTracks) {
            if (child.size > 1024 * 1024 || !file.seek(child.content))
                return {};
            return pictureSizeOfTracks(file.read(qint64(child.size)));
        }
        at = child.content + qint64(child.size);
    }
    return {};
}

// ---- AVI: "RIFF" <size> "AVI ", then "LIST" <size> "hdrl" and the main header "avih", whose
// ninth and tenth 32-bit numbers are the picture's width and height.

QSize aviPictureSize(QFile &file)
{
    uchar head[72];
    if (!readAt(file, 0, reinterpret_cast<char *>(head), sizeof head) ||
        qFromBigEndian<quint32>(head) != fourCc("RIFF") ||
        qFromBigEndian<quint32>(head + 8) != fourCc("AVI ") ||
        qFromBigEndian<quint32>(head + 12) != fourCc("LIST") ||
        qFromBigEndian<quint32>(head + 20) != fourCc("hdrl") ||
        qFromBigEndian<quint32>(head + 24) != fourCc("avih"))
        return {};
    return plausible(qFromLittleEndian<quint32>(head + 64), qFromLittleEndian<quint32>(head + 68));
}

} // namespace

QSize ReadPictureSizeFromHeader(const QString &videoPath)
{
    QFile file(videoPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    uchar head[12];
    if (!readAt(file, 0, reinterpret_cast<char *>(head), sizeof head))
        return {};
    if (qFromBigEndian<quint32>(head) == kEbmlHeader)
        return matroskaPictureSize(file);
    if (qFromBigEndian<quint32>(head) == fourCc("RIFF"))
        return aviPictureSize(file);
    // An ISO file starts with a box whose type is one of these.
    const quint32 type = qFromBigEndian<quint32>(head + 4);
    for (quint32 known : {fourCc("ftyp"), fourCc("moov"), fourCc("mdat"), fourCc("free"),
                          fourCc("wide"), fourCc("skip")})
        if (type == known)
            return isoPictureSize(file);
    return {};
}
