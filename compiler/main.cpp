#include "support/exit.h"
#include "support/version.h"

int main(int argc, char** argv) {
    show_version(static_cast<int16_t>(argc), argv);
    pexit(1);
}
