/* Linked into every target of a sanitizer build. Caches that system libraries keep for the
 * life of the process (fontconfig's, which poppler loads fonts through, and libdbus's) are not
 * ours to free; LeakSanitizer would otherwise fail every process that touched them. */
const char* __lsan_default_suppressions(void) {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
