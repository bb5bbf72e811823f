/*
 * Writes a file through a temporary that open_output creates beside the link-resolved target. A
 * successful open needs one ending: commit_output renames the temporary over the target, or
 * discard_output removes it. The output_file carries both paths and the stream between the calls.
 */
#include "compiler/output.h"

#include "support/files.h"

const char* env_get(const char* name, int16_t& exists) {
    const char* value = host::getenv(name);
    exists = value ? 1 : 0;
    return value && *value ? value : nullptr;
}

const char* output_directory() {
    int16_t exists;
    const char* dir = env_get("DBPATH", exists);
    return dir ? dir : ".";
}

bool open_output(output_file& out) {
    out.stream = nullptr;
    if (!host::follow_links(out.name, out.target, sizeof out.target)) return false;
    switch (host::kind_of(out.target)) {
    case host::path_kind::directory: return false;
    case host::path_kind::file:
        if (!host::may_write(out.target)) return false;
        break;
    case host::path_kind::missing: break;
    }
    int16_t h = host::create_beside(out.target, out.temp, sizeof out.temp);
    if (h < 0) return false;
    if (!fdreg(out.temp, OPN_BINARY, h)) {
        host::close(h);
        host::remove(out.temp);
        return false;
    }
    out.stream = xfdopen(h, "w");
    if (!out.stream) {
        xremove(out.temp);
        return false;
    }
    return true;
}

bool commit_output(output_file& out) {
    bool ok = xfclose(out.stream) == 0;
    out.stream = nullptr;
    // The chain stops at the first failure, so a failed close or permission copy skips the rename
    // and leaves the target as it was.
    ok = ok && host::copy_permissions(out.target, out.temp) == 0 &&
         host::rename(out.temp, out.target) == 0;
    if (!ok) host::remove(out.temp);
    return ok;
}

void discard_output(output_file& out) {
    xremove(out.temp);
    out.stream = nullptr;
}
