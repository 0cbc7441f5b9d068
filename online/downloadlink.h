#pragma once

#include <QString>

// The address the new-version notice opens: the download address, read in the tolerant way a
// browser reads a typed address (blanks and other characters percent-encoded), when it is an
// http or https address that then parses; otherwise the maker's home page.
QString NewVersionLinkAddress(const QString &downloadUrl);
