// Local paths named by URLs: the link streams open documents by URL, and the
// script's file built-ins check the local file a "file:" URL names before the
// link opens it.
//
// Forms taken as a local file: "file:/path", "file:///path" and
// "file://localhost/path" (the host name without regard to case), with
// %XX escapes decoded. A "file:" URL naming another host, an escape that is
// not two hexadecimal digits, or an escape decoding to NUL is no local path.
#pragma once

#include <string>

// True when `text` starts with a URL scheme: a letter, then letters, digits,
// '+', '-' or '.', then ':', the scheme at least two characters long (so a
// drive prefix "C:" is no scheme).
bool HasUrlScheme(const std::string& text);

// True when `text` is a "file:" URL (the scheme without regard to case) that
// names a local file; its path then in *path. False for every other text.
bool FileUrlPath(const std::string& text, std::string* path);
