#pragma once

// Writes one line to the system log (standard error here), with the time and the process id.
void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
