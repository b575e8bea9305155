/*
 * Remembers for the run where windows were closed and decides where the next one of the same class
 * opens. RecordPlacement writes a rectangle under the class name, in one map for sheets and
 * another for dialogs, and OpeningPlacement reads it back through PlacementToRestore. Persistent
 * dialogs also share one requested corner, which a saved rectangle overrides.
 */
#include "shell/core/dialog_bases.h"

std::map<std::string, T_RECT32*> gDialogPlacements;
std::map<std::string, T_RECT32*> gSheetPlacements;
int32_t gPersistentDialogX = kPositionUnset;
int32_t gPersistentDialogY = kPositionUnset;
uint32_t gLastHelpContext;

namespace {

std::map<std::string, T_RECT32*>& Store(T_DIALOGBASE base) {
    return IsSheetBase(base) ? gSheetPlacements : gDialogPlacements;
}

void FreeStore(std::map<std::string, T_RECT32*>& store) {
    // The map owns its rectangles through plain pointers, so each is deleted before clear() drops
    // the pointers.
    for (auto& entry : store) delete entry.second;
    store.clear();
}

// Frees the rectangles when the program ends.
struct PlacementsAtExit {
    // This object is defined after both maps in the same file, so it is destroyed before them;
    // placed above them, it would walk maps already gone.
    ~PlacementsAtExit() { FreeDialogPlacements(); }
} sPlacementsAtExit;

}  // namespace

const char* DialogBaseName(T_DIALOGBASE base) {
    switch (base) {
        case T_DIALOGBASE::PlainDialog: return "CDialog";
        case T_DIALOGBASE::PermanentDialog: return "CPermanentDialog";
        case T_DIALOGBASE::DialogWithHelp: return "CDialogWithHelp";
        case T_DIALOGBASE::PersistentDialog: return "CPersistentDialog";
        case T_DIALOGBASE::PermanentPropertySheet: return "CPermanentPropertySheet";
        case T_DIALOGBASE::PropertySheetWithQuestionMark: return "CPropertySheetWithQuestionMark";
        case T_DIALOGBASE::PropertyPageWithHelp: return "CPropertyPageWithHelp";
    }
    return "";
}

bool IsSheetBase(T_DIALOGBASE base) {
    return base == T_DIALOGBASE::PermanentPropertySheet || base == T_DIALOGBASE::PropertySheetWithQuestionMark;
}

const T_RECT32* PlacementToRestore(T_DIALOGBASE base, const std::string& className) {
    if (base == T_DIALOGBASE::PlainDialog || base == T_DIALOGBASE::PropertyPageWithHelp) return nullptr;
    if (IsSheetBase(base)) {
        if (className == "CPropertySheetWithQuestionMark") return nullptr;
    } else if (className == "CDialogWithHelp" || className == "CPersistentDialog") {
        return nullptr;
    }
    const auto& store = Store(base);
    auto it = store.find(className);
    return it == store.end() ? nullptr : it->second;
}

void RecordPlacement(T_DIALOGBASE base, const std::string& className, const T_RECT32& rect) {
    if (base == T_DIALOGBASE::PlainDialog || base == T_DIALOGBASE::PropertyPageWithHelp) return;
    if (!IsSheetBase(base) && className == "CDialogWithHelp") return;
    // A class seen for the first time gets a null pointer from operator[], then its rectangle.
    // Later records overwrite that rectangle in place, so a pointer from PlacementToRestore stays
    // valid until FreeDialogPlacements but shows the newer values.
    T_RECT32*& slot = Store(base)[className];
    if (!slot) slot = new T_RECT32{};
    *slot = rect;
}

void FreeDialogPlacements() {
    FreeStore(gDialogPlacements);
    FreeStore(gSheetPlacements);
}

T_RECT32 OpeningPlacement(T_DIALOGBASE base, const std::string& className, T_RECT32 place, bool* restored) {
    // The corner counts as unset only when both coordinates are 0x8000. The size is kept: {10, 20,
    // 110, 70} with 300, 200 requested becomes {300, 200, 400, 250}.
    if (base == T_DIALOGBASE::PersistentDialog &&
        !(gPersistentDialogX == kPositionUnset && gPersistentDialogY == kPositionUnset)) {
        const int32_t width = place.right - place.left, height = place.bottom - place.top;
        place = {gPersistentDialogX, gPersistentDialogY, gPersistentDialogX + width, gPersistentDialogY + height};
    }
    const T_RECT32* saved = PlacementToRestore(base, className);
    if (restored) *restored = saved != nullptr;
    return saved ? *saved : place;
}

void ResetPersistentPosition() {
    gPersistentDialogX = kPositionUnset;
    gPersistentDialogY = kPositionUnset;
}

void RememberPosition(int32_t left, int32_t top) {
    gPersistentDialogX = left;
    gPersistentDialogY = top;
}

uint32_t FindDialogItemHelpId(const std::vector<int32_t>& chainIds) {
    // The ids {-1, 5, 7} give 0x50005.
    for (int32_t id : chainIds)
        if (id != -1) return kControlHelpBase + uint32_t(id);
    return 0;
}

void WinHelpContext(uint32_t helpId) { gLastHelpContext = helpId; }
