// Why a data dictionary cannot be used, in plain words, from what the dictionary module said
// when it gave up: which file and the system's error text, or the damage found and where.
#pragma once

#include "support/errlog.h"

#include <string>

std::string dictionary_problem(const dictionary_failure& failure);
