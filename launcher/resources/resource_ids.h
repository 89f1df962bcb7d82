/* Resource identifiers of launch.exe. */
#pragma once

#define IDI_LAUNCH 101

/* The progress dialog of the Java runtime installation. */
#define IDD_INSTALL_PROGRESS 103
#define IDC_INSTALL_TEXT 1000
#define IDC_INSTALL_PROGRESS 1001
