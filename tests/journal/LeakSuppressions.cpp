// The Firebird client keeps some allocations (iconv handles, big-number state) until the process
// ends. These suppressions are built in so they hold however the test is started.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\nleak:libEngine12.so\nleak:libtommath.so\nleak:__gconv_lookup_cache\n"
           "leak:__gconv_open\n";
}
