// Allocations the Firebird client and the C library's character conversion keep until the process
// ends. Built into each test program that opens a database, so they hold however it is started.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\nleak:libEngine12.so\nleak:__gconv_lookup_cache\nleak:__gconv_open\n"
           "leak:libfontconfig\nleak:libdbus\n";
}
