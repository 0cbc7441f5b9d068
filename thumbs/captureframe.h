#pragma once

#include <QString>
#include <QStringList>

// The time text of the capture command: whole seconds split into hours, minutes and seconds,
// each part given two digits when it has one: 75 gives "00:01:15", 9999 gives "02:46:39", text
// that is not a whole number gives "00:00:00", -5 gives "00:00:-5".
QString CaptureTimeText(const QString &seconds);

// The filter that makes the picture: the frame in its display shape (sample aspect ratio and
// rotation applied), fitted and centred in a square of `size` pixels with transparent margins.
QString ThumbnailFilter(const QString &size);

// The arguments given to ffmpeg for one frame: the tool options, then the input, then the
// picture. The time stands before the input, which makes ffmpeg seek instead of decoding up to
// the time; "-update 1" makes the output a plain file name, so a "%d" in the data folder is not
// taken as a picture-sequence pattern. The batch capture builds its command from the same three
// pieces, so both make the same picture.
QStringList CaptureFrameArguments(const QString &videoPath, const QString &pngPath,
                                  const QString &time, const QString &size);
QStringList CaptureToolOptions();

// How the picture at the default time 0 is found. Most videos open on a real frame: a first run
// looks at the first key frame alone (FirstKeyFrame) and gives no picture when it is blank;
// those videos then run again through their key frames (KeyFrames), which is also the single
// capture's way. A stream whose key frames the decoder cannot tell gives nothing that way
// either: it runs a last time decoding every frame (EveryFrame). All give the same picture
// where the first key frame is real. Any other time takes exactly the frame at that time,
// whatever the search.
enum class FrameSearch { FirstKeyFrame, KeyFrames, EveryFrame };
// True for the default time 0, where the picture is searched for.
bool IsDefaultCaptureTime(const QString &time);

// The options in front of every input: the tool reads the video file it is given and nothing
// else (no playlist, manifest or list that names other files or addresses).
QStringList CaptureInputRestrictions();

// One decoder thread unless asked for more; at the default time 0 the input is read no further than the search for a
// real frame needs, and in the KeyFrames search only its key frames are decoded.
QStringList CaptureInputArguments(const QString &videoPath, const QString &time,
                                  FrameSearch search = FrameSearch::KeyFrames,
                                  int decoderThreads = 1);
// The picture of input number inputNo (counted from 0 in the command): its first video stream
// that is no cover picture, one frame, through ThumbnailFilter, PNG-encoded. At the default time
// 0 the frame is the one FirstRealFrameFilter (or, in the FirstKeyFrame search,
// FirstKeyFrameIfRealFilter) picks; any other time takes exactly the frame at that time.
QStringList CapturePictureArguments(int inputNo, const QString &pngPath, const QString &size,
                                    const QString &time,
                                    FrameSearch search = FrameSearch::KeyFrames);

// The filter text that drops a blank frame: mostly black, or one colour with practically no
// detail (a flat colour, a fade, a smooth gradient, noise-free grey). A frame with drawn content,
// such as text on a page, a grid or flat cartoon colours, passes unchanged.
QString RealFrameCheck();
// The filter that picks the picture at the default time 0: the first key frame that is not blank
// within the input's first 30 seconds, however short the video, else the first frame. It runs
// inside the capture's own run: no second look at the video.
QString FirstRealFrameFilter();
// The first frame when it is a key frame and not blank; no frame otherwise.
QString FirstKeyFrameIfRealFilter();

// Only a regular file with at least one byte is handed to the tool: a FIFO or a device would
// block it for good, and an empty file can never give a picture. A file named .ts must hold an
// MPEG transport stream (IsTransportStream): TypeScript sources share the extension.
bool IsCapturableFile(const QString &path);
// True when the file starts with MPEG transport stream packets.
bool IsTransportStream(const QString &path);

// An absolute path starts with "/": ffmpeg can then take it neither for an option (a leading
// dash) nor for a protocol ("http:...").
QString AbsoluteCapturePath(const QString &path);

// Writes the frame at `time` seconds of the video, fitted into a square of `size` pixels
// (ThumbnailFilter), as a PNG file at pngPath, with ffmpeg run in the program folder. Returns "OK"
// when a file exists at pngPath afterwards, else the empty text; what the tool prints and its exit
// status are not looked at. Only a file that IsCapturableFile accepts is handed to the tool, and
// only a size that IsThumbnailSize accepts reaches its filter argument. A tool that has not
// ended after the capture deadline is killed, and its file removed: the capture then gives the
// empty text.
QString CaptureFrame(const QString &videoPath, const QString &pngPath, const QString &time,
                     const QString &size);

// The capture deadline, 60 seconds unless set. A batch run has the same deadline as a whole.
void SetCaptureDeadline(int milliseconds);
int CaptureDeadline();

// True for one or more ASCII digits and nothing else.
bool IsPlainDecimal(const QString &text);

// The picture sizes the capture makes, in pixels. The cells show up to 512 pixels at up to four
// device pixels to one; far larger sizes cost each run of the tool gigabytes, and from 16384 up
// its PNG encoder refuses them.
constexpr int kSmallestThumbnailSize = 16;
constexpr int kLargestThumbnailSize = 2048;
// True for a plain decimal number from kSmallestThumbnailSize to kLargestThumbnailSize.
bool IsThumbnailSize(const QString &size);

// A whole number as the input boxes take it: optional leading blanks, an optional sign, decimal
// digits, within 32 bits. Anything else gives defaultValue.
int WholeNumberOr(const QString &text, int defaultValue);
