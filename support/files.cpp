/*
 * Expands prefix lists into candidate paths, opens files, and keeps a table of open handles
 * indexed by handle number. The searching opens try pathexp's candidates in turn; every open here
 * goes through xhopen, which registers the handle with fdreg, and xfopen then adds a stream to the
 * entry. Closing goes through xclose, which also empties the slot. The expansion position and the
 * path buffer are process-wide, so one search must finish before another starts.
 */
#include "support/files.h"

#include <cstring>

namespace {

// Owns the copied name and the entry itself; fdrelse frees both. The stream is null until xfdopen
// records one.
struct registry_entry {
    char* name;
    host::stream* stream;
    uint32_t serial;
};

registry_entry* registry[registry_slots];
uint32_t last_serial = 0;

// Expansion state: where the next element of the current list begins, and the result.
const char* continuation = nullptr;
char candidate[path_buffer_size];

bool in_registry(int16_t handle) {
    return handle >= 0 && handle < registry_slots && registry[handle] != nullptr;
}

// Appends n bytes to the candidate; false when they do not fit with the NUL.
bool append(std::size_t& len, const char* text, std::size_t n) {
    // Room is kept for the NUL: with 224 bytes, 217 + 6 = 223 fits and 218 + 6 = 224 does not.
    if (len + n >= sizeof candidate) return false;
    std::memcpy(candidate + len, text, n);
    len += n;
    candidate[len] = '\0';
    return true;
}

} // namespace

const char* pathexp(const char* prefixes, const char* name) {
    // The position points into the caller's own list, which must therefore stay alive and
    // unchanged until the search ends.
    const char* p = prefixes ? prefixes : continuation;
    if (!p) return nullptr;
    std::size_t len = 0;
    candidate[0] = '\0';
    bool unset = false, fits = true;
    while (*p && *p != ':') {
        if (*p != '$') {
            fits = fits && append(len, p, 1);
            ++p;
            continue;
        }
        const char* start = ++p;
        // A variable name ends only at ':', '\\' or the end of the list, so "$A$B" asks for one
        // variable called "A$B".
        while (*p && *p != ':' && *p != '\\')
            ++p;
        auto n = static_cast<std::size_t>(p - start);
        if (n >= path_buffer_size) {
            // The scan goes on to the next ':' even after a failure, so that the following element
            // is still found.
            fits = false;
            continue;
        }
        char var[path_buffer_size];
        std::memcpy(var, start, n);
        var[n] = '\0';
        const char* value = host::getenv(var);
        if (!value)
            unset = true;
        else
            fits = fits && append(len, value, std::strlen(value));
    }
    // For "$DBPATH:" this points at the closing NUL, and the next call yields one more element, an
    // empty prefix. Without a ':' the list is finished.
    continuation = *p == ':' ? p + 1 : nullptr;
    if (unset || !fits) return "";
    // An empty prefix gets no backslash, which leaves the bare name and so the current directory.
    if (len > 0 && candidate[len - 1] != '\\' && !append(len, "\\", 1)) return "";
    if (!append(len, name, std::strlen(name))) return "";
    return candidate;
}

int16_t phopen(const char* prefixes, const char* name, uint16_t access, uint16_t flags) {
    for (const char* c = pathexp(prefixes, name); c; c = pathexp(nullptr, name)) {
        // An unusable element is skipped; only null ends the search.
        if (!*c) continue;
        int16_t h = xhopen(c, access, flags, 0);
        if (h >= 0) return h;
    }
    return -1;
}

host::stream* pfopen(const char* prefixes, const char* name, const char* mode, uint16_t flags) {
    for (const char* c = pathexp(prefixes, name); c; c = pathexp(nullptr, name)) {
        if (!*c) continue;
        if (host::stream* s = xfopen(c, mode, flags)) return s;
    }
    return nullptr;
}

int16_t xhopen(const char* path, uint16_t access, uint16_t flags, uint16_t perm) {
    if (!(access & host::acc_creat)) perm = host::perm_write;
    access |= (flags & OPN_BINARY) ? host::acc_binary : host::acc_text;
    int16_t h = host::open(path, access, perm);
    if (h < 0) return -1;
    // An unregistered handle could not be closed by xcloseall, so it is given up at once.
    if (!fdreg(path, flags, h)) {
        host::close(h);
        return -1;
    }
    return h;
}

host::stream* xfopen(const char* path, const char* mode, uint16_t flags) {
    uint16_t access = host::acc_rdonly;
    if (std::strchr(mode, '+'))
        access = host::acc_rdwr;
    else if (std::strchr(mode, 'w'))
        access = host::acc_wronly;
    if (std::strchr(mode, 'w')) {
        access |= host::acc_creat | host::acc_trunc;
    } else if (std::strchr(mode, 'a')) {
        access |= host::acc_append;
        // "a" becomes write-only, while "a+" keeps its read and write access.
        if ((access & 0x3) != host::acc_rdwr) access |= host::acc_wronly;
    }
    int16_t h = xhopen(path, access, flags, host::perm_write);
    // The first attempt at an append has no create, so an existing file keeps its contents; the
    // second one adds create and truncate.
    if (h < 0 && (access & host::acc_append))
        h = xhopen(path, access | host::acc_creat | host::acc_trunc, flags, host::perm_write);
    if (h < 0) return nullptr;
    return xfdopen(h, mode);
}

host::stream* xfdopen(int16_t handle, const char* mode) {
    host::stream* s = host::fdopen(handle, mode);
    if (s && in_registry(handle)) registry[handle]->stream = s;
    return s;
}

int fdreg(const char* name, uint16_t flags, int16_t handle) {
    if (handle < 0 || handle >= registry_slots) return 0;
    // Without OPN_NORELEASE the old entry goes before memory is asked for, and is lost even if
    // that fails. With the flag it stays until the new entry is complete.
    if (!(flags & OPN_NORELEASE) && registry[handle]) fdrelse(handle);
    std::size_t n = std::strlen(name) + 1;
    auto* entry = static_cast<registry_entry*>(host::allocate(sizeof(registry_entry)));
    auto* copy = static_cast<char*>(host::allocate(n));
    if (!entry || !copy) {
        host::release(entry);
        host::release(copy);
        return 0;
    }
    std::memcpy(copy, name, n);
    entry->name = copy;
    if (++last_serial == 0) ++last_serial; // 0 stands for none
    entry->serial = last_serial;
    if (registry[handle]) fdrelse(handle); // the entry is replaced
    registry[handle] = entry;
    return 1;
}

void fdrelse(int16_t handle) {
    if (!in_registry(handle)) return;
    registry_entry* entry = registry[handle];
    // A stream still recorded here lost its handle to some other close: it must never be
    // written out into whatever file gets that number next.
    if (entry->stream) host::discard(entry->stream);
    host::release(entry->name);
    host::release(entry);
    registry[handle] = nullptr;
}

int xclose(int16_t handle) {
    if (!in_registry(handle)) return -1;
    registry_entry* entry = registry[handle];
    int result = entry->stream ? host::fclose(entry->stream) : host::close(handle);
    // The stream is already closed; clearing it keeps fdrelse from discarding it a second time.
    entry->stream = nullptr;
    fdrelse(handle);
    return result;
}

// A stream whose handle has no entry is not closed, and the result is -1.
int xfclose(host::stream* s) {
    return xclose(host::fileno(s));
}

void xcloseall() {
    for (int16_t h = 0; h < registry_slots; ++h)
        if (registry[h]) xclose(h);
}

int xclosenm(const char* path) {
    for (int16_t h = 0; h < registry_slots; ++h)
        if (registry[h] && std::strcmp(registry[h]->name, path) == 0) return xclose(h);
    return -1;
}

int xremove(const char* path) {
    // The result is ignored, since the file need not be open to be deleted.
    xclosenm(path);
    return host::remove(path);
}

const char* registered_name(int16_t handle) {
    return in_registry(handle) ? registry[handle]->name : nullptr;
}

registered_handle registration_of(int16_t handle) {
    return in_registry(handle) ? registered_handle{handle, registry[handle]->serial}
                               : registered_handle{handle, 0};
}

bool still_registered(const registered_handle& r) {
    // Serial 0 is ruled out first, or an empty record would match an empty slot.
    return r.serial != 0 && registration_of(r.handle).serial == r.serial;
}

host::stream* registered_stream(const registered_handle& r) {
    return still_registered(r) ? registry[r.handle]->stream : nullptr;
}
