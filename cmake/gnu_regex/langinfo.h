/* The one question gnulib's regex asks nl_langinfo, which Windows lacks: the character set of
   the locale. The program never sets a locale, so its strings are bytes in the C locale. */
#ifndef TAZEL_LANGINFO_H
#define TAZEL_LANGINFO_H
#define CODESET 0
static inline const char* nl_langinfo(int item) {
  (void)item;
  return "ASCII";
}
#endif
