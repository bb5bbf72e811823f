#include "compiler/driver.h"

int main(int argc, char** argv) {
    attrcomp_main(static_cast<int16_t>(argc), argv);
}
