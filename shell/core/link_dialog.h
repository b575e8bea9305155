// The link dialog that serves EDIT_W_LINK (template 454 "Edit Link", class
// CEditWLink on CDialogWithHelp): the text attribute of a link object as
// three fields, "&URL" (2505), "&Description" (2506) and "&Target" (2507).
//
// gDialogueData points at the text-edit record (T_TEXTEDIT) of the
// attribute's text: +4 the text, +32 its capacity. The link text holds one
// line per field that is not blank, each ended by LF, in this order:
//   WWWAnchor <url>
//   WWWDesc "<description>"
//   WWWTarget <target frame>
// Reading takes each key's first occurrence anywhere in the text: after the
// blanks that follow it, the URL and the target run to the next blank, the
// description from a double quote to the next one (each at most 255
// characters). Results: OK 0x58000001 (the text rewritten from the fields,
// never past the capacity), Cancel 0x58000002, "D&elete" (2538) 0x54000001
// with the text unchanged.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t IDD_EDIT_LINK = 454;
constexpr int32_t IDC_LINK_URL = 2505;
constexpr int32_t IDC_LINK_DESCRIPTION = 2506;
constexpr int32_t IDC_LINK_TARGET = 2507;
constexpr int32_t IDC_LINK_DELETE = 2538;
constexpr int32_t kLinkFieldSize = 256;  // each field holds at most 255 characters

struct T_LINKFIELDS {
    std::string url, description, target;
};
// The fields a link text shows.
T_LINKFIELDS ParseLinkText(const std::string& text);
// The link text of the fields (blank fields left out).
std::string ComposeLinkText(const T_LINKFIELDS& fields);

// Makes the dialog available to the bridge.
void RegisterLinkDialog();
