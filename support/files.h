// File access: prefix lists of directories, opens by access word or mode letters, and the
// registry of the handles opened through this layer, so that files can be closed by handle,
// by stream, by name, or all at once when the program ends.
#pragma once

#include "support/host.h"

#include <cstdint>

inline constexpr uint16_t OPN_TEXT = 0x0001;
inline constexpr uint16_t OPN_BINARY = 0x0002;
inline constexpr uint16_t OPN_NORELEASE = 0x0400;

// Registry slots, one per handle number 0..19.
inline constexpr int registry_slots = 20;
// Size of the buffers for a variable's name and for a composed path, the NUL included.
inline constexpr int path_buffer_size = 224;

// Next candidate path of a ':'-separated prefix list for the file name; pass null as the list
// to continue the previous one. "" for an element that refers to an unset variable or that
// does not fit the path buffer; null when the list is exhausted. The result lives in one
// process-wide buffer that the next call overwrites.
const char* pathexp(const char* prefixes, const char* name);

// The first candidate of the list that opens, as xhopen (no create) or xfopen would open it;
// -1 or null when none does.
int16_t phopen(const char* prefixes, const char* name, uint16_t access, uint16_t flags);
host::stream* pfopen(const char* prefixes, const char* name, const char* mode, uint16_t flags);

// Opens and registers a handle. perm is used only when access has create. -1 on failure;
// handles above 19 have no slot and are closed again.
int16_t xhopen(const char* path, uint16_t access, uint16_t flags, uint16_t perm);
// Opens a stream by mode letters ("r", "w", "a", each optionally with '+'); append creates a
// missing file. Null on failure.
host::stream* xfopen(const char* path, const char* mode, uint16_t flags);
// Makes the stream over a registered handle and records it in the handle's entry.
host::stream* xfdopen(int16_t handle, const char* mode);

// Registers a handle under name: 1, or 0 when memory is exhausted or the handle has no slot.
int fdreg(const char* name, uint16_t flags, int16_t handle);
// Frees a slot's entry and empties the slot; a handle without a slot has none.
void fdrelse(int16_t handle);

// Closes a registered handle (through its stream if it has one): 0, or -1 when the close
// failed or the handle has no entry (it is then left open).
int xclose(int16_t handle);
int xfclose(host::stream* s);
void xcloseall();
// Closes the first registered handle whose name is path, byte for byte; -1 when none is.
int xclosenm(const char* path);
// Closes what the registry holds under path, then deletes the file: 0, or -1.
int xremove(const char* path);

// The name a handle is registered under, or null.
const char* registered_name(int16_t handle);

// A registered handle as the module that opened it remembers it. Every entry the registry
// makes has a serial number of its own, so that the module can tell whether the entry is still
// the one it made: its file may have been closed by other means (the program exit) and the
// number reused since.
struct registered_handle {
    int16_t handle = -1;
    uint32_t serial = 0; // 0: none
};
// The handle's entry as it is now; serial 0 when it has none.
registered_handle registration_of(int16_t handle);
// Whether the entry the handle was registered with is still in the registry.
bool still_registered(const registered_handle& r);
// The stream that xfdopen made over the handle of that entry, while the entry is still in
// the registry; null when it is not, or when the handle has no stream.
host::stream* registered_stream(const registered_handle& r);
