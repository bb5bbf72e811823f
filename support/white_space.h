// The white space that ends a converted value, that the HELP reader drops from the end of its
// text and that a catalogue's message number may follow: blank, tab, newline, vertical tab,
// form feed and carriage return. c is a character, or a byte as getc returns it.
#pragma once

inline bool is_white_space(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
