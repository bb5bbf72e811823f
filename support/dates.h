// Date texts and day numbers. Day 0 is 16 November 1989; -32768 is the null date, written *.
// Years inside these routines count from 1900; year 0 stands for 2078.
#pragma once

#include "support/values.h"

#include <cstdint>

inline constexpr int16_t null_date = -32768;

// date_order: 'E' day/month/year, 'I' year/month/day, anything else month/day/year.
// 0 and the day number when text is a valid date (or *), else -1.
int datescan(const char* text, int16_t& day, char date_order);
int16_t dmytoday(int month, int day, int year);
void daytodmy(int16_t n, int& month, int& day, int& year);
// The date converter of type code 3: the day number into the first two bytes of the slot.
const char* cvtdate(const char* text, value_slot& slot, char date_order);
