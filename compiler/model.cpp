#include "compiler/model.h"

#include "compiler/scanner.h"
#include "dictionary/dictionary.h"

#include <new>

field_attr** attr_table = nullptr;

void create_attr_table() {
    std::size_t slots = static_cast<std::size_t>(field_count()) + 1;
    attr_table = static_cast<field_attr**>(compile_alloc(slots * sizeof(field_attr*)));
}

range_item* add_range_item(field_attr& attr) {
    auto* item = new (compile_alloc(sizeof(range_item))) range_item{};
    (attr.ranges ? attr.ranges_tail->next : attr.ranges) = item;
    attr.ranges_tail = item;
    return item;
}
