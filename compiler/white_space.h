// The white space that ends a converted value and that the HELP reader drops from the end of
// its text: blank, tab, newline, vertical tab, form feed and carriage return.
#pragma once

inline bool is_white_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
