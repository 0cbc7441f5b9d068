#pragma once

#include <QString>
#include <QStringList>

// Posts the field lines ("name=value", split at the first "=") as a UTF-8 web form and returns
// the reply body, whatever its HTTP status. An address beginning with "https://" (any case)
// goes over TLS with the system's certificate checks; any other over plain HTTP. timeoutMs
// bounds both the connecting and the wait for the reply. Throws AppError with a readable
// message when the request cannot be completed. Safe to call from any thread.
QString PostForm(const QString &address, const QStringList &fieldLines, int timeoutMs);

// The form body PostForm sends: "name=value" pairs percent-encoded from UTF-8, joined with "&".
QByteArray FormEncode(const QStringList &fieldLines);

// MD5 of the text as 7-bit ASCII (codes 128 and above become "?"), as 32 upper-case hex digits.
QString Md5Hex(const QString &text);

// The text between "<tag>" at the start of the line and "</tag>" at its end (tag lower-cased,
// marks matched case-sensitively, the line untrimmed); empty when either mark is missing.
QString ReadTagValue(const QString &line, const QString &tag);

// Reversible scrambling of stored texts: UTF-8 bytes through a 16-bit key stream, written as
// upper-case hex. UnscrambleText gives empty for a text with a pair that is not hex.
QString ScrambleText(const QString &text);
QString UnscrambleText(const QString &text);

// The update check's error log: messages separated by CR CR; CheckFailed is set by any message
// since the last clearing. Written only by the check while it runs.
extern QString CheckLog;
extern bool CheckFailed;
void AddCheckMessage(const QString &message);
void ClearCheckLog();

// "NAME VERSION_ID (Version major.minor, Build release, 64-bit Edition)" from /etc/os-release
// and the running kernel.
QString OsDescription();
// The user's locale as "ll-CC"; C or POSIX give "en-US", anything unrecognised "xx".
QString LocaleText();
// An application-specific hash of the machine id, written as a GUID (8-4-4-4-12 lower-case
// hex); empty when the machine has no id. The raw id never leaves the machine.
QString ReadMachineGuid();
// Tests point the machine id at a file of their own; an empty path restores /etc/machine-id.
void SetMachineIdPathForTest(const QString &path);
