/*
 * Creates the field table and appends range items to a field's chain, all in the zero-filled
 * arena, so a null pointer means nothing there yet.
 */
#include "compiler/model.h"

#include "compiler/arena.h"
#include "compiler/scan_state.h"
#include "dictionary/dictionary.h"

#include <new>

bool create_attr_table(scan_state& ss) {
    std::size_t slots = static_cast<std::size_t>(field_count()) + 1;
    ss.attr_table = static_cast<field_attr**>(compile_alloc(ss, slots * sizeof(field_attr*)));
    return ss.attr_table != nullptr;
}

range_item* add_range_item(scan_state& ss, field_attr& attr) {
    void* block = compile_alloc(ss, sizeof(range_item));
    if (!block) return nullptr;
    auto* item = new (block) range_item{};
    (attr.ranges ? attr.ranges_tail->next : attr.ranges) = item;
    // ranges_tail has a meaning only once ranges is set.
    attr.ranges_tail = item;
    return item;
}
