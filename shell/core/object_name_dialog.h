// The numbers of the object's name dialog (template 229 "Object Name", class
// CEditWObjNameDlg), which serves EDIT_W_OBJNAM; the dialog is one of the
// name dialogs (shell/core/name_dialog.h).
#pragma once

#include <cstdint>

constexpr int32_t IDD_OBJECT_NAME = 229;
constexpr int32_t IDC_OBJECT_NAME = 1269;
