// Shell-style pattern matching with *, ? and bracket lists; blanks at the end of the text
// are ignored.
#pragma once

// 1 when the whole text matches the whole pattern, else 0.
int pmatch(const char* text, const char* pattern);
// The * step: 1 when the pattern matches the text from some position onward.
int pstar(const char* text, const char* pattern);
