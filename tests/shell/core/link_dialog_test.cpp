// The link text's fields: read by each key's first occurrence, written one
// keyed line per field that is not blank.
#include <gtest/gtest.h>

#include "shell/core/link_dialog.h"

// A table of texts goes through ParseLinkText and is compared field by field, then ComposeLinkText
// is checked on inputs of its own; no composed text is parsed back.
TEST(LinkText, ReadsTheKeysAndWritesTheFieldsNotBlank) {
    const struct {
        const char* text;
        T_LINKFIELDS fields;
    } reads[] = {
        {"", {"", "", ""}},
        {"no keys here", {"", "", ""}},
        {"WWWAnchor http://a/b c\nWWWDesc \"two words\"\nWWWTarget _top\n", {"http://a/b", "two words", "_top"}},
        {"WWWDesc   \"open", {"", "open", ""}},
        {"WWWDesc unquoted", {"", "", ""}},
        {"WWWTarget\t\tmain WWWAnchor x", {"x", "", "main"}},
        {"WWWAnchor first WWWAnchor second", {"first", "", ""}},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.text);
        const T_LINKFIELDS f = ParseLinkText(r.text);
        EXPECT_EQ(f.url, r.fields.url);
        EXPECT_EQ(f.description, r.fields.description);
        EXPECT_EQ(f.target, r.fields.target);
    }
    // An overlong value is shortened, not dropped: 300 characters come back as 255.
    EXPECT_EQ(ParseLinkText("WWWAnchor " + std::string(300, 'u')).url.size(), 255u);
    EXPECT_EQ(ComposeLinkText({"", " \t", ""}), "");
    // Composing keeps the blank inside the URL, while parsing ends a URL at the first blank; the
    // target of two spaces counts as blank and gets no line.
    EXPECT_EQ(ComposeLinkText({"http://a b", "two words", "  "}), "WWWAnchor http://a b\nWWWDesc \"two words\"\n");
    EXPECT_EQ(ComposeLinkText({"", "", "f"}), "WWWTarget f\n");
}
