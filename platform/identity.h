#pragma once

#include <QString>

// The values by which a request names the installation.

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
