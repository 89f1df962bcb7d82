/* Resource identifiers of launch.exe. */
#pragma once

#define IDI_LAUNCH 101
