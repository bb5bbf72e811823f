#include "compiler/driver.h"
#include "support/host.h"

int main(int argc, char** argv) {
    host::ignore_write_signals();
    attrcomp_main(static_cast<int16_t>(argc), argv);
}
