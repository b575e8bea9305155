/*
 * Turns an object's property record into a list of typed values and back, checks what the user
 * typed, and writes results into the world under undo. Reading goes from the object's record
 * through ReadPropertyRecord into a PropertyList. A changed definition passes CheckPropertyForm
 * and is then rebuilt as a whole by StoreObjectProperties, while new values alone are written over
 * the existing record by StoreObjectPropertyValues. Both storing paths begin an undo step before
 * touching the world bytes and mark the world changed at the end. The checks answer with a message
 * text, and an empty string means success.
 */
#include "editors/world/world_properties.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editors/world/world_codes.h"
#include "editors/world/world_create.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

namespace {

// Indexed directly by the property type code, so the order has to follow the PROPTYPE values.
constexpr const char* kTypeNames[kPropertyTypes] = {"long", "string", "float", "boolean"};
constexpr int32_t kMaxRunLength = 0xFFFF;      // an object's records and end mark
constexpr int32_t kMaxChoices = 1024;          // choices read from one list
constexpr uint32_t kSingleShotAfterProperties = 0x1;
// Used in two ways: as a set of two characters when a text is cut into lines, and as the
// two-character break when lines are joined.
constexpr const char* kLineBreak = "\r\n";

float LoadF32(const uint8_t* p, size_t at) { return fwbytes::Load<float>(p, at); }
void StoreF32(uint8_t* p, size_t at, float v) { fwbytes::Store(p, at, v); }

// Lets a check report its reason and leave in one statement; callers that don't want the reason
// pass null.
bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// A NUL-terminated text inside [at, end) of the record; false when it has no end there.
bool TextAt(const uint8_t* record, int32_t at, int32_t end, std::string* out) {
    // Tested before the scan, because end - at becomes an unsigned size and a negative difference
    // would turn into a huge one.
    if (at < 0 || at >= end) return false;
    const void* nul = std::memchr(record + at, 0, size_t(end - at));
    if (!nul) return false;
    out->assign(reinterpret_cast<const char*>(record + at), size_t(static_cast<const uint8_t*>(nul) - (record + at)));
    return true;
}

// "%d" as the dialogs read it: leading blanks, a sign and at least one digit;
// what follows the digits is ignored. False for no number or one outside 32 bits.
bool ReadLong(const std::string& text, int32_t* out) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    // Parsed wider than the result so that the 32-bit limits can be compared: 3000000000 parses
    // here, lies above 2147483647 and is refused below.
    const long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *out = int32_t(v);
    return true;
}

// "%g" as the dialogs read it; false for no number or one beyond a float.
bool ReadFloat(const std::string& text, float* out) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s, &end);
    // strtod also accepts "inf" and "nan", which the finite test refuses. 1e39 is a valid double
    // but lies above FLT_MAX, about 3.4e38, and has to be caught before the conversion to float.
    if (end == s || !std::isfinite(v) || std::fabs(v) > double(FLT_MAX)) return false;
    *out = float(v);
    return true;
}

std::string LongText(int32_t v) { return FormatChecked("%d", {int(v)}); }
// %g keeps six significant digits, so 0.1234567 becomes "0.123457" and a text read back can differ
// slightly from the stored value.
std::string FloatText(float v) { return FormatChecked("%g", {double(v)}); }

// The choices text cut into lines at CR and LF (a run of them is one break);
// an empty line ends the list.
std::vector<std::string> ChoiceLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find_first_of(kLineBreak, at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Only a break at the very start can give an empty line, since later runs of breaks are
        // skipped whole. "red", two breaks and "blue" give two lines; a text that begins with a
        // break gives none.
        if (line.empty()) break;
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        at = text.find_first_not_of(kLineBreak, end);
        if (at == std::string::npos) break;
    }
    return lines;
}

std::string Message(int32_t number) { return Msg(number); }

std::string RangeMessage(const PropertyValue& v) {
    if (v.type == PROPTYPE_LONG) {
        const auto& l = static_cast<const LongProperty&>(v);
        return FormatChecked(Msg(MSG_PROP_LONG_RANGE), {int(l.minimum), int(l.maximum)});
    }
    const auto& f = static_cast<const FloatProperty&>(v);
    return FormatChecked(Msg(MSG_PROP_FLOAT_RANGE), {double(f.minimum), double(f.maximum)});
}

}  // namespace

const char* PropertyTypeName(int32_t type) { return type >= 0 && type < kPropertyTypes ? kTypeNames[type] : ""; }

// ---- the record -----------------------------------------------------------------------------------------

bool ReadPropertyRecord(const uint8_t* record, int32_t length, PropertyList* out, std::string* why) {
    // Cleared first, so after a failure the list holds just the entries read before the failing
    // one. Callers have to go by the result, not by the list's size.
    out->clear();
    // The fixed head must be present before its type, length and count words are read.
    if (!record || length < PROPREC_ENTRIES) return Fail(why, "the property record is cut short");
    if (LoadI16(record, PROPREC_TYPE) != ATTR_PROPERTIES || LoadU16(record, PROPREC_LENGTH) > length ||
        LoadU16(record, PROPREC_LENGTH) < PROPREC_ENTRIES)
        return Fail(why, "the property record's length is wrong");
    // From here on the record's own length is the limit, even when the caller's buffer is longer.
    length = LoadU16(record, PROPREC_LENGTH);
    const int32_t count = LoadI16(record, PROPREC_COUNT);
    if (count < 0 || PROPREC_ENTRIES + int64_t(count) * kPropertyEntrySize > length)
        return Fail(why, "the property count does not fit the record");
    // The text area begins behind the last entry. Offsets below this point would lead into the
    // head or the entries and are refused.
    const int32_t strings = PROPREC_ENTRIES + count * kPropertyEntrySize;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = record + PROPREC_ENTRIES + i * kPropertyEntrySize;
        auto item = std::make_unique<PropertyItem>();
        const char* name = reinterpret_cast<const char*>(e + PROPENT_NAME);
        // The name field may be full and without a NUL, so the scan is bounded and the last byte
        // is never taken as part of the name.
        item->name.assign(name, strnlen(name, kPropertyNameSize - 1));
        switch (LoadI16(e, PROPENT_TYPE)) {
            case PROPTYPE_LONG: {
                auto v = std::make_unique<LongProperty>();
                v->value = LoadI32(e, PROPENT_VALUE);
                v->minimum = LoadI32(e, PROPENT_MINIMUM);
                v->maximum = LoadI32(e, PROPENT_MAXIMUM);
                item->value = std::move(v);
                break;
            }
            case PROPTYPE_FLOAT: {
                auto v = std::make_unique<FloatProperty>();
                v->value = LoadF32(e, PROPENT_VALUE);
                v->minimum = LoadF32(e, PROPENT_MINIMUM);
                v->maximum = LoadF32(e, PROPENT_MAXIMUM);
                item->value = std::move(v);
                break;
            }
            case PROPTYPE_STRING: {
                auto v = std::make_unique<StringProperty>();
                const int32_t text = LoadI32(e, PROPENT_STRING_TEXT);
                v->maxLength = LoadI32(e, PROPENT_STRING_LENGTH);
                // Both numbers come from the record, so the sum is made in 64 bits: 2000000000 +
                // 2000000000 would wrap to a negative number in 32 bits and pass the test. A
                // length below 1 leaves no room for the NUL.
                if (v->maxLength < 1 || text < strings || int64_t(text) + v->maxLength > length)
                    return Fail(why, "a string property lies outside the record");
                // The field holds the text at its start; a field without its NUL is cut.
                const char* t = reinterpret_cast<const char*>(record + text);
                v->text.assign(t, strnlen(t, size_t(v->maxLength - 1)));
                const int32_t choices = LoadI32(e, PROPENT_STRING_CHOICES);
                // Offset 0 means the property has no choice list. It can't be a real position,
                // because the head lies there.
                if (choices != 0) {
                    if (choices < strings || choices >= length) return Fail(why, "a choice list lies outside the record");
                    int32_t at = choices;
                    // The choices are NUL-terminated texts one after another, ended by an empty
                    // one. With "red" and "blue" from offset 100, the reads start at 100, 104 and
                    // 109, and the empty text at 109 ends the list.
                    for (;;) {
                        std::string choice;
                        if (!TextAt(record, at, length, &choice)) return Fail(why, "a choice list has no end");
                        if (choice.empty()) break;
                        if (int32_t(v->choices.size()) >= kMaxChoices) return Fail(why, "a choice list is too long");
                        at += int32_t(choice.size()) + 1;
                        v->choices.push_back(std::move(choice));
                    }
                }
                item->value = std::move(v);
                break;
            }
            case PROPTYPE_BOOLEAN: {
                auto v = std::make_unique<BooleanProperty>();
                // The boolean takes 16 bits of the value field, unlike the 32-bit long; any
                // nonzero word is read as 1.
                v->value = LoadI16(e, PROPENT_VALUE) != 0 ? 1 : 0;
                item->value = std::move(v);
                break;
            }
            default: return Fail(why, "a property has an unknown type");
        }
        out->push_back(std::move(item));
    }
    return true;
}

// Works in two passes: the first adds up the size and refuses what can't be stored, the second
// fills the bytes. An empty vector means failure, since even an empty list would give a record
// with a head.
std::vector<uint8_t> BuildPropertyRecord(const PropertyList& list) {
    const int64_t head = PROPREC_ENTRIES + int64_t(list.size()) * kPropertyEntrySize;
    int64_t total = head;
    for (const auto& item : list) {
        if (!item || !item->value) return {};
        if (item->value->type != PROPTYPE_STRING) continue;
        const auto& s = static_cast<const StringProperty&>(*item->value);
        if (s.maxLength < 1) return {};
        total += s.maxLength;
        if (!s.choices.empty()) {
            for (const std::string& c : s.choices) total += int64_t(c.size()) + 1;
            total += 1;
        }
        if (total > kPropertyRecordRoom) return {};
    }
    // Entries that are not strings skip the test inside the loop, so the size of the entry table
    // has to be checked once more here.
    if (total > kPropertyRecordRoom) return {};
    // The zero fill is relied on below: it supplies the NULs behind names, texts and choices, the
    // empty text that ends a choice list, and the zero offset of a string without choices.
    std::vector<uint8_t> r(size_t(total), 0);
    StoreI16(r.data(), PROPREC_TYPE, ATTR_PROPERTIES);
    StoreU16(r.data(), PROPREC_LENGTH, uint16_t(total));
    StoreI16(r.data(), PROPREC_COUNT, int16_t(list.size()));
    StoreI16(r.data(), PROPREC_FLAG, kPropertyRecordFlag);
    int32_t area = int32_t(head);
    for (size_t i = 0; i < list.size(); ++i) {
        uint8_t* e = r.data() + PROPREC_ENTRIES + i * kPropertyEntrySize;
        const PropertyValue& v = *list[i]->value;
        StoreI16(e, PROPENT_TYPE, int16_t(v.type));
        // At most kPropertyNameSize - 1 bytes are copied, so the zero in the field's last byte
        // stays as the terminator.
        std::memcpy(e + PROPENT_NAME, list[i]->name.data(), std::min<size_t>(list[i]->name.size(), kPropertyNameSize - 1));
        switch (v.type) {
            case PROPTYPE_LONG: {
                const auto& l = static_cast<const LongProperty&>(v);
                StoreI32(e, PROPENT_VALUE, l.value);
                StoreI32(e, PROPENT_MINIMUM, l.minimum);
                StoreI32(e, PROPENT_MAXIMUM, l.maximum);
                break;
            }
            case PROPTYPE_FLOAT: {
                const auto& f = static_cast<const FloatProperty&>(v);
                StoreF32(e, PROPENT_VALUE, f.value);
                StoreF32(e, PROPENT_MINIMUM, f.minimum);
                StoreF32(e, PROPENT_MAXIMUM, f.maximum);
                break;
            }
            case PROPTYPE_STRING: {
                const auto& s = static_cast<const StringProperty&>(v);
                StoreI32(e, PROPENT_STRING_TEXT, area);
                StoreI32(e, PROPENT_STRING_LENGTH, s.maxLength);
                std::memcpy(r.data() + area, s.text.data(), std::min<size_t>(s.text.size(), size_t(s.maxLength - 1)));
                // The whole field is reserved, not just the text's length: "red" with a maximum
                // length of 10 takes 10 bytes. That room lets StoreObjectPropertyValues put in a
                // longer text later without moving anything.
                area += s.maxLength;
                if (!s.choices.empty()) {
                    StoreI32(e, PROPENT_STRING_CHOICES, area);
                    for (const std::string& c : s.choices) {
                        std::memcpy(r.data() + area, c.data(), c.size());
                        area += int32_t(c.size()) + 1;
                    }
                    area += 1;  // the empty text that ends the list
                }
                break;
            }
            case PROPTYPE_BOOLEAN:
                StoreI16(e, PROPENT_VALUE, int16_t(static_cast<const BooleanProperty&>(v).value ? 1 : 0));
                break;
            default: return {};
        }
    }
    // The fill has to use exactly the bytes counted in the first pass, so a change to the layout
    // must be made in both.
    assert(area == total);
    return r;
}

// ---- the object's record -------------------------------------------------------------------------------

uint8_t* ObjectPropertyRecord(int16_t object) {
    if (object < 0 || object >= kMaxObjects || !GetObjectHeader(uint32_t(object))) return nullptr;
    return GetObjectAttr(uint32_t(object), ATTR_PROPERTIES);
}

bool LoadObjectProperties(int16_t object, PropertyList* out) {
    out->clear();
    const uint8_t* r = ObjectPropertyRecord(object);
    return r && ReadPropertyRecord(r, LoadU16(r, ATTRHEAD_LENGTH), out, nullptr);
}

// A record that can't be read counts as no properties, the same as a missing one.
int32_t ObjectPropertyCount(int16_t object) {
    PropertyList list;
    return LoadObjectProperties(object, &list) ? int32_t(list.size()) : 0;
}

// Replaces, adds or removes the object's record, depending on whether one exists and whether the
// list is empty. Gives 0 on success, also when there was nothing to remove, and -1 on failure;
// `quiet` suppresses only the alert about the length.
int32_t StoreObjectProperties(int16_t object, const PropertyList& list, bool quiet) {
    uint8_t* h = object >= 0 && object < kMaxObjects ? GetObjectHeader(uint32_t(object)) : nullptr;
    if (!h) return -1;
    std::vector<uint8_t> bytes;
    if (!list.empty()) bytes = BuildPropertyRecord(list);
    uint8_t* old = ObjectPropertyRecord(object);
    const int32_t oldLength = old ? LoadU16(old, ATTRHEAD_LENGTH) : 0;
    const int32_t newLength = int32_t(bytes.size());
    // Empty bytes for a list that isn't empty mean the build failed, while an empty list asks for
    // removal. The run length must also stay within 16 bits: 65000 with an old record of 100 bytes
    // and a new one of 700 would give 65600, above 65535.
    if ((!list.empty() && bytes.empty()) || int32_t(LoadU16(h, OBJ_RUN_LENGTH)) + newLength - oldLength > kMaxRunLength) {
        if (!quiet) AlertBox(Msg(MSG_PROP_RECORD_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
        return -1;
    }
    if (!old && list.empty()) return 0;
    // A new record goes in directly behind the object's header record, ahead of the other records.
    uint8_t* at = old ? old : h + LoadU16(h, ATTRHEAD_LENGTH);
    BeginUndoStep();
    // Reset here so that the test after the change tells of this step and not of an earlier
    // shortage.
    gOutOfMemoryFlag = 0;
    if (bytes.empty()) {
        // The old bytes have to be saved before the removal closes the gap over them.
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, oldLength, 0, at);
        ReplaceWorldBytes(at, 0, oldLength, gWorldBlock + gWorldBlockUsed, nullptr);
    } else {
        PutAttributeRecord(at, oldLength, bytes.data(), newLength, UNDO_KIND_WORLD);
    }
    if (gOutOfMemoryFlag) return -1;
    RecordUndoStepHeader(int32_t(WORLDCMD_DEFINE_PROPERTIES));
    gDirtyFlags |= CHUNKBIT_WORLD;
    return 0;
}

// Does nothing unless the single-shot option for property edits is set and the dragged object
// still exists. What the program run returns becomes the current object.
void RunProgramsAfterPropertyEdit() {
    if (!(uint32_t(KplSingleShotOptions()) & kSingleShotAfterProperties)) return;
    if (gDragObject < 0 || gDragObject >= kMaxObjects || !GetObjectHeader(uint32_t(gDragObject))) return;
    SetCurrentObject(RunObjectProgramsOnce(gDragObject, 0));
}

// ---- texts and checks -----------------------------------------------------------------------------------

std::string PropertyValueText(const PropertyValue* v) {
    if (!v) return {};
    switch (v->type) {
        case PROPTYPE_LONG: return LongText(static_cast<const LongProperty*>(v)->value);
        case PROPTYPE_FLOAT: return FloatText(static_cast<const FloatProperty*>(v)->value);
        case PROPTYPE_STRING: return static_cast<const StringProperty*>(v)->text;
        case PROPTYPE_BOOLEAN: return static_cast<const BooleanProperty*>(v)->value ? "true" : "false";
        default: return {};
    }
}

// Fills the form with texts that CheckPropertyForm can read back. An item without a value gives
// just the name.
PropertyForm PropertyFormOf(const PropertyItem& item) {
    PropertyForm f;
    f.name = item.name;
    if (!item.value) return f;
    f.type = item.value->type;
    switch (f.type) {
        case PROPTYPE_LONG: {
            const auto& l = static_cast<const LongProperty&>(*item.value);
            f.value = LongText(l.value);
            // A bound equal to the "no limit" value is left blank, and CheckPropertyForm in turn
            // leaves its default bound in place for a blank field.
            if (l.minimum != kNoLongMinimum) f.minimum = LongText(l.minimum);
            if (l.maximum != kNoLongMaximum) f.maximum = LongText(l.maximum);
            break;
        }
        case PROPTYPE_FLOAT: {
            const auto& x = static_cast<const FloatProperty&>(*item.value);
            f.value = FloatText(x.value);
            if (x.minimum != kNoFloatMinimum) f.minimum = FloatText(x.minimum);
            if (x.maximum != kNoFloatMaximum) f.maximum = FloatText(x.maximum);
            break;
        }
        case PROPTYPE_STRING: {
            const auto& s = static_cast<const StringProperty&>(*item.value);
            f.value = s.text;
            f.length = LongText(s.maxLength);
            // The break behind the last choice does no harm, because ChoiceLines stops when
            // nothing but breaks is left.
            for (const std::string& c : s.choices) f.choices += c + kLineBreak;
            break;
        }
        case PROPTYPE_BOOLEAN: f.value = static_cast<const BooleanProperty&>(*item.value).value ? "1" : "0"; break;
        default: break;
    }
    return f;
}

// Everything that depends on the type starts anew, but the name stays, so changing the type does
// not lose it.
void ResetPropertyForm(PropertyForm* form, int32_t type) {
    form->type = type;
    form->value = type == PROPTYPE_STRING ? "" : type == PROPTYPE_FLOAT ? "0.0" : "0";
    form->minimum.clear();
    form->maximum.clear();
    form->choices.clear();
    form->length = type == PROPTYPE_STRING ? LongText(kDefaultStringLength) : "";
}

// `out` is set only on success and left untouched when a message is returned. The bounds are read
// before the value, since the range test needs them; if both bounds are unreadable, the maximum is
// reported.
std::string CheckPropertyForm(const PropertyForm& f, std::unique_ptr<PropertyValue>* out) {
    if (f.name.empty()) return Message(MSG_PROP_EMPTY_NAME);
    switch (f.type) {
        case PROPTYPE_LONG: {
            auto v = std::make_unique<LongProperty>();
            if (!f.maximum.empty() && !ReadLong(f.maximum, &v->maximum)) return Message(MSG_PROP_MAX_NOT_NUMBER);
            if (!f.minimum.empty() && !ReadLong(f.minimum, &v->minimum)) return Message(MSG_PROP_MIN_NOT_NUMBER);
            int32_t value = 0;
            if (!ReadLong(f.value, &value)) {
                // A number beyond 32 bits lies outside every range.
                char* end = nullptr;
                const char* s = f.value.c_str();
                (void)std::strtoll(s, &end, 10);
                // The second parse tells the two failures apart: "abc" consumes nothing and is not
                // a number, while "3000000000" is a number out of range.
                return Message(end == s ? MSG_PROP_VALUE_NOT_NUMBER : MSG_PROP_OUT_OF_RANGE);
            }
            if (value < v->minimum || value > v->maximum) return Message(MSG_PROP_OUT_OF_RANGE);
            v->value = value;
            *out = std::move(v);
            return {};
        }
        case PROPTYPE_FLOAT: {
            auto v = std::make_unique<FloatProperty>();
            if (!f.maximum.empty() && !ReadFloat(f.maximum, &v->maximum)) return Message(MSG_PROP_MAX_NOT_NUMBER);
            if (!f.minimum.empty() && !ReadFloat(f.minimum, &v->minimum)) return Message(MSG_PROP_MIN_NOT_NUMBER);
            float value = 0;
            if (!ReadFloat(f.value, &value)) return Message(MSG_PROP_VALUE_NOT_NUMBER);
            if (value < v->minimum || value > v->maximum) return Message(MSG_PROP_OUT_OF_RANGE);
            v->value = value;
            *out = std::move(v);
            return {};
        }
        case PROPTYPE_STRING: {
            auto v = std::make_unique<StringProperty>();
            if (!ReadLong(f.length, &v->maxLength)) return Message(MSG_PROP_LENGTH_NOT_NUMBER);
            // The length counts the NUL, so a length of 5 takes at most 4 bytes. A length of 0 or
            // less always fails here, because even an empty text has size 0.
            if (int64_t(f.value.size()) >= v->maxLength) return Message(MSG_PROP_STRING_TOO_LONG);
            v->text = f.value;
            for (std::string& line : ChoiceLines(f.choices)) {
                // Each choice has to fit the field as well, so that picking one gives a value that
                // needs no cutting.
                if (int64_t(line.size()) >= v->maxLength) return Message(MSG_PROP_STRING_TOO_LONG);
                v->choices.push_back(std::move(line));
            }
            *out = std::move(v);
            return {};
        }
        case PROPTYPE_BOOLEAN: {
            auto v = std::make_unique<BooleanProperty>();
            int32_t value = 0;
            if (!ReadLong(f.value, &value)) return Message(MSG_PROP_BOOLEAN_NOT_NUMBER);
            v->value = value != 0 ? 1 : 0;
            *out = std::move(v);
            return {};
        }
        default: return Message(MSG_PROP_NO_TYPE);
    }
}

// `self` is the index of the entry being edited, which may keep its own name; a negative index
// compares against the whole list. The comparison is exact, including case.
std::string DuplicatePropertyName(const PropertyList& list, const std::string& name, int32_t self) {
    for (size_t i = 0; i < list.size(); ++i)
        if (int32_t(i) != self && list[i] && list[i]->name == name)
            return FormatChecked(Msg(MSG_PROP_DUPLICATE_NAME), {name.c_str()});
    return {};
}

// Changes only the value in memory. A long or float that is unreadable or out of range leaves the
// old value and returns the allowed range as the message.
std::string StoreTypedPropertyValue(PropertyValue* v, const std::string& text) {
    if (!v) return {};
    switch (v->type) {
        case PROPTYPE_LONG: {
            auto* l = static_cast<LongProperty*>(v);
            int32_t value = 0;
            if (!ReadLong(text, &value) || value < l->minimum || value > l->maximum) return RangeMessage(*v);
            l->value = value;
            return {};
        }
        case PROPTYPE_FLOAT: {
            auto* x = static_cast<FloatProperty*>(v);
            float value = 0;
            if (!ReadFloat(text, &value) || value < x->minimum || value > x->maximum) return RangeMessage(*v);
            x->value = value;
            return {};
        }
        case PROPTYPE_STRING: {
            auto* s = static_cast<StringProperty*>(v);
            // A long text is cut rather than refused, unlike in CheckPropertyForm: a maximum
            // length of 5 keeps the first 4 bytes.
            s->text = text.substr(0, size_t(std::max(0, s->maxLength - 1)));
            return {};
        }
        // Matches the words given by PropertyValueText; any text other than exactly "true" is
        // stored as 0.
        case PROPTYPE_BOOLEAN: static_cast<BooleanProperty*>(v)->value = text == "true" ? 1 : 0; return {};
        default: return {};
    }
}

// Texts belong to properties by position, and properties beyond the last text keep their values.
// One bad number stops the whole store, with its index in `badEntry` if that is given. An object
// without a readable record returns the empty string with nothing stored.
std::string StoreObjectPropertyValues(int16_t object, const std::vector<std::string>& texts, int32_t* badEntry) {
    PropertyList list;
    if (!LoadObjectProperties(object, &list)) return {};
    // Every long and float is checked before anything is stored.
    for (size_t i = 0; i < list.size() && i < texts.size(); ++i) {
        PropertyValue* v = list[i]->value.get();
        if (v->type != PROPTYPE_LONG && v->type != PROPTYPE_FLOAT) continue;
        std::string why = StoreTypedPropertyValue(v, texts[i]);
        if (!why.empty()) {
            if (badEntry) *badEntry = int32_t(i);
            return why;
        }
    }
    uint8_t* r = ObjectPropertyRecord(object);
    const int32_t length = LoadU16(r, ATTRHEAD_LENGTH);
    BeginUndoStep();
    // Old and new length are equal because values are overwritten in place, so the offsets inside
    // the record remain valid throughout the loop below.
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, length, length, r);
    for (size_t i = 0; i < list.size() && i < texts.size(); ++i) {
        uint8_t* e = r + PROPREC_ENTRIES + i * kPropertyEntrySize;
        const PropertyValue& v = *list[i]->value;
        switch (v.type) {
            case PROPTYPE_LONG: StoreI32(e, PROPENT_VALUE, static_cast<const LongProperty&>(v).value); break;
            case PROPTYPE_FLOAT: StoreF32(e, PROPENT_VALUE, static_cast<const FloatProperty&>(v).value); break;
            case PROPTYPE_STRING: {
                const auto& s = static_cast<const StringProperty&>(v);
                // The checked record holds the whole field.
                uint8_t* field = r + LoadI32(e, PROPENT_STRING_TEXT);
                const std::string text = texts[i].substr(0, size_t(s.maxLength - 1));
                // The field is cleared first to leave no tail of the old text: "red" written over
                // "green" would otherwise read "reden".
                std::memset(field, 0, size_t(s.maxLength));
                std::memcpy(field, text.data(), text.size());
                break;
            }
            case PROPTYPE_BOOLEAN: {
                int32_t on = 0;
                // Here a boolean arrives as a number, as in the property form; a text that isn't a
                // number stores 0.
                StoreI16(e, PROPENT_VALUE, int16_t(ReadLong(texts[i], &on) && on != 0 ? 1 : 0));
                break;
            }
            default: break;
        }
    }
    StoreI16(r, PROPREC_FLAG, kPropertyRecordFlag);
    RecordUndoStepHeader(int32_t(WORLDCMD_PROPERTIES));
    gDirtyFlags |= CHUNKBIT_WORLD;
    return {};
}

// Having no properties is worth a message only when the dialogue was asked for, not after a drop.
// The hide option applies only after a drop, and holding Alt overrides it.
PropertiesAnswer PropertiesDialogAnswer(int16_t object, bool afterDrop, bool hideAfterDrop, bool altHeld) {
    if (ObjectPropertyCount(object) == 0) return afterDrop ? PropertiesAnswer::Nothing : PropertiesAnswer::NoProperties;
    if (hideAfterDrop && !altHeld && afterDrop) return PropertiesAnswer::Nothing;
    return PropertiesAnswer::ShowDialog;
}

void WorldCmd_Properties() {
    // Without a selected object the command says so rather than doing nothing.
    if (!gSelectedObject) {
        AlertBox(Msg(MSG_NO_CURRENT_OBJECT), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    // gSelectedObject points at the object's header, so the number is taken from there.
    ShowObjectProperties(LoadI16(gSelectedObject, OBJ_NUMBER), 0);
}

void WorldCmd_DefineProperties() { RunDialogue("EDIT_W_PROPERTIES"); }
