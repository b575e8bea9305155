// Object properties: named, typed values (long, float, string with optional
// choices, boolean) that an object carries in one record of type
// ATTR_PROPERTIES. This is the record's model apart from any widget: reading
// and building the record, the checks of the property form and of a value
// typed into the list, and storing the record into an object as one undo step.
//
// The record (little-endian, offsets from the record's start):
//   +0 int16 type 31, +2 uint16 length (head included), +4 int16 count n,
//   +6 int16 1 (written whenever the record is stored),
//   +8 n entries of 46 bytes, then the string area.
// An entry: +0 int16 type (0 long, 1 string, 2 float, 3 boolean),
//   +2 char[32] name (NUL-terminated),
//   +34 value: int32 (long), float32 (float), int16 0/1 (boolean), or for a
//       string the offset of its text from the record's start,
//   +38 minimum (long, float) or, for a string, its maximum length in bytes
//       (the NUL included),
//   +42 maximum (long, float) or, for a string, the offset of its choice
//       list from the record's start, 0 for none.
// The string area holds, per string property in entry order, a field of
// exactly its maximum length (the text NUL-terminated at its start), then
// its choices when it has any: NUL-terminated texts ended by an empty one.
// A missing minimum or maximum is the type's extreme.
#pragma once

#include <cfloat>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum : int32_t {
    PROPREC_TYPE = 0,
    PROPREC_LENGTH = 2,
    PROPREC_COUNT = 4,
    PROPREC_FLAG = 6,
    PROPREC_ENTRIES = 8,
    kPropertyEntrySize = 46,
    PROPENT_TYPE = 0,
    PROPENT_NAME = 2,
    PROPENT_VALUE = 34,      // string: offset of its text
    PROPENT_MINIMUM = 38,    // string: maximum length
    PROPENT_MAXIMUM = 42,    // string: offset of its choices, 0 none
    kPropertyNameSize = 32,  // the NUL included
    kPropertyRecordRoom = 32752,
};
constexpr int16_t kPropertyRecordFlag = 1;
constexpr int32_t PROPENT_STRING_TEXT = PROPENT_VALUE;
constexpr int32_t PROPENT_STRING_LENGTH = PROPENT_MINIMUM;
constexpr int32_t PROPENT_STRING_CHOICES = PROPENT_MAXIMUM;

enum : int32_t {
    PROPTYPE_NONE = -1,
    PROPTYPE_LONG = 0,
    PROPTYPE_STRING = 1,
    PROPTYPE_FLOAT = 2,
    PROPTYPE_BOOLEAN = 3,
    kPropertyTypes = 4,
};
constexpr int32_t kNoLongMinimum = INT32_MIN, kNoLongMaximum = INT32_MAX;
constexpr float kNoFloatMinimum = -FLT_MAX, kNoFloatMaximum = FLT_MAX;
constexpr int32_t kDefaultStringLength = 32;

// The type's name: "long", "string", "float", "boolean"; "" for another number.
const char* PropertyTypeName(int32_t type);
// The order of the form's type list: long, float, string, boolean.
constexpr int32_t kPropertyTypeListOrder[kPropertyTypes] = {PROPTYPE_LONG, PROPTYPE_FLOAT, PROPTYPE_STRING, PROPTYPE_BOOLEAN};

// One property's value and limits.
class PropertyValue {
public:
    explicit PropertyValue(int32_t type) : type(type) {}
    virtual ~PropertyValue() = default;
    virtual std::unique_ptr<PropertyValue> Clone() const = 0;
    const int32_t type;
};
class LongProperty : public PropertyValue {
public:
    LongProperty() : PropertyValue(PROPTYPE_LONG) {}
    std::unique_ptr<PropertyValue> Clone() const override { return std::make_unique<LongProperty>(*this); }
    int32_t value = 0, maximum = kNoLongMaximum, minimum = kNoLongMinimum;
};
class FloatProperty : public PropertyValue {
public:
    FloatProperty() : PropertyValue(PROPTYPE_FLOAT) {}
    std::unique_ptr<PropertyValue> Clone() const override { return std::make_unique<FloatProperty>(*this); }
    float value = 0, maximum = kNoFloatMaximum, minimum = kNoFloatMinimum;
};
class StringProperty : public PropertyValue {
public:
    StringProperty() : PropertyValue(PROPTYPE_STRING) {}
    std::unique_ptr<PropertyValue> Clone() const override { return std::make_unique<StringProperty>(*this); }
    int32_t maxLength = kDefaultStringLength;  // bytes, the NUL included
    std::string text;
    std::vector<std::string> choices;
};
class BooleanProperty : public PropertyValue {
public:
    BooleanProperty() : PropertyValue(PROPTYPE_BOOLEAN) {}
    std::unique_ptr<PropertyValue> Clone() const override { return std::make_unique<BooleanProperty>(*this); }
    uint8_t value = 0;
};

// One row of the property list: its name and its value (null for a new item
// the form has not filled yet).
struct PropertyItem {
    std::string name;
    std::unique_ptr<PropertyValue> value;
};
using PropertyList = std::vector<std::unique_ptr<PropertyItem>>;

// ---- the record ---------------------------------------------------------------------------------------
// Reads a record (its bytes as stored, `length` of them) into a list; false
// (the reason in *why) when a count, offset or length does not fit the
// record.
bool ReadPropertyRecord(const uint8_t* record, int32_t length, PropertyList* out, std::string* why);
// The record of a list (entries in list order, the flag word 1); empty when
// an item has no value or the record would exceed kPropertyRecordRoom.
std::vector<uint8_t> BuildPropertyRecord(const PropertyList& list);

// ---- the object's record ------------------------------------------------------------------------------
// The object's property record, or null.
uint8_t* ObjectPropertyRecord(int16_t object);
// The object's properties: false without a record or with a damaged one.
bool LoadObjectProperties(int16_t object, PropertyList* out);
// Number of properties of the object (0 without a record or a damaged one).
int32_t ObjectPropertyCount(int16_t object);
// Stores the list as the object's record (behind its header when it had
// none), or removes the record when the list is empty, as one undo step.
// 0; -1 when the record would be too long (the message is shown unless
// quiet) or memory ran out (the step is rolled back). Nothing changes then.
int32_t StoreObjectProperties(int16_t object, const PropertyList& list, bool quiet = false);
// After a stored definition or stored values: when bit 0 of the single-shot
// preference is set, the programs of the drag object run once and the
// object they leave is made current.
void RunProgramsAfterPropertyEdit();

// ---- texts and checks ----------------------------------------------------------------------------------
// The value as the list shows it: "%d", the text, "%g", "true" / "false".
std::string PropertyValueText(const PropertyValue* value);

// The form of one property (the Edit Property dialog's fields).
struct PropertyForm {
    std::string name;
    int32_t type = PROPTYPE_NONE;
    std::string value, minimum, maximum, length, choices;
};
// The form filled from an item ("%d" / "%g", limits empty when they are the
// extremes, the choices each followed by CR LF; a boolean "1" or "0").
PropertyForm PropertyFormOf(const PropertyItem& item);
// The fields a change of the type gives: Value "" (string), "0.0" (float),
// "0" (others); Min, Max and the choices empty; Length "32" for a string.
void ResetPropertyForm(PropertyForm* form, int32_t type);
// Checks the form in order; "" and the new value in *out, or the message of
// the first fault.
std::string CheckPropertyForm(const PropertyForm& form, std::unique_ptr<PropertyValue>* out);
// The message for a name that another row (all but `self`, -1 none) holds; "" when free.
std::string DuplicatePropertyName(const PropertyList& list, const std::string& name, int32_t self);

// A value typed into the list's Value cell (for booleans and strings with
// choices the text of the chosen item): "" when stored into *value, else the
// message (nothing stored).
std::string StoreTypedPropertyValue(PropertyValue* value, const std::string& text);

// ---- the values of an object (the Properties dialog) ------------------------------------------------
// Stores typed values into the object's record in place as one undo step:
// `texts` one per entry ("%d", "%g", the string, "1"/"0" for a boolean).
// "" when stored (the flag word set to 1); else the message of the first
// long or float out of its limits or not a number, and *badEntry its index.
std::string StoreObjectPropertyValues(int16_t object, const std::vector<std::string>& texts, int32_t* badEntry);

// ---- the Properties command -------------------------------------------------------------------------
enum class PropertiesAnswer { Nothing, NoProperties, ShowDialog };
// What the Properties command or an insertion does for the object:
// no properties: the message, or nothing after a drop; with properties,
// nothing when the preference hides the dialog after a drop and Alt is up.
PropertiesAnswer PropertiesDialogAnswer(int16_t object, bool afterDrop, bool hideAfterDrop, bool altHeld);

// ---- world-editor commands ----------------------------------------------------------------------------
// Properties...: the selected object's values (or the message that it has none).
void WorldCmd_Properties();
// Define Properties...: the dialogue EDIT_W_PROPERTIES over the selected object.
void WorldCmd_DefineProperties();
