/*
 * Runs tables of texts through FileUrlPath and HasUrlScheme, printing the text of a row that
 * fails.
 */
#include "platform/file_url.h"

#include <gtest/gtest.h>

#include <string>

// The local paths "file:" URLs name, and the texts that name none.
TEST(FileUrl, LocalPathsOfFileUrls) {
    // Scheme and host match without case, and escapes are decoded: %20 becomes a blank and %41 an
    // A. A cut escape, one that is not hex and %00 refuse the whole URL.
    struct {
        const char* url;
        const char* path;  // null: no local path
    } cases[] = {
        {"file:///home/u/a.txt", "/home/u/a.txt"},
        {"file:/home/u/a.txt", "/home/u/a.txt"},
        {"FILE://LocalHost/a%20b/%41.txt", "/a b/A.txt"},
        {"file://elsewhere/a.txt", nullptr},
        {"file:relative.txt", nullptr},
        {"file://", nullptr},
        {"file:/a%2", nullptr},
        {"file:/a%zz", nullptr},
        {"file:/a%00b", nullptr},
        {"http://localhost/a.txt", nullptr},
        {"/home/u/a.txt", nullptr},
    };
    for (const auto& c : cases) {
        std::string path = "unchanged";
        bool local = FileUrlPath(c.url, &path);
        EXPECT_EQ(local, c.path != nullptr) << c.url;
        // What a refused text leaves in the string is not checked.
        if (c.path) {
            EXPECT_EQ(path, c.path) << c.url;
        }
    }
}

// A single letter before the colon is a drive, so "c:x" has no scheme; nor has "1x:y", which
// starts with a digit.
TEST(FileUrl, SchemesAreNotDrives) {
    struct {
        const char* text;
        bool scheme;
    } cases[] = {
        {"http://x", true}, {"file:/x", true}, {"svn+ssh://h", true}, {"a.b-c:", true},
        {"C:\\worlds\\x.kmx", false}, {"c:x", false}, {"1x:y", false}, {"no scheme", false},
        {"", false}, {"/abs/path:x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HasUrlScheme(c.text), c.scheme) << c.text;
}
