// Resource and command identifiers.
#pragma once

#define IDR_MAINFRAME 129
#define IDD_ABOUTBOX 130

#define ID_ABOUT 9
#define ID_BLOWN 32772
#define ID_SMALL 32773
