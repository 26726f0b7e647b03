#pragma once

// Address space and memory held back for the report of a program that ran out of them:
// released at the start of each handling, made again at its end. Both are async-signal-safe.
void MakeEmergencyReserve();
void ReleaseEmergencyReserve();
