#pragma once
// Debian 12's libheif leaks a few bytes of a dav1d buffer on some broken AV1 data; that is the
// library's, not ours, so leak reports from inside libdav1d are set aside. Include once per
// fuzz target that can reach the HEIC/AVIF decoder.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d.so\n"; }
