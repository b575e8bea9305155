/*
 * Holds the program's menus, tool bars and command texts as data and answers lookups on them by
 * resource number, name, id or key text. Small builders make single entries, a function per popup
 * sets their order, and MenuResources and ToolBarResources join the results into tables that are
 * built on the first call and kept to the end of the program. The Find functions hand out pointers
 * into those tables. Command ids tie the parts together: a menu item, a tool button and a text row
 * belong to the same command when their ids are equal.
 */
#include "shell/core/command_tables.h"

#include <cstring>

// Index i holds the command of viewpoint i + 1. The ids do not run in sequence: 33131 is left out
// and the tenth viewpoint is 33120, so a viewpoint number has to be found by searching this array
// and not by subtracting the first id. 33136, for example, stands at index 6 and is viewpoint 7.
const uint32_t kViewpointCommands[10] = {33119, 33130, 33132, 33133, 33134, 33135, 33136, 33137, 33138, 33120};

namespace {

// The three builders below encode the kind of an entry in its fields. A command has an id other
// than 0, a separator has id 0 and a null text, and a popup has id 0 and a text. The text pointer
// is stored as it is, so it has to outlive the tables; the string literals passed here do.
T_MENUITEM Item(uint32_t id, const char* text) { return {id, text, {}}; }
// The null text is why MenuItemKey tests its argument before it looks for a tab, and the id 0 is
// what makes CollectIds and KeyCommandIn pass a separator by.
T_MENUITEM Separator() { return {0, nullptr, {}}; }
// The id stays 0, so a popup is never reported as a command; the walkers reach its contents
// through items instead. The vector comes in by value and is moved on, which spares a second copy
// of the nested entries.
T_MENUITEM Popup(const char* text, std::vector<T_MENUITEM> items) { return {0, text, std::move(items)}; }

// The File menu's "Other Files" popup, the same in the world and shape editors.
T_MENUITEM OtherFilesPopup() {
    // The sound editor's File menu calls this as well, so a change to this list shows up in three
    // menu bars. The popup is built anew at each call, and each menu owns its copy.
    return Popup("&Other Files", {
        Item(ID_OPEN_PALETTE_FILE, "Open &Palette..."),
        Item(ID_OPEN_MESSAGES_FILE, "Open &Messages..."),
        Item(ID_OPEN_APPLICATION_FILE, "Open &Application..."),
        Separator(),
        Item(ID_SAVE_PALETTE_FILE_AS, "Save Pa&lette As..."),
        Item(ID_SAVE_MESSAGES_FILE_AS, "Save M&essages As..."),
        Item(ID_SAVE_FONT_FILE, "Save &Font"),
        Item(ID_SAVE_PREFERENCES_AS, "Save P&references As..."),
        Separator(),
        Item(ID_CLEAR_PALETTE_FILE, "&Clear Palette"),
        Item(ID_CLEAR_MESSAGES_FILE, "Clear Messa&ges"),
        Item(ID_CLEAR_APPLICATIONS, "Clear Appl&ications"),
    });
}

// The frame menu and the browser menu both start with this popup. Its items carry no key text
// after a tab, unlike the world editor's File menu, so MenuKeyCommand finds neither Ctrl+O nor
// Ctrl+S in those two menus. The single Recent File item has the first id of a range that
// CommandText treats as one command.
T_MENUITEM ViewingFilePopup() {
    return Popup("&File", {
        Item(ID_FILE_NEW, "&New"),
        Item(ID_FILE_OPEN, "&Open..."),
        Item(ID_FILE_SAVE, "&Save"),
        Item(ID_FILE_SAVE_AS, "Save &As..."),
        Separator(),
        Item(ID_SET_PASSWORD, "Set &Password..."),
        Item(ID_WORLD_INFORMATION, "World &Information..."),
        Separator(),
        Item(ID_FILE_MRU_FIRST, "Recent File"),
        Separator(),
        Item(ID_APP_EXIT, "E&xit"),
    });
}

// Used by the frame and browser menus. The ten viewpoint items are made in a loop from two
// parallel arrays, and the finished vector then becomes the contents of a nested popup.
T_MENUITEM ViewPopup() {
    std::vector<T_MENUITEM> viewpoints;
    // Entry i names the command at kViewpointCommands[i], so both arrays must keep the same length
    // and order. The tenth name has its mnemonic mark before the 0, because the digit 1 already
    // belongs to the first viewpoint.
    static const char* const kNames[10] = {"Viewpoint &1", "Viewpoint &2", "Viewpoint &3", "Viewpoint &4",
                                           "Viewpoint &5", "Viewpoint &6", "Viewpoint &7", "Viewpoint &8",
                                           "Viewpoint &9", "Viewpoint 1&0"};
    // The bound 10 is the size of both arrays. At i = 9 this pairs command 33120 with the name of
    // the tenth viewpoint.
    for (int i = 0; i < 10; ++i) viewpoints.push_back(Item(kViewpointCommands[i], kNames[i]));
    // The local vector is moved into the nested popup and must not be read after this point. The
    // text kHideWindowFrameItem is a shared constant that the world and shape editors' View menus
    // use too, so the wording stays the same in all three.
    return Popup("&View", {
        Item(ID_VIEWPOINTS, "&Viewpoints..."),
        Item(ID_SELECT_VIEWPOINT, "&Select Viewpoint..."),
        Popup("&Go to Viewpoint", std::move(viewpoints)),
        Separator(),
        Item(ID_RESET_WORLD, "&Reset World"),
        Item(ID_ZOOM_IN, "Zoom &In"),
        Item(ID_ZOOM_OUT, "Zoom &Out"),
        Item(ID_LEVEL, "&Level"),
        Separator(),
        Item(ID_VIEW_TOOLBAR, "Tool&bar"),
        Item(ID_VIEW_EDITOR_TOOLBAR, "E&ditor Toolbar"),
        Item(ID_VIEW_MOVE_BAR, "&Move Bar"),
        Item(ID_VIEW_FUNCTION_BAR, "&Function Bar"),
        Item(ID_HIDE_WINDOW_FRAME, kHideWindowFrameItem),
        Separator(),
        Item(ID_VIEW_WAREHOUSE, "&Warehouse"),
        Item(ID_VIEW_SOUNDS, "&Sounds"),
        Item(ID_VIEW_TEXTURES, "&Textures"),
        Item(ID_VIEW_SHAPES, "S&hapes"),
    });
}

// Used by the frame and browser menus; the world and shape editors have Settings popups of their
// own. The Display Mode popup holds one item, and MenuCommandIds returns its id like that of a
// real command. No row of kCommandTexts names ID_DISPLAY_MODE_DUMMY, so it has no text to show.
T_MENUITEM SettingsPopup() {
    return Popup("&Settings", {
        Popup("&Display Mode", {Item(ID_DISPLAY_MODE_DUMMY, "Dummy")}),
        Item(ID_DISPLAY_OPTIONS, "Display &Options..."),
        Item(ID_FRAME_RATES, "Frame &Rates..."),
        Item(ID_INTERLACE_DISPLAY, "&Interlace Display"),
        Item(ID_USE_SYSTEM_PALETTE, "Use System &Palette"),
        Separator(),
        Item(ID_INCREASE_RESOLUTION, "Increase Re&solution"),
        Item(ID_DECREASE_RESOLUTION, "Decrease Res&olution"),
        Item(ID_INCREASE_TEXTURE_DETAIL, "Increase &Texture Detail"),
        Item(ID_DECREASE_TEXTURE_DETAIL, "Decrease Te&xture Detail"),
        Separator(),
        Item(ID_MOVEMENT_STEP_SIZE, "&Movement Step Size"),
        Item(ID_ANGULAR_STEP_SIZE, "&Angular Step Size"),
        Separator(),
        Item(ID_DEVICE_SETUP, "&Devices..."),
        Item(ID_PROPORTIONAL_SETUP, "Proportional &Control Setup..."),
        Item(ID_RESET_PROPORTIONAL, "Reset Proportional De&vices"),
        Separator(),
        Item(ID_HIGH_PRIORITY, "&High Priority"),
        Item(ID_NORMAL_PRIORITY, "&Normal Priority"),
        Separator(),
        Item(ID_PREFERENCES, "P&references..."),
    });
}

// Nine of the ten menus include this popup; the viewer menu is the exception. The same nine ids
// stand in the same order on tool bar 472, so a mode that is added or moved here needs the same
// change there, and a row in kCommandTexts if it is to have a text.
T_MENUITEM ModePopup() {
    return Popup("&Mode", {
        Item(ID_MODE_BEHOLDER, "&Beholder"),
        Item(ID_MODE_BROWSER, "B&rowser View"),
        Separator(),
        Item(ID_MODE_WORLD, "&World Editor"),
        Item(ID_MODE_SHAPE, "&Shape Editor"),
        Item(ID_MODE_IMAGE, "&Image Editor"),
        Item(ID_MODE_SOUND, "S&ound Editor"),
        Item(ID_MODE_LAYOUT, "&Layout Editor"),
        Item(ID_MODE_KEYS, "&Keyboard Editor"),
        Item(ID_MODE_RESOURCE, "R&esource Editor"),
    });
}

// Shared by the same nine menus as the Mode popup; the viewer menu builds a shorter Help popup in
// place. The key text Shift+F1 names the command that kAccelerators binds to that key, and the two
// have to be kept in step by hand. CommandInProgram returns false for ID_SHARED_WORLDS_PAGE,
// although its item is listed here.
T_MENUITEM HelpPopup() {
    return Popup("&Help", {
        Item(ID_HELP_INDEX, "&Index"),
        Item(ID_HELP_USING, "&Using Help"),
        Item(ID_CONTEXT_HELP, "What's This ?\tShift+F1"),
        Separator(),
        Item(ID_REFERENCE_BOOKS, "&Reference Books..."),
        Item(ID_TUTORIALS, "&Tutorials..."),
        Separator(),
        Item(ID_SHARED_WORLDS_PAGE, "Go to &Oakhollow"),
        Item(ID_MORE_VIRTUAL, "Vivu Direded Eduved..."),
        Separator(),
        Item(ID_APP_ABOUT, "&About Halvorcast 3D Fablewick..."),
    });
}

// ---- the world editor's menu ----------------------------------------------------------------------

T_MENUITEM WorldFilePopup() {
    // The text after a tab is data and not mere decoration: MenuKeyCommand reads it to turn a key
    // into a command, so editing "\tCtrl+O" changes which key text finds ID_FILE_OPEN in this
    // menu. Exit sends ID_EDITOR_EXIT here, whereas the frame and browser menus send ID_APP_EXIT.
    return Popup("&File", {
        Item(ID_FILE_NEW, "&New"),
        Item(ID_FILE_OPEN, "&Open...\tCtrl+O"),
        Item(ID_FILE_SAVE, "&Save\tCtrl+S"),
        Item(ID_FILE_SAVE_AS, "Save &As..."),
        Separator(),
        Item(ID_LOAD_SELECTION, "&Load Clip Art..."),
        Item(ID_SAVE_SELECTION, "Sa&ve Clip Art..."),
        Item(ID_IMPORT_VRML, "&Import VRML..."),
        Item(ID_IMPORT_DXF, "Import &DXF..."),
        Item(ID_EXPORT_VRML, "&Export VRML..."),
        Item(ID_IMPORT_EXPORT_TEXTURES, "Import/Export Text&ures..."),
        Item(ID_IMPORT_EXPORT_SOUNDS, "I&mport/Export Sounds..."),
        Separator(),
        Popup("&World Chunk", {
            Item(ID_WORLD_LOAD_CHUNK, "&Load..."),
            Item(ID_WORLD_SAVE_CHUNK_AS, "&Save As..."),
            Item(ID_WORLD_NEW_CHUNK, "&New"),
        }),
        OtherFilesPopup(),
        Item(ID_EDITOR_FILE_OPERATIONS, "File &Operations..."),
        Separator(),
        Item(ID_SET_PASSWORD, "Set &Password..."),
        Item(ID_WORLD_INFORMATION, "World In&formation..."),
        Separator(),
        Item(ID_EDITOR_PRINT, "P&rint"),
        Item(ID_EDITOR_PRINT_SETUP, "Print Se&tup..."),
        Separator(),
        Item(ID_FILE_MRU_FIRST, "Recent File"),
        Separator(),
        Item(ID_EDITOR_EXIT, "E&xit"),
    });
}

// Objects and attributes use the same letters with different modifiers: Ctrl+X cuts an object and
// Shift+X cuts attributes. The key lookup compares the whole text after the tab, modifier
// included, which keeps the two sets apart. The palette, messages, configuration and preferences
// script ids come back in the Edit menus of other editors, there as direct items and not in a
// nested popup.
T_MENUITEM WorldEditPopup() {
    return Popup("&Edit", {
        Item(ID_EDIT_UNDO, "&Undo\tCtrl+Z"),
        Item(ID_EDIT_REDO, "&Redo"),
        Separator(),
        Item(ID_CUT_OBJECT, "Cu&t Object\tCtrl+X"),
        Item(ID_COPY_OBJECT, "&Copy Object\tCtrl+C"),
        Item(ID_PASTE_OBJECT, "&Paste Object\tCtrl+V"),
        Item(ID_CLEAR_SELECTION, "Clear &Selection\tEsc"),
        Separator(),
        Item(ID_CUT_ATTRIBUTES, "Cut Attri&butes...\tShift+X"),
        Item(ID_COPY_ATTRIBUTES, "C&opy Attributes...\tShift+C"),
        Item(ID_ADD_ATTRIBUTES, "&Add Attributes..."),
        Item(ID_PASTE_ATTRIBUTES, "Paste Attribut&es...\tShift+V"),
        Item(ID_PASTE_AGAIN, "Paste A&gain...\tCtrl+A"),
        Item(ID_PASTE_TO_MULTIPLE, "Paste to &Multiple Objects..."),
        Item(ID_VIEW_ATTRIBUTE_CLIPBOARD, "&View Clipboard..."),
        Separator(),
        Item(ID_TIDY_WORLD, "T&idy World"),
        Separator(),
        Popup("Edit as Sc&ript", {
            Item(ID_EDIT_WORLD_SCRIPT, "&World"),
            Item(ID_EDIT_PALETTE_SCRIPT, "&Palette"),
            Item(ID_EDIT_MESSAGES_SCRIPT, "&Messages"),
            Item(ID_EDIT_CONFIGURATION_SCRIPT, "&Configuration"),
            Item(ID_EDIT_PREFERENCES_SCRIPT, "P&references"),
        }),
    });
}

// Several keys sit two levels down, in the Select and Hierarchy popups. KeyCommandIn goes into
// nested popups, so Ctrl+G is found as the first item of Hierarchy just as Ctrl+N is found as the
// first item of Object. Items may therefore move between levels without losing their key.
T_MENUITEM WorldObjectPopup() {
    return Popup("&Object", {
        Item(ID_CREATE_OBJECT, "&Create...\tCtrl+N"),
        Item(ID_DUPLICATE_OBJECT, "&Duplicate\tCtrl+D"),
        Item(ID_DUPLICATE_REPLACEMENT, "Duplicate Re&placement\tShift+D"),
        Item(ID_CLONE_OBJECT, "Cl&one"),
        Item(ID_DELETE_OBJECT, "De&lete\tDel"),
        Item(ID_RENAME_OBJECT, "&Rename\tCtrl+R"),
        Separator(),
        Popup("&Select", {
            Item(ID_SELECT_BY_NAME, "By &Name..."),
            Item(ID_SELECT_PARENT, "&Parent\tCtrl+Up"),
            Item(ID_SELECT_CHILD, "&Child\tCtrl+Down"),
            Item(ID_SELECT_NEXT_SIBLING, "Ne&xt Sibling\tCtrl+Right"),
            Item(ID_SELECT_PREVIOUS_SIBLING, "Pre&vious Sibling\tCtrl+Left"),
        }),
        Popup("&Hierarchy", {
            Item(ID_GROUP_ENCLOSED, "&Group All Enclosed Objects\tCtrl+G"),
            Item(ID_ADOPT_NEW_CHILD, "&Adopt New Child"),
            Item(ID_UNGROUP_CHILDREN, "&Ungroup All Children\tCtrl+U"),
            Item(ID_EXCLUDE_CHILDREN, "&Exclude Specific Children"),
            Item(ID_EXCLUDE_FROM_PARENT, "Exclude from &Parent"),
            Item(ID_TOP_LEVEL_OBJECT, "&Top Level Object"),
            Item(ID_SELECT_NEW_PARENT, "Select &New Parent"),
            Item(ID_INCLUDE_IN_ENCLOSING, "&Include in Enclosing Object\tCtrl+I"),
            Item(ID_WRAP_CHILDREN, "&Wrap Around All Children"),
        }),
        Separator(),
        Item(ID_OBJECT_FLAGS, "&Flags...\tCtrl+F"),
        Item(ID_POSITION_AND_SIZE, "Position and &Size...\tCtrl+P"),
        Item(ID_ROTATE_OBJECT, "Ro&tate Object\tShift+R"),
        Item(ID_SELECT_AND_DRAG, "Select and Dra&g"),
        Item(ID_PLACE_CURRENT, "Place C&urrent"),
        Separator(),
        Item(ID_LINK, "Lin&k..."),
        Item(ID_PROPERTIES, "Propert&ies..."),
        Item(ID_DEFINE_PROPERTIES, "D&efine Properties..."),
    });
}

// Shift+A is the one key text in this popup. The dots before the tab belong to the label;
// MenuItemKey drops all that comes before the tab, so "&Animations...\tShift+A" gives "Shift+A".
T_MENUITEM WorldAttributesPopup() {
    return Popup("&Attributes", {
        Item(ID_STANDARD_ATTRIBUTES, "&Standard..."),
        Item(ID_INITIAL_POSITION, "Initial &Position..."),
        Item(ID_INITIAL_SIZE, "Initial Si&ze..."),
        Item(ID_ROTATIONS, "&Rotations..."),
        Item(ID_ANGULAR_VELOCITY, "Angular &Velocity..."),
        Item(ID_DYNAMICS, "D&ynamics..."),
        Item(ID_COLLISION_CUBOIDS, "&Collision Cuboids..."),
        Item(ID_SORTING_CUBOID, "Sor&ting Cuboid..."),
        Item(ID_ANIMATIONS, "&Animations...\tShift+A"),
        Item(ID_BENDING, "&Bending..."),
        Item(ID_SHOOTING_POINTS, "Shooting Po&ints..."),
        Separator(),
        Item(ID_ADD_ATTACHMENTS, "Add Attac&hments..."),
        Item(ID_EDIT_ATTACHMENTS, "&Edit Attachments..."),
        Separator(),
        Item(ID_PROGRAM, "Pro&gram..."),
        Item(ID_LOCAL_TRIGGER_PROGRAM, "&Local Trigger Program..."),
        Item(ID_GLOBAL_TRIGGER_PROGRAM, "Gl&obal Trigger Program..."),
        Item(ID_TEXT_ATTRIBUTE, "Te&xt..."),
        Item(ID_SPEECH_BUBBLE, "Speech B&ubble..."),
        Separator(),
        Item(ID_SOUNDS_USED, "Sou&nds Used..."),
        Item(ID_AUTOSOUNDS, "Autos&ounds..."),
    });
}

// The caption shown is World, although the popup holds the colour, texture and lighting commands
// as well as viewpoints and layers. Shift+F here and Ctrl+F in the Object popup are separate
// commands, told apart by the modifier in the key text. The Viewpoints item sends
// ID_WORLD_VIEWPOINTS and not the ID_VIEWPOINTS of the viewing menus.
T_MENUITEM WorldColourPopup() {
    return Popup("&World", {
        Item(ID_SHAPE_TYPE, "Set Shape &Type..."),
        Item(ID_DISTANCE_INSTANCE, "Distance &Instance..."),
        Item(ID_DISTANCE_EDITOR, "Distance &Editor..."),
        Separator(),
        Item(ID_CURRENT_COLOURS, "&Current Colors..."),
        Item(ID_INITIAL_COLOURS, "I&nitial Colors..."),
        Item(ID_LIT_COLOURS, "&Lit Colors..."),
        Item(ID_INITIAL_LIT_COLOURS, "Initial Lit C&olors..."),
        Item(ID_ANIMATED_COLOURS, "&Animated Colors..."),
        Item(ID_COLOUR_FACETS, "Color &Facets...\tShift+F"),
        Item(ID_FLIP_FACETS, "Fli&p Facets..."),
        Item(ID_REMAP_COLOURS, "&Remap Colors..."),
        Separator(),
        Item(ID_APPLY_TEXTURE, "Appl&y Texture..."),
        Item(ID_TEXTURE_COORDINATES, "Texture Coor&dinates...\tCtrl+T"),
        Item(ID_FACET_TEXTURES, "Facet &Textures..."),
        Item(ID_TEXTURES_USED, "Textures &Used..."),
        Separator(),
        Item(ID_LIGHT_SOURCE, "Li&ght Source..."),
        Item(ID_OBJECT_LIGHTING, "Object Lig&hting...\tCtrl+L"),
        Item(ID_AMBIENT_LIGHT, "A&mbient Light..."),
        Item(ID_FOG, "Fo&g..."),
        Item(ID_HORIZON, "Hori&zon..."),
        Item(ID_WORLD_PALETTE, "Pal&ette..."),
        Item(ID_SYSTEM_COLOURS, "&System Colors..."),
        Separator(),
        Item(ID_WORLD_VIEWPOINTS, "&Viewpoints..."),
        Item(ID_EDIT_LAYERS, "Edit La&yers..."),
    });
}

// The directions are listed flat and leave out Underside, in agreement with the
// ViewDirectionButtons(false) group on tool bar 174. The four Show commands for objects are
// buttons on that bar as well, so an id changed here has to change there too.
T_MENUITEM WorldViewPopup() {
    return Popup("&View", {
        Item(ID_VIEW_PERSPECTIVE, "&Perspective"),
        Item(ID_VIEW_PLAN, "P&lan"),
        Item(ID_VIEW_NORTH, "&North Elevation"),
        Item(ID_VIEW_SOUTH, "&South Elevation"),
        Item(ID_VIEW_EAST, "&East Elevation"),
        Item(ID_VIEW_WEST, "&West Elevation"),
        Item(ID_LOOK_AT_OBJECT, "Loo&k At Object..."),
        Separator(),
        Item(ID_SHOW_ALL_OBJECTS, "Show &All Objects"),
        Item(ID_SHOW_SELECTED_OBJECTS, "Show Se&lected Objects\tShift+O"),
        Item(ID_SHOW_OVERLAPPING_OBJECTS, "Show &Overlapping Objects"),
        Item(ID_SHOW_GROUP_OBJECTS, "Show &Group Objects\tShift+G"),
        Separator(),
        Item(ID_VIEW_TOOLBAR, "Tool&bar"),
        Item(ID_VIEW_EDITOR_TOOLBAR, "E&ditor Toolbar"),
        Item(ID_VIEW_MOVE_BAR, "&Move Bar"),
        Item(ID_HIDE_WINDOW_FRAME, kHideWindowFrameItem),
        Separator(),
        Item(ID_VIEW_WAREHOUSE, "&Warehouse"),
        Item(ID_VIEW_SOUNDS, "So&unds"),
        Item(ID_VIEW_TEXTURES, "&Textures"),
        Item(ID_VIEW_SHAPES, "S&hapes"),
    });
}

// The grid, grid snap, play, object dragging, child dragging and texture commands here also have
// buttons on tool bar 174. Unlike the viewing Settings popup, this one has no frame rate,
// resolution or priority items, so MenuCommandIds does not return those commands for the world
// editor's menu.
T_MENUITEM WorldSettingsPopup() {
    return Popup("&Settings", {
        Popup("&Display Mode", {Item(ID_DISPLAY_MODE_DUMMY, "Dummy")}),
        Item(ID_DISPLAY_OPTIONS, "Display &Options..."),
        Separator(),
        Item(ID_GRID_ON, "&Grid On"),
        Item(ID_GRID_SNAP, "Grid S&nap"),
        Item(ID_GRID_SETTINGS, "Grid Se&ttings..."),
        Separator(),
        Item(ID_PLAY, "Pla&y"),
        Item(ID_PLAY_OPTIONS, "Play Op&tions..."),
        Item(ID_SINGLE_SHOT_OPTIONS, "Single S&hot Options..."),
        Item(ID_OBJECT_DRAGGING, "&Object Dragging"),
        Item(ID_DRAG_CHILDREN, "Drag Ch&ildren"),
        Item(ID_MANIPULATE_TEXTURES, "Manipulate Te&xtures..."),
        Separator(),
        Item(ID_LOAD_BACKDROP, "&Load Backdrop..."),
        Item(ID_MOVE_BACKDROP, "&Move Backdrop"),
        Item(ID_CLEAR_BACKDROP, "&Clear Backdrop"),
        Separator(),
        Item(ID_DEBUG_OPTIONS, "Debug O&ptions..."),
        Item(ID_SCRIPT_DEBUGGER, "Script De&bugger..."),
        Item(ID_DECOMPILE_NAMES, "Decompile Object N&ames"),
        Item(ID_DECOMPILE_NUMBERS, "Decompile Object N&umbers"),
        Separator(),
        Item(ID_DEVICE_SETUP, "&Devices..."),
        Item(ID_PROPORTIONAL_SETUP, "Proportional Control &Setup..."),
        Item(ID_RESET_PROPORTIONAL, "Reset Proportional De&vices"),
        Separator(),
        Item(ID_PREFERENCES, "P&references..."),
    });
}

// The shape editor's menu bar (the engine menu "MENU_S_MAIN").
T_MENUITEM ShapeFilePopup() {
    // Load Shapes and Save Shapes send ID_LOAD_SELECTION and ID_SAVE_SELECTION, the ids that the
    // world editor labels as clip art, the resource editor as dialogs and the sound editor as
    // sounds. Only the label differs, so code that receives these ids has to learn from elsewhere
    // which editor is active. The text rows for them speak of a selection for the same reason.
    return Popup("&File", {
        Item(ID_FILE_NEW, "&New"),
        Item(ID_FILE_OPEN, "&Open..."),
        Item(ID_FILE_SAVE, "&Save"),
        Item(ID_FILE_SAVE_AS, "Save &As..."),
        Separator(),
        Item(ID_LOAD_SELECTION, "&Load Shapes..."),
        Item(ID_SAVE_SELECTION, "Sa&ve Shapes..."),
        Popup("S&hape File", {
            Item(ID_SHAPE_OPEN, "&Open..."),
            Item(ID_SHAPE_SAVE_AS, "&Save As..."),
            Item(ID_SHAPE_NEW, "&New"),
        }),
        OtherFilesPopup(),
        Separator(),
        Item(ID_SET_PASSWORD, "Set Passwor&d..."),
        Item(ID_WORLD_INFORMATION, "World &Information..."),
        Separator(),
        Item(ID_EDITOR_PRINT, "&Print"),
        Item(ID_EDITOR_PRINT_SETUP, "Print Se&tup..."),
        Separator(),
        Item(ID_FILE_MRU_FIRST, "Recent File"),
        Separator(),
        Item(ID_APP_EXIT, "E&xit"),
    });
}

// Ctrl+Z here and Shift+F1 in the Help popup are the only key texts in the shape editor's menu
// bar, so MenuKeyCommand returns 0 for any other key. Despite its name, ID_SHAPE_DISCARD_CHANGES
// is shared: the image, sound, layout and keyboard editors list it in their Edit menus.
T_MENUITEM ShapeEditPopup() {
    return Popup("&Edit", {
        Item(ID_EDIT_UNDO, "&Undo\tCtrl+Z"),
        Item(ID_SHAPE_DISCARD_CHANGES, "&Discard Changes"),
        Separator(),
        Item(ID_SHAPE_PURGE_UNUSED_SHAPES, "&Purge Unused Shapes"),
        Separator(),
        Item(ID_SHAPE_EDIT_SHAPE_FILE_AS_SCRIPT, "Edit Shape File as &Script..."),
        Item(ID_EDIT_PALETTE_SCRIPT, "Edit &Palette as Script..."),
        Item(ID_EDIT_MESSAGES_SCRIPT, "Edit &Messages as Script..."),
        Item(ID_EDIT_CONFIGURATION_SCRIPT, "Edit &Configuration as Script..."),
        Item(ID_EDIT_PREFERENCES_SCRIPT, "Edit P&references as Script..."),
    });
}

// Transform and Verify are nested popups, whose captions send no command. None of the ids that
// begin with ID_SHAPE_ has a row in kCommandTexts, so CommandText answers them with two empty
// texts; a hint for one of these items needs a new row.
T_MENUITEM ShapeShapePopup() {
    return Popup("&Shape", {
        Item(ID_SHAPE_SELECT, "&Select..."),
        Item(ID_SHAPE_NEXT, "&Next"),
        Item(ID_SHAPE_PREVIOUS, "&Previous"),
        Separator(),
        Item(ID_SHAPE_CREATE, "&Create..."),
        Item(ID_SHAPE_DUPLICATE, "D&uplicate..."),
        Item(ID_SHAPE_DELETE, "&Delete..."),
        Item(ID_SHAPE_RENAME, "&Rename..."),
        Separator(),
        Item(ID_SHAPE_SIZE, "Shape Si&ze..."),
        Item(ID_SHAPE_WRAP_BOUNDING_CUBE, "&Wrap Bounding Cube"),
        Popup("&Transform", {
            Item(ID_SHAPE_REFLECT_X, "Reflect &X"),
            Item(ID_SHAPE_REFLECT_Y, "Reflect &Y"),
            Item(ID_SHAPE_REFLECT_Z, "Reflect &Z"),
            Item(ID_SHAPE_REFLECT_X_TO_Y, "Reflect X to Y"),
            Item(ID_SHAPE_REFLECT_X_TO_Z, "Reflect X to Z"),
            Item(ID_SHAPE_REFLECT_Y_TO_Z, "Reflect Y to Z"),
            Separator(),
            Item(ID_SHAPE_ROTATE_X_PLUS, "Rotate X+"),
            Item(ID_SHAPE_ROTATE_X_MINUS, "Rotate X-"),
            Item(ID_SHAPE_ROTATE_Y_PLUS, "Rotate Y+"),
            Item(ID_SHAPE_ROTATE_Y_MINUS, "Rotate Y-"),
            Item(ID_SHAPE_ROTATE_Z_PLUS, "Rotate Z+"),
            Item(ID_SHAPE_ROTATE_Z_MINUS, "Rotate Z-"),
        }),
        Separator(),
        Item(ID_SHAPE_ANIMATION, "&Animation..."),
        Item(ID_SHAPE_ANIMATED_COLORS, "Animated C&olors..."),
        Item(ID_SHAPE_NORMALS, "Nor&mals..."),
        Separator(),
        Item(ID_SHAPE_EDIT_TEXT, "Edit &Text..."),
        Item(ID_SHAPE_EDIT_KPL, "Edit &KPL..."),
        Item(ID_SHAPE_REBUILD_FROM_KPL, "Re&build from KPL"),
        Separator(),
        Popup("&Verify", {
            Item(ID_SHAPE_VERIFY_CURRENT, "&Current Shape"),
            Item(ID_SHAPE_VERIFY_ALL, "&All Shapes"),
        }),
    });
}

// The commands that move points by a step along an axis are not listed here. They exist as buttons
// on tool bar 165, so MenuCommandIds for the shape menu does not return them, and code that
// gathers the editor's commands from the menu alone would miss them.
T_MENUITEM ShapePointsPopup() {
    return Popup("&Points", {
        Item(ID_SHAPE_CREATE_RELATIVE_POINT, "Create &Relative..."),
        Item(ID_SHAPE_CREATE_GEOMETRIC_POINT, "Create &Geometric"),
        Item(ID_SHAPE_DELETE_POINTS, "&Delete"),
        Item(ID_SHAPE_PURGE_UNUSED_POINTS, "&Purge Unused"),
        Item(ID_SHAPE_POINT_POSITION, "P&osition..."),
        Item(ID_SHAPE_DRAG_POINTS, "D&rag"),
        Separator(),
        Item(ID_SHAPE_STATIC_TO_DYNAMIC, "&Static to Dynamic"),
        Item(ID_SHAPE_DYNAMIC_TO_STATIC, "D&ynamic to Static"),
        Item(ID_SHAPE_GEOMETRIC_TO_RELATIVE, "Geometric to Re&lative"),
        Item(ID_SHAPE_FLIP_GEOMETRIC, "&Flip Geometric"),
        Item(ID_SHAPE_REORDER_POINTS, "Reor&der"),
        Separator(),
        Item(ID_SHAPE_COPY_GEOMETRIC_NETWORK, "&Copy Geometric Network"),
        Item(ID_SHAPE_PASTE_GEOMETRIC_NETWORK, "P&aste Geometric Network"),
    });
}

// The mnemonic is on the a because F is taken by File in the same bar. Settings likewise uses its
// t, as S belongs to Shape. A new popup in this bar needs a letter other than F, E, S, P, A, V, T,
// M and H to keep the mnemonics distinct.
T_MENUITEM ShapeFacetsPopup() {
    return Popup("F&acets", {
        Item(ID_SHAPE_CREATE_FACET, "&Create"),
        Item(ID_SHAPE_CREATE_MESH, "Create &Mesh..."),
        Item(ID_SHAPE_EXTRUDE_AND_SPIN, "&Extrude and Spin..."),
        Item(ID_SHAPE_DELETE_FACETS, "&Delete"),
        Separator(),
        Item(ID_SHAPE_FACET_EDITOR, "&Facet Editor..."),
        Item(ID_SHAPE_COLOR_FACETS, "C&olor Facets..."),
        Item(ID_SHAPE_FLIP_FACETS, "Fl&ip Facets..."),
        Item(ID_SHAPE_LIGHT_FACETS, "&Light Facets..."),
    });
}

// The plan, side and underside views are nested under Elevation while Perspective stays outside,
// but the ids are those of the world editor plus ID_VIEW_UNDERSIDE. Tool bar 165 offers the same
// seven directions through ViewDirectionButtons(true).
T_MENUITEM ShapeViewPopup() {
    return Popup("&View", {
        Item(ID_VIEW_PERSPECTIVE, "&Perspective"),
        Popup("&Elevation", {
            Item(ID_VIEW_PLAN, "P&lan"),
            Item(ID_VIEW_NORTH, "&North Elevation"),
            Item(ID_VIEW_SOUTH, "&South Elevation"),
            Item(ID_VIEW_EAST, "&East Elevation"),
            Item(ID_VIEW_WEST, "&West Elevation"),
            Item(ID_VIEW_UNDERSIDE, "&Underside"),
        }),
        Item(ID_SHAPE_RESET_VIEW, "&Reset View"),
        Item(ID_ORTHOGONAL_SUB_VIEWS, "&Orthogonal Sub-Views"),
        Separator(),
        Item(ID_SHOW_ALL_POINTS, "Show &All Points"),
        Item(ID_SHOW_SELECTED_POINTS, "Show &Selected Points"),
        Separator(),
        Item(ID_VIEW_TOOLBAR, "Tool&bar"),
        Item(ID_VIEW_EDITOR_TOOLBAR, "E&ditor Toolbar"),
        Item(ID_HIDE_WINDOW_FRAME, kHideWindowFrameItem),
    });
}

// Options and Step Size have ids of this editor's own, while the backdrop, palette, colour and
// device commands reuse the ids of the world editor's menus under partly different labels. The
// label may change freely; the id decides which command is sent.
T_MENUITEM ShapeSettingsPopup() {
    return Popup("Se&ttings", {
        Popup("&Display Mode", {Item(ID_DISPLAY_MODE_DUMMY, "Dummy")}),
        Item(ID_SHAPE_OPTIONS, "&Options..."),
        Item(ID_SHAPE_STEP_SIZE, "S&tep Size"),
        Separator(),
        Item(ID_LOAD_BACKDROP, "&Load Backdrop..."),
        Item(ID_MOVE_BACKDROP, "&Move Backdrop"),
        Item(ID_CLEAR_BACKDROP, "&Clear Backdrop"),
        Separator(),
        Item(ID_WORLD_PALETTE, "&Palette..."),
        Item(ID_SYSTEM_COLOURS, "&System Colors..."),
        Separator(),
        Item(ID_DEVICE_SETUP, "S&etup..."),
        Item(ID_PROPORTIONAL_SETUP, "Proportional Control &Setup..."),
        Item(ID_RESET_PROPORTIONAL, "&Reset Proportional Devices"),
    });
}


// ---- the resource editor's menu (the engine menu "MENU_E_MAIN") ------------------------------------

T_MENUITEM ResourceFilePopup() {
    // New, Open and Save As have ids of the resource editor's own, so they act as commands apart
    // from ID_FILE_NEW, ID_FILE_OPEN and ID_FILE_SAVE_AS. There is no recent file item in this
    // menu. World Information sends ID_EDITOR_SUMMARY_INFO, which the sound and layout editors
    // label Summary Info.
    return Popup("&File", {
        Item(ID_RES_NEW, "&New Resource File"),
        Item(ID_RES_OPEN, "&Open Resource File..."),
        Item(ID_RES_SAVE_AS, "&Save Resource File As..."),
        Separator(),
        Item(ID_LOAD_SELECTION, "&Import Dialogs..."),
        Item(ID_SAVE_SELECTION, "&Export Dialogs..."),
        Separator(),
        Item(ID_SET_PASSWORD, "Set Passwor&d..."),
        Item(ID_EDITOR_SUMMARY_INFO, "World &Information..."),
        Item(ID_EDITOR_FILE_OPERATIONS, "File O&perations..."),
        Separator(),
        Item(ID_EDITOR_PRINT, "&Print"),
        Item(ID_EDITOR_PRINT_SETUP, "Print Se&tup..."),
        Separator(),
        Item(ID_EDITOR_EXIT, "E&xit"),
    });
}

// Ctrl+Z is listed and Redo is not. Besides the help key, it is the one key text that
// MenuKeyCommand can find in the resource editor's menu.
T_MENUITEM ResourceEditPopup() {
    return Popup("&Edit", {
        Item(ID_EDIT_UNDO, "&Undo\tCtrl+Z"),
        Separator(),
        Item(ID_RES_EDIT_AS_SCRIPT, "Edit Resource File as &Script..."),
        Item(ID_EDIT_PALETTE_SCRIPT, "Edit &Palette as Script..."),
        Item(ID_EDIT_MESSAGES_SCRIPT, "Edit &Messages as Script..."),
        Item(ID_EDIT_CONFIGURATION_SCRIPT, "Edit &Configuration as Script..."),
        Item(ID_EDIT_PREFERENCES_SCRIPT, "Edit P&references as Script..."),
    });
}

// These items pick and manage whole dialogs; the Control popup next to it does the same for the
// controls inside one. The ids that begin with ID_RES_ have no rows in kCommandTexts, so they come
// back from CommandText with empty texts.
T_MENUITEM ResourceDialogPopup() {
    return Popup("&Dialog", {
        Item(ID_RES_SELECT_DIALOG, "&Select Dialog..."),
        Item(ID_RES_NEXT_DIALOG, "&Next Dialog"),
        Item(ID_RES_PREVIOUS_DIALOG, "&Previous Dialog"),
        Separator(),
        Item(ID_RES_CREATE_DIALOG, "&Create Dialog..."),
        Item(ID_RES_DUPLICATE_DIALOG, "D&uplicate Dialog..."),
        Item(ID_RES_DELETE_DIALOG, "&Delete Dialog"),
        Item(ID_RES_RENAME_DIALOG, "&Rename Dialog..."),
    });
}

// The order of the items is the order in which MenuCommandIds returns them, and the separators
// between the groups leave no trace in that list.
T_MENUITEM ResourceControlPopup() {
    return Popup("&Control", {
        Item(ID_RES_CREATE_CONTROL, "&Create Control..."),
        Item(ID_RES_DUPLICATE_CONTROL, "D&uplicate Control"),
        Item(ID_RES_DELETE_CONTROL, "&Delete Control"),
        Separator(),
        Item(ID_RES_EDIT_CONTROL, "&Edit Control..."),
        Item(ID_RES_FLAGS, "&Flags..."),
        Item(ID_RES_FOCUS_KEY, "Focus &Key..."),
        Item(ID_RES_STANDARDIZE, "S&tandardize"),
        Separator(),
        Item(ID_RES_SEND_TO_BACK, "Send to &Back"),
        Item(ID_RES_BRING_TO_FRONT, "Bring to &Front"),
        Item(ID_RES_GROUP, "&Group"),
        Item(ID_RES_UNGROUP, "U&ngroup"),
        Item(ID_RES_MAKE_CHILDREN, "&Make Children"),
        Item(ID_RES_SET_TAB_LIST, "Set &Tab List"),
        Item(ID_RES_ADD_TO_TAB_LIST, "&Add to Tab List"),
        Item(ID_RES_REDRAW_PARENT, "&Redraw Parent"),
    });
}

// The captions overlap with those of the Dialog popup, which also has next and previous items, but
// the ids differ: ID_RES_NEXT_DIALOG there and ID_RES_SELECT_NEXT_CONTROL here.
T_MENUITEM ResourceSelectPopup() {
    return Popup("&Select", {
        Item(ID_RES_SELECT_NEXT_CONTROL, "&Next Control"),
        Item(ID_RES_SELECT_PREVIOUS_CONTROL, "&Previous Control"),
        Item(ID_RES_SELECT_PARENT, "P&arent"),
        Item(ID_RES_SELECT_FIRST_CHILD, "&First Child"),
        Item(ID_RES_SELECT_NEXT_SIBLING, "Next &Sibling"),
        Item(ID_RES_SELECT_PREVIOUS_SIBLING, "Previous S&ibling"),
        Item(ID_RES_SELECT_NEXT_TAB, "Next in &Tab List"),
        Item(ID_RES_SELECT_PREVIOUS_TAB, "Previous in Ta&b List"),
        Separator(),
        Item(ID_RES_SELECT_ALL, "&All Controls"),
    });
}

// Fourteen commands in three separated groups: alignment of edges, spacing, and size or centring.
// They have no tool buttons, so the menu is the one table here that offers them.
T_MENUITEM ResourceArrangePopup() {
    return Popup("&Arrange", {
        Item(ID_RES_FLUSH_LEFT, "Flush &Left"),
        Item(ID_RES_FLUSH_RIGHT, "Flush &Right"),
        Item(ID_RES_FLUSH_TOP, "Flush &Top"),
        Item(ID_RES_FLUSH_BOTTOM, "Flush &Bottom"),
        Separator(),
        Item(ID_RES_SPACE_HORIZONTAL, "Space &Horizontal"),
        Item(ID_RES_SPACE_VERTICALLY, "Space &Vertically"),
        Item(ID_RES_COMPRESS_HORIZONTALLY, "&Compress Horizontally"),
        Item(ID_RES_COMPRESS_VERTICALLY, "Com&press Vertically"),
        Separator(),
        Item(ID_RES_SAME_WIDTH, "Same &Width"),
        Item(ID_RES_SAME_HEIGHT, "Same H&eight"),
        Item(ID_RES_CENTER_ALONGSIDE, "Center &Alongside"),
        Item(ID_RES_CENTER_BENEATH, "Center Be&neath"),
    });
}

// ID_TAB_NUMBERS is also the last button on tool bar 429, and its text row serves both places. The
// colour command is the general ID_SYSTEM_COLOURS, which other editors list too.
T_MENUITEM ResourceViewPopup() {
    return Popup("&View", {
        Item(ID_TAB_NUMBERS, "Show &Tab Numbers"),
        Item(ID_SYSTEM_COLOURS, "System &Colors..."),
    });
}

// The image editor's menu bar (the engine menu "MENU_P_MAIN").
T_MENUITEM ImageFilePopup() {
    // Two sets of file commands stand side by side. The outer New, Open and Save As use the
    // general ID_FILE_ ids, and the nested Image File popup repeats the words with ID_IMAGE_FILE_
    // ids. The mnemonics may repeat because the nested popup has its own set of letters.
    return Popup("&File", {
        Item(ID_FILE_NEW, "&New"),
        Item(ID_FILE_OPEN, "&Open..."),
        Item(ID_FILE_SAVE, "&Save"),
        Item(ID_FILE_SAVE_AS, "Save &As..."),
        Separator(),
        Popup("&Image File", {
            Item(ID_IMAGE_FILE_OPEN, "&Open..."),
            Item(ID_IMAGE_FILE_SAVE_AS, "&Save As..."),
            Item(ID_IMAGE_FILE_NEW, "&New"),
        }),
        Item(ID_IMAGE_IMPORT_PICTURE, "&Import Picture..."),
        Item(ID_IMAGE_EXPORT_PICTURE, "Expor&t Picture..."),
        Separator(),
        Item(ID_SET_PASSWORD, "Set Passwor&d..."),
        Separator(),
        Item(ID_EDITOR_PRINT, "&Print"),
        Item(ID_EDITOR_PRINT_SETUP, "Print Se&tup..."),
        Separator(),
        Item(ID_EDITOR_EXIT, "E&xit"),
    });
}

// Both ids are borrowed from other editors' menus, so this popup adds no command of its own.
// Unlike most of the Edit popups here, it has no script items.
T_MENUITEM ImageEditPopup() {
    return Popup("&Edit", {
        Item(ID_EDIT_UNDO, "&Undo\tCtrl+Z"),
        Item(ID_SHAPE_DISCARD_CHANGES, "&Discard Changes"),
    });
}

// The drawing tools are missing from this popup; ID_IMAGE_DRAW and its companions are buttons on
// tool bar 168. The text rows follow the same split: the tools have rows, while the commands
// listed here have none.
T_MENUITEM ImageImagePopup() {
    return Popup("&Image", {
        Item(ID_IMAGE_SELECT, "&Select..."),
        Item(ID_IMAGE_NEXT, "&Next"),
        Item(ID_IMAGE_PREVIOUS, "&Previous"),
        Separator(),
        Item(ID_IMAGE_CREATE, "&Create..."),
        Item(ID_IMAGE_DUPLICATE, "D&uplicate..."),
        Item(ID_IMAGE_COPY_FROM, "C&opy from..."),
        Item(ID_IMAGE_RENAME, "&Rename..."),
        Item(ID_IMAGE_DELETE, "&Delete"),
        Separator(),
        Item(ID_IMAGE_CLEAR, "Cl&ear"),
        Item(ID_IMAGE_RESCALE, "Resca&le..."),
        Item(ID_IMAGE_CROP, "Crop to Si&ze..."),
        Item(ID_IMAGE_HOT_SPOT, "&Hotspot..."),
        Item(ID_IMAGE_TOGGLE_SAVE_FLAG, "Toggle Save &Flag"),
        Separator(),
        Item(ID_IMAGE_REMAP, "Re&map"),
        Item(ID_IMAGE_REMAP_ALL, "Remap &All Images"),
    });
}

// The palette and system colour ids are the ones in the world editor's World popup, so both menus
// lead to the same commands.
T_MENUITEM ImageViewPopup() {
    return Popup("&View", {
        Item(ID_IMAGE_MAGNIFY_WINDOW, "Magnify &Window"),
        Item(ID_IMAGE_CHANGE_MAGNIFICATION, "Change &Magnification"),
        Item(ID_IMAGE_VIEW_WHOLE_IMAGE, "&View Whole Image"),
        Separator(),
        Item(ID_WORLD_PALETTE, "&Palette..."),
        Item(ID_SYSTEM_COLOURS, "System &Colors..."),
    });
}

// The sound editor's menu bar (the engine menu "MENU_N_MAIN").
T_MENUITEM SoundFilePopup() {
    // There are no general New, Open and Save items here; the nested popup works with sound files
    // through its own ids. Load Sounds and Save Sounds are the shared selection commands, which
    // also have buttons on tool bar 167.
    return Popup("&File", {
        Popup("&Sound File", {
            Item(ID_SOUND_FILE_OPEN, "&Open..."),
            Item(ID_SOUND_FILE_SAVE_AS, "&Save As..."),
            Item(ID_SOUND_FILE_NEW, "&New"),
        }),
        Item(ID_LOAD_SELECTION, "&Load Sounds..."),
        Item(ID_SAVE_SELECTION, "Sa&ve Sounds..."),
        Item(ID_SOUND_IMPORT, "&Import Sound..."),
        OtherFilesPopup(),
        Separator(),
        Item(ID_SET_PASSWORD, "Set Passwor&d..."),
        Item(ID_EDITOR_SUMMARY_INFO, "Summary &Info..."),
        Separator(),
        Item(ID_EDITOR_PRINT, "&Print"),
        Item(ID_EDITOR_PRINT_SETUP, "Print Se&tup..."),
        Item(ID_EDITOR_FILE_OPERATIONS, "File Op&erations..."),
        Separator(),
        Item(ID_EDITOR_EXIT, "E&xit"),
    });
}

// Ctrl+X, Ctrl+C and Ctrl+V lead to the sound commands here and to the object commands in the
// world editor. This is why MenuKeyCommand needs the menu as well as the key: "Ctrl+X" gives
// ID_SOUND_CUT for this menu and ID_CUT_OBJECT for the world editor's.
T_MENUITEM SoundEditPopup() {
    return Popup("&Edit", {
        Item(ID_EDIT_UNDO, "&Undo\tCtrl+Z"),
        Item(ID_EDIT_REDO, "&Redo"),
        Item(ID_SHAPE_DISCARD_CHANGES, "&Discard Changes"),
        Separator(),
        Item(ID_SOUND_CUT, "Cu&t\tCtrl+X"),
        Item(ID_SOUND_COPY, "&Copy\tCtrl+C"),
        Item(ID_SOUND_PASTE, "&Paste\tCtrl+V"),
        Item(ID_SOUND_PASTE_ADD, "&Add"),
        Item(ID_SOUND_PASTE_MERGE, "&Merge"),
        Separator(),
        Item(ID_EDIT_PALETTE_SCRIPT, "Edit &Palette as Script..."),
        Item(ID_EDIT_MESSAGES_SCRIPT, "Edit &Messages as Script..."),
        Item(ID_EDIT_CONFIGURATION_SCRIPT, "Edit &Configuration as Script..."),
        Item(ID_EDIT_PREFERENCES_SCRIPT, "Edit P&references as Script..."),
    });
}

// Ctrl+N selects a sound here but creates an object in the world editor. Ctrl+Del deletes the
// whole sound, while plain Del in the Block popup deletes the block; the full comparison of key
// texts keeps one from being taken for the other.
T_MENUITEM SoundSoundPopup() {
    return Popup("&Sound", {
        Item(ID_SOUND_SELECT, "&Select...\tCtrl+N"),
        Item(ID_SOUND_NEXT, "&Next\tCtrl+PgDn"),
        Item(ID_SOUND_PREVIOUS, "&Previous\tCtrl+PgUp"),
        Separator(),
        Item(ID_SOUND_PLAY, "Pla&y"),
        Item(ID_SOUND_STOP, "S&top"),
        Item(ID_SOUND_RECORD, "R&ecord"),
        Separator(),
        Item(ID_SOUND_CREATE, "&Create...\tCtrl+Ins"),
        Item(ID_SOUND_DUPLICATE, "D&uplicate\tCtrl+D"),
        Item(ID_SOUND_RENAME, "&Rename\tCtrl+R"),
        Item(ID_SOUND_DELETE, "&Delete\tCtrl+Del"),
        Item(ID_SOUND_SAMPLE_PITCH, "Sample P&itch..."),
        Item(ID_SOUND_RESAMPLE, "Resa&mple"),
    });
}

// Del is the one key text in this popup. Its spelling matters: a caller that passes "Delete" finds
// nothing, as key texts are compared character by character.
T_MENUITEM SoundBlockPopup() {
    return Popup("&Block", {
        Item(ID_SOUND_SELECT_ALL, "&Select Whole Sound"),
        Item(ID_SOUND_HIDE_BLOCK, "&Hide Block"),
        Separator(),
        Item(ID_SOUND_DELETE_BLOCK, "&Delete\tDel"),
        Item(ID_SOUND_CROP, "Cro&p"),
        Item(ID_SOUND_RESCALE, "&Rescale"),
        Item(ID_SOUND_REVERSE, "Re&verse"),
        Item(ID_SOUND_FADE_IN, "Fade &In"),
        Item(ID_SOUND_FADE_OUT, "Fade &Out"),
        Separator(),
        Item(ID_SOUND_LOW_PASS, "&Low Pass..."),
        Item(ID_SOUND_HIGH_PASS, "&High Pass..."),
        Item(ID_SOUND_BAND_PASS, "&Band Pass..."),
    });
}

// Key texts need not have a modifier. Zoom In has a full stop, Zoom Out a comma, and the device
// setup the letter E, which must be passed as a capital to match. Wave Edit shares its id with the
// last button of tool bar 167.
T_MENUITEM SoundViewPopup() {
    return Popup("&View", {
        Item(ID_SOUND_ZOOM_IN, "Zoom &In\t."),
        Item(ID_SOUND_ZOOM_OUT, "Zoom &Out\t,"),
        Item(ID_SOUND_FAST_FORWARD, "&Fast Forward\tRight"),
        Item(ID_SOUND_REWIND, "&Rewind\tLeft"),
        Separator(),
        Item(ID_SOUND_PLAY_PITCH, "Pl&ay Pitch..."),
        Item(ID_WAVE_EDIT, "&Wave Edit"),
        Separator(),
        Item(ID_SYSTEM_COLOURS, "System &Colors..."),
        Item(ID_DEVICE_SETUP, "S&etup...\tE"),
    });
}

// The layout editor's menu bar (the engine menu "MENU_L_MAIN").
T_MENUITEM LayoutFilePopup() {
    // As in the image editor, general file commands stand beside a nested popup with ids of its
    // own, here for the configuration file. Those three nested ids have rows in kCommandTexts.
    return Popup("&File", {
        Item(ID_FILE_NEW, "&New"),
        Item(ID_FILE_OPEN, "&Open..."),
        Item(ID_FILE_SAVE, "&Save"),
        Item(ID_FILE_SAVE_AS, "Save &As..."),
        Separator(),
        Popup("&Configuration File", {
            Item(ID_LAYOUT_OPEN, "&Open..."),
            Item(ID_LAYOUT_SAVE_AS, "&Save As..."),
            Item(ID_LAYOUT_NEW, "&New"),
        }),
        Separator(),
        Item(ID_SET_PASSWORD, "Set Passwor&d..."),
        Item(ID_EDITOR_SUMMARY_INFO, "Summary &Info..."),
        Separator(),
        Item(ID_EDITOR_PRINT, "&Print"),
        Item(ID_EDITOR_PRINT_SETUP, "Print Se&tup..."),
        Item(ID_EDITOR_FILE_OPERATIONS, "File Op&erations..."),
        Separator(),
        Item(ID_EDITOR_EXIT, "E&xit"),
    });
}

// This menu has no Undo item and no key texts, so for the layout editor MenuKeyCommand knows
// Shift+F1 alone, from the Help popup.
T_MENUITEM LayoutEditPopup() {
    return Popup("&Edit", {
        Item(ID_SHAPE_DISCARD_CHANGES, "&Discard Changes"),
        Separator(),
        Item(ID_LAYOUT_SELECT_BY_NAME, "&Select by Name..."),
        Item(ID_LAYOUT_CLEAR_SELECTION, "C&lear Selection"),
        Separator(),
        Item(ID_LAYOUT_EDIT, "&Edit..."),
        Item(ID_LAYOUT_DUPLICATE, "D&uplicate"),
        Item(ID_LAYOUT_DELETE, "De&lete"),
        Separator(),
        Item(ID_EDIT_PALETTE_SCRIPT, "Edit &Palette as Script..."),
        Item(ID_EDIT_MESSAGES_SCRIPT, "Edit &Messages as Script..."),
        Item(ID_EDIT_CONFIGURATION_SCRIPT, "Edit &Configuration as Script..."),
        Item(ID_EDIT_PREFERENCES_SCRIPT, "Edit P&references as Script..."),
    });
}

// Loading and unloading a picture are separate commands for the screen layout and for a window,
// which makes four ids. All ids of this popup have text rows, so an item added here without a row
// would be the one with an empty hint.
T_MENUITEM LayoutLayoutPopup() {
    return Popup("&Layout", {
        Item(ID_LAYOUT_NEW_SCREEN_LAYOUT, "New &Screen Layout"),
        Item(ID_LAYOUT_NEW_WINDOW, "New &Window"),
        Item(ID_LAYOUT_NEW_TEXTURE_WINDOW, "New &Texture Window"),
        Item(ID_LAYOUT_NEW_ICON, "New &Icon"),
        Item(ID_LAYOUT_NEW_INSTRUMENT, "New I&nstrument"),
        Separator(),
        Item(ID_LAYOUT_LOAD_LAYOUT_PICTURE, "&Load Screen Layout Picture..."),
        Item(ID_LAYOUT_LOAD_WINDOW_PICTURE, "Load Window &Picture..."),
        Item(ID_LAYOUT_UNLOAD_LAYOUT_PICTURE, "&Unload Screen Layout Picture"),
        Item(ID_LAYOUT_UNLOAD_WINDOW_PICTURE, "Unload Window Pi&cture"),
    });
}

// Main Menu and Status Bar act on what the view shows, as their text rows say, and use ids
// separate from those of the general tool bar commands.
T_MENUITEM LayoutViewPopup() {
    return Popup("&View", {
        Item(ID_LAYOUT_SHOW_WINDOWS, "Show &Windows"),
        Item(ID_LAYOUT_SHOW_ICONS, "Show &Icons"),
        Item(ID_LAYOUT_SHOW_INSTRUMENTS, "Show I&nstruments"),
        Separator(),
        Item(ID_LAYOUT_MAIN_MENU, "&Main Menu"),
        Item(ID_LAYOUT_STATUS_MENU, "&Status Bar"),
        Separator(),
        Item(ID_SYSTEM_COLOURS, "System &Colors..."),
    });
}

// The keyboard editor's menu bar (the engine menu "MENU_K_MAIN").
T_MENUITEM KeysFilePopup() {
    // Preferences can be saved under a name or updated with the key table; the first is the same
    // command as in the Other Files popup, the second belongs to this editor. There are no items
    // that open or create a world.
    return Popup("&File", {
        Item(ID_SAVE_PREFERENCES_AS, "Save &Preferences As..."),
        Item(ID_KEYS_STORE_IN_PREFERENCES, "&Store in Preferences"),
        Separator(),
        Item(ID_SET_PASSWORD, "Set Passwor&d..."),
        Separator(),
        Item(ID_EDITOR_PRINT, "&Print"),
        Item(ID_EDITOR_PRINT_SETUP, "Print Se&tup..."),
        Item(ID_EDITOR_FILE_OPERATIONS, "File Op&erations..."),
        Separator(),
        Item(ID_EDITOR_EXIT, "E&xit"),
    });
}

// Made up entirely of ids shared with other Edit popups. It offers no Undo and no key texts.
T_MENUITEM KeysEditPopup() {
    return Popup("&Edit", {
        Item(ID_SHAPE_DISCARD_CHANGES, "&Discard Changes"),
        Separator(),
        Item(ID_EDIT_PALETTE_SCRIPT, "Edit &Palette as Script..."),
        Item(ID_EDIT_MESSAGES_SCRIPT, "Edit &Messages as Script..."),
        Item(ID_EDIT_CONFIGURATION_SCRIPT, "Edit &Configuration as Script..."),
        Item(ID_EDIT_PREFERENCES_SCRIPT, "Edit P&references as Script..."),
    });
}

// Eight pages, each with its own id and text row: seven for a part of the program and one for
// spare keys. The page for the resource editor is not among them.
T_MENUITEM KeysKeysPopup() {
    return Popup("&Keys", {
        Item(ID_KEYS_PAGE_VIEWER, "&Viewer Keys"),
        Item(ID_KEYS_PAGE_WORLD, "&World Editor Keys"),
        Item(ID_KEYS_PAGE_SHAPE, "S&hape Editor Keys"),
        Item(ID_KEYS_PAGE_LAYOUT, "&Layout Editor Keys"),
        Item(ID_KEYS_PAGE_IMAGE, "&Image Editor Keys"),
        Item(ID_KEYS_PAGE_SOUND, "S&ound Editor Keys"),
        Item(ID_KEYS_PAGE_KEYBOARD, "&Keyboard Editor Keys"),
        Item(ID_KEYS_PAGE_SPARE, "S&pare Keys"),
    });
}

// The three views follow the modifiers: no shift key, Shift, and Ctrl. Their text rows describe
// them as lighting the keys that are bound in that way.
T_MENUITEM KeysViewPopup() {
    return Popup("&View", {
        Item(ID_KEYS_SHOW_PLAIN, "Show &Key Bindings"),
        Item(ID_KEYS_SHOW_SHIFT, "Show &Shift Bindings"),
        Item(ID_KEYS_SHOW_CTRL, "Show &Ctrl Bindings"),
        Separator(),
        Item(ID_SYSTEM_COLOURS, "System &Colors..."),
    });
}

// Builds the table of ten menus on the first call; later calls return the same object. Since it is
// constant and never rebuilt, the pointers that the FindMenuResource functions return stay valid
// until static objects are destroyed at exit.
const std::vector<T_MENURESOURCE>& MenuResources() {
    // A menu is known either by number or by name. The first two have a resource number and an
    // empty name; the other eight have number 0 and a name. The unused field must be 0 or ""
    // because the lookups treat those values as no key, and the name must not be null because it
    // goes to strcmp. Popups stand in the order of the menu bar.
    static const std::vector<T_MENURESOURCE> menus = {
        {IDR_FRAME_MENU, "", {ViewingFilePopup(), ViewPopup(), SettingsPopup(), ModePopup(), HelpPopup()}},
        {IDR_VIEWER_MENU,
         "",
         {Popup("&File",
                {
                    Item(ID_FILE_OPEN, "&Open..."),
                    Item(ID_RESET_WORLD, "&Reset World"),
                    Item(ID_WORLD_INFORMATION, "Summary &Info..."),
                    Separator(),
                    Item(ID_FILE_PRINT, "&Print..."),
                    Item(ID_FILE_PRINT_PREVIEW, "Print Pre&view"),
                    Item(ID_FILE_PRINT_SETUP, "P&rint Setup..."),
                    Separator(),
                    Item(ID_FILE_MRU_FIRST, "Recent File"),
                    Separator(),
                    Item(ID_APP_EXIT, "E&xit"),
                }),
          Popup("&Help",
                {
                    Item(ID_HELP_INDEX, "&Index"),
                    Item(ID_MORE_VIRTUAL, "Vivu Direded Eduved..."),
                    Separator(),
                    Item(ID_APP_ABOUT, "&About Halvorcast 3D Fablewick..."),
                })}},
        {0, kBrowserMenuName, {ViewingFilePopup(), ViewPopup(), SettingsPopup(), ModePopup(), HelpPopup()}},
        {0,
         kWorldEditorMenuName,
         {WorldFilePopup(), WorldEditPopup(), WorldObjectPopup(), WorldAttributesPopup(), WorldColourPopup(),
          WorldViewPopup(), WorldSettingsPopup(), ModePopup(), HelpPopup()}},
        {0,
         kShapeEditorMenuName,
         {ShapeFilePopup(), ShapeEditPopup(), ShapeShapePopup(), ShapePointsPopup(), ShapeFacetsPopup(),
          ShapeViewPopup(), ShapeSettingsPopup(), ModePopup(), HelpPopup()}},
        {0,
         kResourceEditorMenuName,
         {ResourceFilePopup(), ResourceEditPopup(), ResourceDialogPopup(), ResourceControlPopup(), ResourceSelectPopup(),
          ResourceArrangePopup(), ResourceViewPopup(), ModePopup(), HelpPopup()}},
        {0,
         kImageEditorMenuName,
         {ImageFilePopup(), ImageEditPopup(), ImageImagePopup(), ImageViewPopup(), ModePopup(), HelpPopup()}},
        {0,
         kSoundEditorMenuName,
         {SoundFilePopup(), SoundEditPopup(), SoundSoundPopup(), SoundBlockPopup(), SoundViewPopup(), ModePopup(),
          HelpPopup()}},
        {0,
         kLayoutEditorMenuName,
         {LayoutFilePopup(), LayoutEditPopup(), LayoutLayoutPopup(), LayoutViewPopup(), ModePopup(), HelpPopup()}},
        {0, kKeyboardEditorMenuName, {KeysFilePopup(), KeysEditPopup(), KeysKeysPopup(), KeysViewPopup(), ModePopup(), HelpPopup()}},
    };
    return menus;
}

// Adds the command ids of a list and of all its nested popups to out, depth first, in the order
// they are shown. It appends without clearing out, which lets the recursive calls share one
// vector, and it keeps an id twice if two items have it.
void CollectIds(const std::vector<T_MENUITEM>& items, std::vector<uint32_t>& out) {
    for (const T_MENUITEM& i : items) {
        // Id 0 marks a separator or a popup caption, neither of which is a command.
        if (i.id) out.push_back(i.id);
        // Called for plain items too; their list is empty, so the call returns at once and ends
        // the recursion.
        CollectIds(i.items, out);
    }
}

// The slot kind is stored apart from the id, so a button and a placeholder can have the same id.
// The picture is a name, kept as a pointer to a literal like the menu texts.
T_TOOLBUTTON Button(uint32_t id, const char* picture) { return {T_TOOLSLOT::Button, id, picture}; }
T_TOOLBUTTON Gap() { return {T_TOOLSLOT::Separator, 0, nullptr}; }
// Reserves a slot that has an id but is not marked as a button. The picture is optional: the spin
// and swatch slots leave it null, so code that reads a placeholder's picture has to allow for
// null.
T_TOOLBUTTON Placeholder(uint32_t id, const char* picture = nullptr) { return {T_TOOLSLOT::Placeholder, id, picture}; }

// The view directions; the world editor has no view from below.
std::vector<T_TOOLBUTTON> ViewDirectionButtons(bool underside) {
    // The five directions that both editors share come first. The result has six buttons without
    // the underside and seven with it.
    std::vector<T_TOOLBUTTON> buttons = {Button(ID_VIEW_PLAN, "view_plan"), Button(ID_VIEW_NORTH, "view_north"),
                                         Button(ID_VIEW_SOUTH, "view_south"), Button(ID_VIEW_EAST, "view_east"),
                                         Button(ID_VIEW_WEST, "view_west")};
    // Added before the perspective button, so perspective stays last on both bars whether or not
    // this one is present.
    if (underside) buttons.push_back(Button(ID_VIEW_UNDERSIDE, "view_underside"));
    buttons.push_back(Button(ID_VIEW_PERSPECTIVE, "view_perspective"));
    return buttons;
}

// Strings the groups together with one separator between neighbours and none at either end. Groups
// of 3, 1 and 1 buttons, as on tool bar 167, become 3 + 1 + 1 buttons and 2 gaps, 7 slots in all.
std::vector<T_TOOLBUTTON> Join(std::vector<std::vector<T_TOOLBUTTON>> groups) {
    std::vector<T_TOOLBUTTON> out;
    for (auto& g : groups) {
        // Testing out, and not a group counter, keeps a gap from opening the bar. Groups should
        // not be empty: an empty one after the first would still add its gap and leave two
        // separators in a row.
        if (!out.empty()) out.push_back(Gap());
        out.insert(out.end(), g.begin(), g.end());
    }
    return out;
}

// Built once and kept like the menu table, so pointers from FindToolBarResource stay valid for as
// long.
const std::vector<T_TOOLBARRESOURCE>& ToolBarResources() {
    // The number in front of a bar is the id that FindToolBarResource compares. Bars 165, 168, 167
    // and 429 open with the same load, spin and save group. On bar 168 the second and third swatch
    // ids are counted up from ID_SWATCH_FIRST. Bar 472 starts with two placeholders that both have
    // the Undo id, followed by a gap and the nine mode buttons, 12 slots in all.
    static const std::vector<T_TOOLBARRESOURCE> bars = {
        {174, Join({{Button(ID_FILE_NEW, "file_new"), Button(ID_FILE_OPEN, "file_open"), Button(ID_FILE_SAVE, "file_save")},
                    {Button(ID_EDIT_UNDO, "undo")},
                    {Button(ID_OBJECT_DRAGGING, "object_dragging"), Button(ID_DRAG_CHILDREN, "drag_children"),
                     Button(ID_MANIPULATE_TEXTURES, "manipulate_textures")},
                    {Button(ID_GRID_ON, "grid_on"), Button(ID_GRID_SNAP, "grid_snap")},
                    ViewDirectionButtons(false),
                    {Button(ID_SHOW_ALL_OBJECTS, "show_all"), Button(ID_SHOW_SELECTED_OBJECTS, "show_selected"),
                     Button(ID_SHOW_OVERLAPPING_OBJECTS, "show_overlapping"),
                     Button(ID_SHOW_GROUP_OBJECTS, "show_groups")},
                    {Button(ID_PLAY, "play")}})},
        {165, Join({{Button(ID_LOAD_SELECTION, "load_selection"), Placeholder(ID_SPIN_PLACEHOLDER),
                     Button(ID_SAVE_SELECTION, "save_selection")},
                    {Button(ID_EDIT_UNDO, "undo")},
                    {Button(ID_SHOW_ALL_POINTS, "show_all_points"), Button(ID_SHOW_SELECTED_POINTS, "show_selected_points"),
                     Button(ID_ORTHOGONAL_SUB_VIEWS, "sub_views")},
                    {Button(ID_POINTS_MINUS_X, "points_minus_x"), Button(ID_POINTS_PLUS_X, "points_plus_x"),
                     Button(ID_POINTS_MINUS_Y, "points_minus_y"), Button(ID_POINTS_PLUS_Y, "points_plus_y"),
                     Button(ID_POINTS_MINUS_Z, "points_minus_z"), Button(ID_POINTS_PLUS_Z, "points_plus_z")},
                    ViewDirectionButtons(true)})},
        {168, Join({{Button(ID_LOAD_SELECTION, "load_selection"), Placeholder(ID_SPIN_PLACEHOLDER),
                     Button(ID_SAVE_SELECTION, "save_selection")},
                    {Button(ID_EDIT_UNDO, "undo")},
                    {Button(ID_IMAGE_DRAW, "image_draw"), Button(ID_IMAGE_LINE, "image_line"),
                     Button(ID_IMAGE_RECTANGLE, "image_rectangle"), Button(ID_IMAGE_CIRCLE, "image_circle"),
                     Button(ID_IMAGE_FILL, "image_fill"), Button(ID_IMAGE_SPRAY_CAN, "image_spray"),
                     Button(ID_IMAGE_CUT_BRUSH, "image_cut_brush")},
                    {Placeholder(ID_SWATCH_FIRST), Placeholder(ID_SWATCH_FIRST + 1), Placeholder(ID_SWATCH_FIRST + 2),
                     Placeholder(ID_SWATCH_LAST)}})},
        {167, Join({{Button(ID_LOAD_SELECTION, "load_selection"), Placeholder(ID_SPIN_PLACEHOLDER),
                     Button(ID_SAVE_SELECTION, "save_selection")},
                    {Button(ID_EDIT_UNDO, "undo")},
                    {Button(ID_WAVE_EDIT, "wave_edit")}})},
        {429, Join({{Button(ID_LOAD_SELECTION, "load_selection"), Placeholder(ID_SPIN_PLACEHOLDER),
                     Button(ID_SAVE_SELECTION, "save_selection")},
                    {Button(ID_EDIT_UNDO, "undo")},
                    {Button(ID_TAB_NUMBERS, "tab_numbers")}})},
        {472, Join({{Placeholder(ID_EDIT_UNDO, "undo"), Placeholder(ID_EDIT_UNDO, "undo")},
                    {Button(ID_MODE_BEHOLDER, "mode_beholder"), Button(ID_MODE_BROWSER, "mode_browser"),
                     Button(ID_MODE_WORLD, "mode_world"), Button(ID_MODE_SHAPE, "mode_shape"),
                     Button(ID_MODE_IMAGE, "mode_image"), Button(ID_MODE_SOUND, "mode_sound"),
                     Button(ID_MODE_LAYOUT, "mode_layout"), Button(ID_MODE_KEYS, "mode_keys"),
                     Button(ID_MODE_RESOURCE, "mode_resource")}})},
    };
    return bars;
}

// Pairs a command id with its texts. The menus and tool bars do not point to these rows; the id is
// the only link, so a command that appears in several places has one text for all of them.
struct T_COMMANDTEXTROW {
    uint32_t id;
    T_COMMANDTEXT text;
};

// Each row gives a sentence and then a short name. CommandText searches from the top and takes the
// first row with the id, so the order is free, but a second row for the same id would never be
// seen. An id without a row is allowed and yields empty texts. The viewpoint commands are answered
// before the table is searched and need no rows.
const T_COMMANDTEXTROW kCommandTexts[] = {
    {ID_FILE_NEW, {"Starts a new world.", "New"}},
    {ID_FILE_OPEN, {"Opens a world.", "Open"}},
    {ID_FILE_SAVE, {"Saves the world.", "Save"}},
    {ID_FILE_SAVE_AS, {"Saves the world under a new name.", "Save As"}},
    {ID_SET_PASSWORD, {"Protects the world with a password.", "Set Password"}},
    {ID_WORLD_INFORMATION, {"Shows what the world holds.", "World Information"}},
    {ID_FILE_PRINT, {"Prints the view.", "Print"}},
    {ID_FILE_PRINT_PREVIEW, {"Shows the printed page.", "Print Preview"}},
    {ID_FILE_PRINT_SETUP, {"Chooses a printer.", "Print Setup"}},
    {ID_FILE_MRU_FIRST, {"Opens this world.", ""}},
    {ID_APP_EXIT, {"Quits the program.", "Exit"}},
    {ID_EDIT_UNDO, {"Reverses the last action.", "Undo"}},
    {ID_EDIT_REDO, {"Does again what Undo took back.", "Redo"}},
    {ID_LOAD_SELECTION, {"Loads a selection from a file.", "Load Selection"}},
    {ID_SAVE_SELECTION, {"Saves the selection to a file.", "Save Selection"}},
    {ID_VIEWPOINTS, {"Edits the world's viewpoints.", "Viewpoints"}},
    {ID_SELECT_VIEWPOINT, {"Chooses the viewpoint of each view.", "Select Viewpoint"}},
    {ID_RESET_WORLD, {"Reset World", "Reset World"}},
    {ID_ZOOM_IN, {"Zooms in.", "Zoom In"}},
    {ID_ZOOM_OUT, {"Zooms out.", "Zoom Out"}},
    {ID_LEVEL, {"Levels the view.", "Level"}},
    {ID_VIEW_TOOLBAR, {"Shows or hides the tool bar of the current editor.", "Toolbar"}},
    {ID_VIEW_EDITOR_TOOLBAR, {"Shows or hides the editor tool bar.", "Editor Toolbar"}},
    {ID_VIEW_MOVE_BAR, {"Shows or hides the move bar.", "Move Bar"}},
    {ID_VIEW_FUNCTION_BAR, {"Function Bar", "Function Bar"}},
    {ID_HIDE_WINDOW_FRAME,
     {"Hides the caption, the menu and the bars; Ctrl+Shift+F brings them back.", "Hide Window Frame"}},
    {ID_VIEW_WAREHOUSE, {"Shows or hides the Warehouse.", "Warehouse"}},
    {ID_IMPORT_EXPORT_TEXTURES, {"Imports, exports, renames and deletes the world's textures.", "Import/Export Textures"}},
    {ID_IMPORT_EXPORT_SOUNDS, {"Imports, renames and deletes the world's sounds.", "Import/Export Sounds"}},
    {ID_VIEW_SOUNDS, {"Shows or hides the world's sounds.", "Sounds"}},
    {ID_VIEW_TEXTURES, {"Shows or hides the world's textures.", "Textures"}},
    {ID_VIEW_SHAPES, {"Shows or hides the world's shapes.", "Shapes"}},
    {ID_DISPLAY_OPTIONS, {"Sets the display options.", "Display Options"}},
    {ID_FRAME_RATES, {"Shows the frame timings.", "Frame Rates"}},
    {ID_INTERLACE_DISPLAY, {"Turns the interlaced display on or off.", "Interlace Display"}},
    {ID_USE_SYSTEM_PALETTE, {"Draws with the system palette.", "Use System Palette"}},
    {ID_INCREASE_RESOLUTION, {"Draws the view with more pixels.", "Increase Resolution"}},
    {ID_DECREASE_RESOLUTION, {"Draws the view with fewer pixels.", "Decrease Resolution"}},
    {ID_INCREASE_TEXTURE_DETAIL, {"Draws textures with more detail.", "Increase Texture Detail"}},
    {ID_DECREASE_TEXTURE_DETAIL, {"Draws textures with less detail.", "Decrease Texture Detail"}},
    {ID_MOVEMENT_STEP_SIZE, {"Movement Step Size", "Movement Step Size"}},
    {ID_ANGULAR_STEP_SIZE, {"Angular Step Size", "Angular Step Size"}},
    {ID_DEVICE_SETUP, {"Sets up the input and output devices.", "Devices"}},
    {ID_PROPORTIONAL_SETUP, {"Sets up the proportional controllers.", "Proportional Control Setup"}},
    {ID_RESET_PROPORTIONAL, {"Resets the proportional controllers.", "Reset Proportional Devices"}},
    {ID_HIGH_PRIORITY, {"High Priority", "High Priority"}},
    {ID_NORMAL_PRIORITY, {"Normal Priority", "Normal Priority"}},
    {ID_PREFERENCES, {"Sets options.", "Preferences"}},
    {ID_MODE_BEHOLDER, {"Runs the world in the Beholder.", "Beholder"}},
    {ID_MODE_BROWSER, {"Runs the world as a browser shows it.", "Browser View"}},
    {ID_MODE_WORLD, {"Edits the world.", "World Editor"}},
    {ID_MODE_SHAPE, {"Edits the world's shapes.", "Shape Editor"}},
    {ID_MODE_IMAGE, {"Edits the world's images.", "Image Editor"}},
    {ID_MODE_SOUND, {"Edits the world's sounds.", "Sound Editor"}},
    {ID_MODE_LAYOUT, {"Edits the screen layout.", "Layout Editor"}},
    {ID_LAYOUT_OPEN, {"Opens a configuration file.", "Open Configuration"}},
    {ID_LAYOUT_SAVE_AS, {"Saves the active configuration file with a new name. ", "Save Configuration As"}},
    {ID_LAYOUT_NEW, {"Creates a configuration file.", "New Configuration"}},
    {ID_LAYOUT_SELECT_BY_NAME, {"Selects an item by name.", "Select by Name"}},
    {ID_LAYOUT_CLEAR_SELECTION, {"Clears the current selection.", "Clear Selection"}},
    {ID_LAYOUT_NEW_SCREEN_LAYOUT, {"Creates a screen layout.", "New Screen Layout"}},
    {ID_LAYOUT_NEW_WINDOW, {"Creates a window onto the world.", "New Window"}},
    {ID_LAYOUT_NEW_TEXTURE_WINDOW, {"Draws a window into a texture.", "New Texture Window"}},
    {ID_LAYOUT_NEW_ICON, {"Creates an icon.", "New Icon"}},
    {ID_LAYOUT_NEW_INSTRUMENT, {"Creates an instrument.", "New Instrument"}},
    {ID_LAYOUT_DUPLICATE, {"Duplicates the current item.", "Duplicate"}},
    {ID_LAYOUT_DELETE, {"Deletes the current item.", "Delete"}},
    {ID_LAYOUT_EDIT, {"Edits the current item.", "Edit"}},
    {ID_LAYOUT_MAIN_MENU, {"Shows or hides the layout editor's menu in the view.", "Main Menu"}},
    {ID_LAYOUT_STATUS_MENU, {"Shows or hides the layout editor's status line in the view.", "Status Bar"}},
    {ID_LAYOUT_SHOW_WINDOWS, {"Shows or hides the frames of the windows.", "Show Windows"}},
    {ID_LAYOUT_SHOW_ICONS, {"Shows or hides the frames of the icons.", "Show Icons"}},
    {ID_LAYOUT_SHOW_INSTRUMENTS, {"Shows or hides the frames of the instruments.", "Show Instruments"}},
    {ID_LAYOUT_LOAD_LAYOUT_PICTURE, {"Loads the screen layout's background picture.", "Load Screen Layout Picture"}},
    {ID_LAYOUT_LOAD_WINDOW_PICTURE, {"Loads the window's background picture.", "Load Window Picture"}},
    {ID_LAYOUT_UNLOAD_LAYOUT_PICTURE, {"Unloads the screen layout's background picture.", "Unload Screen Layout Picture"}},
    {ID_LAYOUT_UNLOAD_WINDOW_PICTURE, {"Unloads the window's background picture.", "Unload Window Picture"}},
    {ID_MODE_KEYS, {"Edits the key table.", "Keyboard Editor"}},
    {ID_KEYS_PAGE_VIEWER, {"Edits the keys of the viewer.", "Viewer Keys"}},
    {ID_KEYS_PAGE_WORLD, {"Edits the keys of the world editor.", "World Editor Keys"}},
    {ID_KEYS_PAGE_SHAPE, {"Edits the keys of the shape editor.", "Shape Editor Keys"}},
    {ID_KEYS_PAGE_LAYOUT, {"Edits the keys of the layout editor.", "Layout Editor Keys"}},
    {ID_KEYS_PAGE_IMAGE, {"Edits the keys of the image editor.", "Image Editor Keys"}},
    {ID_KEYS_PAGE_SOUND, {"Edits the keys of the sound editor.", "Sound Editor Keys"}},
    {ID_KEYS_PAGE_KEYBOARD, {"Edits the keys of the keyboard editor.", "Keyboard Editor Keys"}},
    {ID_KEYS_PAGE_SPARE, {"Edits the spare key table.", "Spare Keys"}},
    {ID_KEYS_SHOW_PLAIN, {"Lights the keys bound without a shift key.", "Show Key Bindings"}},
    {ID_KEYS_SHOW_SHIFT, {"Lights the keys bound with Shift.", "Show Shift Bindings"}},
    {ID_KEYS_SHOW_CTRL, {"Lights the keys bound with Ctrl.", "Show Ctrl Bindings"}},
    {ID_KEYS_STORE_IN_PREFERENCES, {"Stores the key table in the preferences.", "Store in Preferences"}},
    {ID_MODE_RESOURCE, {"Edits the world's dialogs and menus.", "Resource Editor"}},
    {ID_HELP_INDEX, {"Lists the help topics.", "Index"}},
    {ID_HELP_USING, {"Shows how to use the help.", "Using Help"}},
    {ID_CONTEXT_HELP, {"Shows help on the next item clicked.", "What's This"}},
    {ID_HELP, {"Shows help on the current task.", "Help"}},
    {ID_REFERENCE_BOOKS, {"Opens the reference books.", "Reference Books"}},
    {ID_TUTORIALS, {"Opens the tutorials.", "Tutorials"}},
    {ID_SHARED_WORLDS_PAGE, {"Opens the page of shared worlds.", "Go to Oakhollow"}},
    {ID_MORE_VIRTUAL, {"Vivu Direded Eduved", "Vivu Direded Eduved"}},
    {ID_APP_ABOUT, {"Shows the program's version.", "About"}},
    {ID_OBJECT_DRAGGING, {"Drags objects with the mouse.", "Object Dragging"}},
    {ID_MANIPULATE_TEXTURES, {"Moves, turns and scales textures on facets.", "Manipulate Textures"}},
    {ID_DRAG_CHILDREN, {"Drags an object's children with it.", "Drag Children"}},
    {ID_GRID_ON, {"Shows the grid.", "Grid On"}},
    {ID_GRID_SNAP, {"Snaps to the grid.", "Grid Snap"}},
    {ID_PLAY, {"Runs the world while editing.", "Play"}},
    {ID_VIEW_PLAN, {"Looks down on the world.", "Plan"}},
    {ID_VIEW_NORTH, {"Looks at the world from the north.", "North Elevation"}},
    {ID_VIEW_SOUTH, {"Looks at the world from the south.", "South Elevation"}},
    {ID_VIEW_EAST, {"Looks at the world from the east.", "East Elevation"}},
    {ID_VIEW_WEST, {"Looks at the world from the west.", "West Elevation"}},
    {ID_VIEW_UNDERSIDE, {"Looks up at the world.", "Underside"}},
    {ID_VIEW_PERSPECTIVE, {"Looks at the world in perspective.", "Perspective"}},
    {ID_SHOW_ALL_OBJECTS, {"Shows all objects.", "Show All Objects"}},
    {ID_SHOW_SELECTED_OBJECTS, {"Shows the selected objects.", "Show Selected Objects"}},
    {ID_SHOW_OVERLAPPING_OBJECTS, {"Shows the objects that overlap.", "Show Overlapping Objects"}},
    {ID_SHOW_GROUP_OBJECTS, {"Shows group objects.", "Show Group Objects"}},
    {ID_SHOW_ALL_POINTS, {"Shows all points.", "Show All Points"}},
    {ID_SHOW_SELECTED_POINTS, {"Shows the selected points.", "Show Selected Points"}},
    {ID_ORTHOGONAL_SUB_VIEWS, {"Shows three side views.", "Orthogonal Sub-Views"}},
    {ID_POINTS_MINUS_X, {"Moves the selected points a step along -X.", "-X"}},
    {ID_POINTS_PLUS_X, {"Moves the selected points a step along +X.", "+X"}},
    {ID_POINTS_MINUS_Y, {"Moves the selected points a step along -Y.", "-Y"}},
    {ID_POINTS_PLUS_Y, {"Moves the selected points a step along +Y.", "+Y"}},
    {ID_POINTS_MINUS_Z, {"Moves the selected points a step along -Z.", "-Z"}},
    {ID_POINTS_PLUS_Z, {"Moves the selected points a step along +Z.", "+Z"}},
    {ID_IMAGE_DRAW, {"Draws freehand.", "Draw"}},
    {ID_IMAGE_LINE, {"Draws lines.", "Line"}},
    {ID_IMAGE_RECTANGLE, {"Draws rectangles.", "Rectangle"}},
    {ID_IMAGE_CIRCLE, {"Draws circles.", "Circle"}},
    {ID_IMAGE_FILL, {"Fills an area.", "Fill"}},
    {ID_IMAGE_SPRAY_CAN, {"Sprays colour.", "Spray Can"}},
    {ID_IMAGE_CUT_BRUSH, {"Cuts a brush from the image.", "Cut Brush"}},
    {ID_WAVE_EDIT, {"Edits the waveform.", "Wave Edit"}},
    {ID_TAB_NUMBERS, {"Shows or hides the tab numbers in the current control.", "Tab Numbers"}},
};

}  // namespace

// Finds a menu by resource number and returns nullptr when none has it. The pointer refers to the
// shared table, so the caller must not free it.
const T_MENURESOURCE* FindMenuResource(int32_t number) {
    // The test for 0 is needed because the eight named menus store 0 as their number. Without it,
    // a lookup of 0 would return the browser menu, the first of them in the table, instead of
    // nullptr.
    for (const T_MENURESOURCE& m : MenuResources())
        if (number != 0 && m.number == number) return &m;
    return nullptr;
}

// Finds a menu by name, with an exact comparison in which case counts.
const T_MENURESOURCE* FindMenuResource(const char* name) {
    // The numbered menus have an empty name, so without this check an empty argument would match
    // the frame menu. A null argument must not reach strcmp either.
    if (!name || !*name) return nullptr;
    for (const T_MENURESOURCE& m : MenuResources())
        if (std::strcmp(m.name, name) == 0) return &m;
    return nullptr;
}

// Lists a menu's commands in display order, nested popups included and separators left out. The
// result is a fresh vector that the caller owns; commands that exist only as tool buttons or
// accelerators are not in it.
std::vector<uint32_t> MenuCommandIds(const T_MENURESOURCE& menu) {
    std::vector<uint32_t> ids;
    CollectIds(menu.popups, ids);
    return ids;
}

// Returns what follows the first tab of a menu text, so "&Undo\tCtrl+Z" gives "Ctrl+Z". A null
// text, a text without a tab and a text that ends at its tab all give an empty string, which
// callers read as no key.
std::string MenuItemKey(const char* text) {
    const char* tab = text ? std::strchr(text, '\t') : nullptr;
    // Skips the tab itself; the rest is copied, so the result does not depend on the menu text any
    // longer.
    return tab ? std::string(tab + 1) : std::string();
}

namespace {
// Searches depth first and returns the first command whose key text equals key, or 0. If two items
// in a menu had the same key, the one shown earlier would win. The match is exact, so "ctrl+z" or
// "Ctrl + Z" does not find "Ctrl+Z".
uint32_t KeyCommandIn(const std::vector<T_MENUITEM>& items, const std::string& key) {
    for (const T_MENUITEM& i : items) {
        // The id is tested first so that separators and popup captions, whose id is 0, can never
        // be taken as a match and end the search with 0.
        if (i.id && MenuItemKey(i.text) == key) return i.id;
        // A result of 0 means that the nested list had no match, and the loop goes on with the
        // next item; without this test the first item without children would end the search. It
        // relies on no command having the id 0.
        if (uint32_t id = KeyCommandIn(i.items, key)) return id;
    }
    return 0;
}
}  // namespace

uint32_t MenuKeyCommand(const T_MENURESOURCE& menu, const std::string& key) {
    // An empty key has to be refused here, because MenuItemKey also returns an empty string for
    // items that have no key. In the world editor's menu the search would otherwise stop at the
    // first item, New, and report ID_FILE_NEW.
    return key.empty() ? 0 : KeyCommandIn(menu.popups, key);
}

// Scans the six bars for the id; 472 returns the one with the mode buttons, and an id that no bar
// has returns nullptr. As with menus, the pointer belongs to the shared table.
const T_TOOLBARRESOURCE* FindToolBarResource(int32_t id) {
    for (const T_TOOLBARRESOURCE& b : ToolBarResources())
        if (b.id == id) return &b;
    return nullptr;
}

// Keys that do not depend on a menu. ID_HELP has no menu item, so F1 could not be found through
// MenuKeyCommand, and the viewer menu has no item with Shift+F1. The vector is filled during
// program start, so initialisers of static objects in other source files must not count on its
// contents.
const std::vector<T_ACCELERATOR> kAccelerators = {
    {"F1", ID_HELP},
    {"Shift+F1", ID_CONTEXT_HELP},
};

// Returns false for the ids listed here and true for any other value, including 0 and ids that no
// table contains. A result of true therefore does not prove that a command exists.
bool CommandInProgram(uint32_t id) {
    static const uint32_t kNotInProgram[] = {
        ID_SHARED_WORLDS_PAGE,
    };
    for (uint32_t n : kNotInProgram)
        if (n == id) return false;
    return true;
}

// Gives the texts of a command in three steps: recent files are reduced to one id, the viewpoints
// are answered directly, and the rest is looked up in kCommandTexts.
T_COMMANDTEXT CommandText(uint32_t id) {
    // The table has one row for the whole range of recent files, both ends included. Without this
    // step the second and later entries would find no row. The parameter is a copy, so the
    // caller's id does not change.
    if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST) id = ID_FILE_MRU_FIRST;
    // The ten ids are scattered, so each is compared in turn; a range test from 33119 to 33138
    // would also take in ids that are not viewpoints, such as 33131.
    for (int i = 0; i < 10; ++i)
        if (id == kViewpointCommands[i]) return {"Goes to this viewpoint.", "Viewpoint"};
    for (const T_COMMANDTEXTROW& r : kCommandTexts)
        if (r.id == id) return r.text;
    // An unknown id is not an error. The caller gets two empty texts and can tell from them that
    // there is nothing to show.
    return {"", ""};
}
