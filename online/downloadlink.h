#pragma once

#include <QString>

// The address the new-version notice opens: the download address, read in the tolerant way a
// browser reads a typed address (blanks and other characters percent-encoded, an international
// host name in its ASCII form), when it is an http or https address that then parses and keeps
// its own host; otherwise the maker's home page.
QString NewVersionLinkAddress(const QString &downloadUrl);

// Whether the address's host is the maker's host (ServerHost without its port). A download
// address that arrived over plain http, where anyone on the way could have forged it, is kept
// only when this holds.
bool IsMakerHostAddress(const QString &address);
