// The world stamp: a 644-byte record with the date, three names, a
// description, an optional password and permission words, carried by a chunk
// file, a container member or a container (its offset sits at byte 236 of the
// header) and stored scrambled. Its chunk id is ".QH.".
//
// In memory, as on disk, the password field holds the text combined byte by
// byte with the running key of bytes 0..3 ((k0 + i * k1) modulo 256); a record
// that was read can therefore be written again as it is.
#pragma once

#include <cstdint>

constexpr int32_t kWorldStampSize = 644;

// Field offsets of T_WORLDSTAMP.
enum : int32_t {
    STAMP_KEY = 0,            // k0..k3, stored plain
    STAMP_DAY = 4,
    STAMP_MONTH = 5,
    STAMP_YEAR = 6,           // year - 1900
    STAMP_RESERVED_BYTE = 7,
    STAMP_NAME1 = 8,          // three names of 32 bytes, zero-terminated
    STAMP_NAME2 = 40,
    STAMP_NAME3 = 72,
    STAMP_NAME_SIZE = 32,
    STAMP_DESCRIPTION = 104,  // 492 bytes, zero-terminated
    STAMP_DESCRIPTION_SIZE = 492,
    STAMP_PASSWORD = 596,     // 20 bytes, each XOR (k0 + i * k1)
    STAMP_PASSWORD_SIZE = 20,
    STAMP_PRESENCE = 616,     // int32, non-zero when in force
    STAMP_WORD620 = 620,
    STAMP_WORD624 = 624,
    STAMP_PERMISSION628 = 628,
    STAMP_PERMISSION632 = 632,
    STAMP_PERMISSION = 636,   // evaluated on every read
    STAMP_CHECK_SUM = 640,    // int16 sum of bytes 4..639 as signed bytes
    STAMP_CHECK_XOR = 642,    // int16 XOR of the same, widened to 16 bits
};

// Permission bits of the word at 636.
enum : int32_t {
    STAMP_PERM_NO_SAVE = 0x02,
    STAMP_PERM_NO_EDIT = 0x04,
    STAMP_PERM_NO_PASSWORD_CHANGE = 0x08,
    STAMP_PERM_NOTIFY = 0x10,
    STAMP_PERM_PASSWORD = 0x20,
};

extern uint8_t gWorldStamp[kWorldStampSize];      // the stamp read with the last chunk load
extern uint8_t gOpenWorldStamp[kWorldStampSize];  // the open world's container stamp
// Remembered permission result of a container's stamp once its password was
// asked for; -1 when none.
extern int32_t gWorldStampResult;
// Set while the stamp being checked came from a container header.
extern int32_t gStampFromContainer;

// Reads the stamp(s) of a file, member or container into `stamp` and checks
// them (asking for a password when one is set): the permission result, 0 when
// there is no stamp, -1 after a report. A null path only unscrambles and checks
// the record in memory.
int32_t ReadWorldStamp(const char* path, uint8_t* stamp, int32_t flags);
// Scrambles a given stamp in place and writes it into the file (adding,
// replacing, or with a null stamp removing it); the previous version stays as
// the '1' backup. 0, or -1 after a report.
int32_t WriteWorldStamp(const char* path, uint8_t* stampOrNull, int32_t flags);
// Unscrambles `stamp` in place, verifies its check words and evaluates its
// permission word (asking for the password when required): the permission
// result, or -1 after a report.
int32_t CheckWorldPassword(const char* path, uint8_t* stamp, const char* id, int32_t flags);
// The Set Password command (function code 335): 0, or -1 when no file was
// chosen or its stamp could not be read.
int32_t FileCmd_SetPassword();
// Set Password forgets its previous choice; the engine does so as it stops.
void ForgetPasswordChoice();
