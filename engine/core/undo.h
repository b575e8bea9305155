// Recording and replaying the undo journal, the save-changes question, the
// edit position under the pointer, and the calls that quiet the sound and
// timing devices around disk work. The journal's layout, its state and the
// byte-block editing primitive are in undo_journal.h, which this header
// brings along.
//
// The journal (gUndoBuffer, gUndoBufferSize bytes) fills downward:
// gUndoJournalTop points at its newest byte and the last byte of the buffer
// holds the end mark 0xFF. A record (T_UNDORECORD) is a 14-byte header
// followed by `length` data bytes:
//
//   +0  uint8  group (UNDO_GROUP); above 0 as a signed byte marks a record
//   +1  uint8  kind (UNDO_KIND)
//   +2  int32  length: data bytes that follow (the bytes before the change)
//   +6  int32  aux: length of the same range after the change
//   +10 int32  offset of the range in the kind's block (kind 113: the step
//              code; kind 112: the number of the recorded address)
//
// A step, read from the top toward the end mark: its records, newest first
// (its step header, kind 113, among them), then one separator byte 0, the
// step's oldest byte. Undo replays the newest step of a group into a redo
// buffer (gRedoBuffer) as its inverse step; redo replays that back into the
// journal. Every step undone is kept for redo, the newest on top, until a
// new step opens: as many Redos as Undos give each step again in turn.
#pragma once

#include <cstdint>

#include "engine/core/undo_journal.h"

// ---- recording --------------------------------------------------------------------------------
// 0 increments the suspend count; nonzero decrements it (not below 0).
// Returns the count.
int32_t SuspendUndoRecording(int32_t resume);
// Sets (nonzero) or clears the recording-off bit.
void DisableUndoRecording(int32_t off);
// Empties the journal: top at the end mark, suspend count 0, lost bit
// cleared; the steps kept for redo are forgotten.
void ResetUndoJournal();
// Opens a step (pushes its separator) unless recording is suspended or off,
// or steps are held. The steps kept for redo are forgotten, and the newest step
// goes when it recorded no bytes (its header alone) or every byte it recorded
// stands as it was.
void BeginUndoStep();
// Nonzero holds step boundaries, 0 lets them go again (holds count): while
// held, BeginUndoStep opens no step, so the records of the commands a command
// runs join the step it opened.
void HoldUndoSteps(int32_t hold);
// Names the current step with a step code. A step lost for want of room
// records again after its header, unless steps are held (then only after the
// header that follows the release).
void RecordUndoStepHeader(int32_t code);
// 1 when a change of `length` bytes can be recorded (the journal less 2
// bytes); otherwise asks whether to go on without undo: 0 abandons the
// change, OK empties the journal and marks the step lost.
int16_t CheckUndoRoom(int32_t length);
// Saves the `length` bytes at `pointer` that a change is about to replace by
// `aux` bytes. Returns 0 when the user chose to abandon the change, else 1
// (also when recording is off).
int16_t SaveUndoBytes(int32_t group, int32_t kind, int32_t length, int32_t aux, const uint8_t* pointer);
// The journal's allocator: makes room below the top (dropping the oldest
// steps), moves the top down by length + headerRoom and copies the length
// bytes from src above the header room. A step that cannot fit is lost.
void PushUndoRecord(const uint8_t* src, int32_t length, int32_t headerRoom);
// Drops the records of the newest step when it belongs to the group (the
// top moves to the step's separator); otherwise the nothing-to-undo alert.
void DiscardLastUndoStep(int32_t group);
// A count that changes whenever the journal's steps change otherwise than by
// records added to the newest step (a step opened, undone, redone, taken back
// or dropped, the journal emptied): a command that adds to its step over
// several runs goes on only while it is unchanged.
uint32_t UndoJournalChanges();
// True when the journal holds a step or a step is kept for redo.
bool UndoHistoryHeld();
// True when a step that Undo took back is kept for Redo.
bool RedoStepHeld();
// Takes back the step a command is recording, when the command cancels: its
// records are replayed and dropped, and nothing is kept for redo (a step that
// recorded nothing just goes). Redo is forgotten as well.
void RollBackUndoStep(int32_t group);

// ---- replaying --------------------------------------------------------------------------------
// Undoes the newest step of the group (4: the current editor's) and keeps its
// inverse for redo on top of those kept before (none are kept after a step of
// codes 24 to 26); steps that recorded no bytes, or whose recorded bytes all
// stand as they were, are dropped on the way. Returns the text to show (never
// null): "<Step name> undone", "Undone" for a step without a name.
const char* UndoLastStep(int32_t group);
// Redoes the step the newest undo took back; the one undone before it is
// next. Returns the text to show: "<Step name> redone", "Redone" for a step
// without a name, or "Nothing to redo".
const char* RedoLastStep(int32_t group);
// Forgets the steps kept for redo without freeing their blocks, which went
// with the memory of an engine run that ended.
void ForgetRedoOfEndedRun();
// The group a caller's group stands for (4 becomes the current editor's).
int32_t UndoGroupFor(int32_t group);

// ---- the save-changes question --------------------------------------------------------------
// RESULT_OK when nothing needs saving, the user discarded, or every save
// succeeded; RESULT_CANCEL when the user cancelled or a save failed.
uint32_t AskSaveChanges();

// ---- edit position ------------------------------------------------------------------------------
// The world position under the pointer in the current plan or elevation view
// (view type 0 plan, 1 to 4 the elevations, 5 from below): the two in-plane
// coordinates from the pointer, the depth coordinate from the top of the
// object under the pointer (`skip` and its subtree left out of the pick) or
// 10000 in front of the camera; each rounded toward zero to a multiple of
// gridStep when it is not 0. The sizes are the caller's box, kept for the
// editors that place one.
void SnapEditPosition(int32_t* x, int32_t* y, int32_t* z, int32_t sizeX, int32_t sizeY, int32_t sizeZ,
                      int32_t viewType, int32_t gridStep, int32_t skip);

// ---- devices around disk work -------------------------------------------------------------------
// Stop-all (operation 4) of every active sound device.
void StopAllSounds();
// Pause (operation 6) / resume (operation 5) of the current timing device
// around file access, when a timing device is active.
void PauseTimingForFileAccess(int32_t arg);
void ResumeTimingAfterFileAccess(int32_t arg);
