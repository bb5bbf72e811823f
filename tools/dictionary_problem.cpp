/*
 * Turns the notes of a failed dictionary load into one plain explanation. dictionary_problem picks
 * a case by the wording of the notes, so its patterns must stay in step with the texts the
 * dictionary module emits. For several cases it looks the file up again through found_file and
 * reads its header, to report sizes and byte offsets that the notes lack. The file may have
 * changed since the failure, so these helpers fall back to the recorded error number or a general
 * sentence when the second look shows nothing wrong or cannot be made.
 */
#include "tools/dictionary_problem.h"

#include "dictionary/dictionary.h"
#include "dictionary/layout.h"
#include "support/files.h"
#include "support/host.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

using std::to_string;

// The database file's name as opendb chose it.
std::string database_name() {
    // An empty DBNAME counts as unset.
    const char* v = host::getenv("DBNAME");
    return v && *v ? v : "file.db";
}

// Returns a copy, since a later strerror call may overwrite the text it returned before.
std::string system_text(int error_number) {
    return std::strerror(error_number);
}

// A candidate of the "$DBPATH:" list as the user would write it.
std::string shown(std::string_view candidate) {
    // Backslashes become slashes, and a bare name gets "./" in front: "data\file.db" gives
    // "data/file.db", and "file.db" gives "./file.db".
    std::string path(candidate);
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.find('/') == std::string::npos) path = "./" + path;
    return path;
}

// The file as the dictionary looks for it: the first candidate of "$DBPATH:" that opens with
// this access. Without one, tried lists each candidate with the system's reason.
struct found_file {
    // Stays -1 when no candidate opened; size() and read() need an open handle, so callers test
    // this first.
    int16_t handle = -1;
    std::string path, tried;

    explicit found_file(const std::string& name, uint16_t access) {
        // The first pathexp call passes the list, the later ones nullptr to go on to the next
        // candidate; a null result ends the search.
        for (const char* c = pathexp("$DBPATH:", name.c_str()); c;
             c = pathexp(nullptr, name.c_str())) {
            if (!*c) continue;
            const int16_t h = host::open(c, access | host::acc_binary, host::perm_write);
            if (h >= 0) {
                handle = h;
                path = shown(c);
                return;
            }
            // Fetched right after the failed open, before kind_of or the string work below can
            // change it.
            const int error_number = host::error_number();
            // Appended piece by piece: GCC 12 with link-time optimisation takes the sum of
            // strings for an overflow that cannot happen.
            if (!tried.empty()) tried += "; ";
            tried += shown(c);
            tried += ": ";
            tried += host::kind_of(c) == host::path_kind::directory ? "a directory, not a file"
                                                                    : system_text(error_number);
        }
        if (tried.empty()) tried = "no directory to look in";
    }
    ~found_file() {
        if (handle >= 0) host::close(handle);
    }
    // A copy would close the same handle a second time.
    found_file(const found_file&) = delete;
    found_file& operator=(const found_file&) = delete;

    // Seeks to the end of the file, so the result is the length; unreadable_index treats a
    // negative one as a failure.
    long size() const { return host::seek(handle, 0, 2); }
    // n bytes from offset, or fewer where the file ends.
    long read(long offset, unsigned char* buf, long n) const {
        return host::read_full_at(handle, offset, buf, n);
    }
};

bool starts_with(std::string_view text, std::string_view start) {
    // substr stops at the end of text, so a text shorter than start compares unequal.
    return text.substr(0, start.size()) == start;
}

bool ends_with(std::string_view text, std::string_view end) {
    // The size test must come first: the unsigned subtraction would wrap for a text shorter than
    // end, and substr would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "1 word", "2 words".
std::string count_of(long n, const std::string& thing, const std::string& things) {
    // Just 1 takes the singular; 0 and the negative counts of a damaged header take the plural.
    return to_string(n) + " " + (n == 1 ? thing : things);
}

std::string index_counts(const layout::index_header& h) {
    return count_of(h.key_words, "key word", "key words") + ", " +
           count_of(h.btmap_count, "B-tree map entry", "B-tree map entries") + ", " +
           count_of(h.tail_words, "tail word", "tail words") + ", " +
           count_of(h.long_count, "32-bit entry", "32-bit entries");
}

// field.idx could not be read whole: where it ends against what its header announces.
std::string unreadable_index(const dictionary_failure& failure) {
    // The checks run from the outside in: the file opens, has a size, holds a whole header, has no
    // negative counts, and is as long as those counts require. Each step relies on the ones before
    // it. If all pass, the recorded system error is the remaining explanation.
    const found_file idx("field.idx", host::acc_rdonly);
    if (idx.handle < 0) return "field.idx cannot be read: " + idx.tried;
    const long size = idx.size();
    if (size < 0) return idx.path + " cannot be read: " + system_text(failure.error_number);
    unsigned char header[layout::index_header_size];
    if (idx.read(0, header, sizeof header) < layout::index_header_size)
        return idx.path + " is " + to_string(size) + " bytes long, shorter than its " +
               to_string(layout::index_header_size) + "-byte header";
    const layout::index_header h = layout::decode_index_header(header);
    if (h.key_words < 0 || h.btmap_count < 0 || h.tail_words < 0 || h.long_count < 0)
        return idx.path + ": its header holds a negative count (" + index_counts(h) + ")";
    // The extra word is map entry 0, which is stored but not counted. With 2 key words, 2 map
    // entries, 1 tail word and 1 long this gives 12 + 2 * 6 + 4 = 28 bytes. A longer file passes.
    const long needed = layout::index_header_size +
                        2L * (h.key_words + h.btmap_count + h.tail_words + 1) + 4L * h.long_count;
    if (size < needed)
        return idx.path + " is " + to_string(size) + " bytes long, but its header (" +
               index_counts(h) + ") needs " + to_string(needed);
    return idx.path + " cannot be read: " + system_text(failure.error_number);
}

// A B-tree map entry of field.idx names no field of the dictionary. Key-list positions count
// from 0, and map entry i gives a position p that names the key-list word p + 1.
std::string invalid_index(const dictionary_failure& failure) {
    int entry = 0, position = 0, field = 0;
    const found_file idx("field.idx", host::acc_rdonly);
    unsigned char header[layout::index_header_size];
    // The numbers come from the log notes, whose format must match this pattern word for word. If
    // it does not, or the header cannot be read, the general sentence is returned. The handle is
    // tested before the read that needs it.
    if (std::sscanf(failure.log_notes, "btmpndx = %d, btmapp[btmpndx] = %d, fld = %d.", &entry,
                    &position, &field) != 3 ||
        idx.handle < 0 || idx.read(0, header, sizeof header) != sizeof header)
        return "field.idx is invalid: a B-tree map entry names no field of the dictionary";
    const long keys = layout::decode_index_header(header).key_words;
    // Position 0 names the second key-list word, so one is added: byte 12 + 2 * 1 = 14.
    const long word = layout::index_header_size + 2L * (position + 1);
    const std::string where = idx.path + ": B-tree map entry " + to_string(entry) + " (byte " +
                              to_string(layout::index_header_size + 2L * (keys + entry)) +
                              ") holds " + to_string(position);
    // The last usable position is keys - 2, because of the same shift by one; with 2 key words
    // just position 0 stays inside the list.
    if (position < 0 || position + 1 >= keys)
        return where + ", which leads to byte " + to_string(word) + ", outside the key list (" +
               count_of(keys, "word", "words") + " from byte 12)";
    return where + ", which leads to the key-list word at byte " + to_string(word) +
           "; it names field " + to_string(field) + ", and the dictionary's fields are " +
           (field_count() > 0 ? "1 to " + to_string(field_count()) : "none");
}

// The record-type names end before the size the name-string header gives them.
std::string short_names(const std::string& name) {
    const found_file db(name, host::acc_rdonly);
    if (db.handle < 0) return name + " cannot be read again: " + db.tried;
    unsigned char header[layout::header_size];
    unsigned char sizes[4];
    if (db.read(0, header, sizeof header) == sizeof header) {
        const layout::counts c = layout::decode_header(header);
        // Each offset depends on the one before: the header's counts lead to the name slots, these
        // to the name-string header, and the first word there to the start of the record-type
        // names. The second word is the size those names should have. A short read on the way
        // leads to the general sentence below.
        const int32_t q = layout::name_strings_header(
            layout::name_slots_header(c.records, c.fields, c.aux), c.records, c.fields);
        if (db.read(q, sizes, sizeof sizes) == sizeof sizes) {
            const int32_t from = layout::rn_area(q, layout::word_at(sizes));
            return db.path + " is " + to_string(db.size()) +
                   " bytes long, but its record-type names take the " +
                   to_string(layout::word_at(sizes + 2)) + " bytes from byte " + to_string(from) +
                   " on";
        }
    }
    return db.path + ": the record-type names end before their size says";
}

} // namespace

std::string dictionary_problem(const dictionary_failure& failure) {
    const std::string notes = failure.notes;
    const std::string name = database_name();
    if (starts_with(notes, "Invalid data base name : "))
        return "DBNAME=" + name + " is no database file name: at most 13 characters and no " +
               "directory part";
    if (starts_with(notes, "Unable to open data base file : ")) {
        // Searches with read and write access, so tried explains why each candidate was refused.
        // If one opens this time, the error recorded at the failure is used.
        const found_file db(name, host::acc_rdwr);
        return name + " cannot be opened for reading and writing: " +
               (db.handle < 0 ? db.tried : system_text(failure.error_number));
    }
    if (notes == "Insufficient memory for data dictionary")
        return "there is not enough memory to load it";
    if (starts_with(notes, "Unable to read field.idx")) return unreadable_index(failure);
    if (starts_with(notes, "The (B-tree) indexed fields index, field.idx, is invalid"))
        return invalid_index(failure);
    if (ends_with(notes, "unexpected EOF on RN file")) return short_names(name);
    // Searched for anywhere, as this text stands in the middle of its note.
    if (notes.find(": unable to open data base file ") != std::string::npos)
        return name + " cannot be opened again for reading: " + system_text(failure.error_number);
    // The damage notes name the file, what is wrong and at which byte.
    std::string said = notes;
    if (!said.empty() && said.back() == '.') said.pop_back();
    if (starts_with(said, name + ": ")) {
        // Swaps the bare name at the front for the path where the file was found, such as
        // "./file.db: ...". If it no longer opens, the note keeps the bare name.
        const found_file db(name, host::acc_rdonly);
        if (db.handle >= 0) said.replace(0, name.size(), db.path);
    }
    return said;
}
